#pragma once

#include "Security/ProviderKeySync.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

// A question with a go-on and a back-out button; the go-on one may be destructive.
struct SettingsConfirmation {
    QString title;
    QString message;
    QString goOn;
    QString backOut;
    bool destructive = true;
};

// What the settings sheet reaches outside itself, injected so tests never meet a modal dialog or the
// desktop's keychain.
struct SettingsEnvironment {
    using Confirm = std::function<bool(QWidget* parent, const SettingsConfirmation& confirmation)>;

    // True when the user chose the go-on button.
    Confirm confirm;
    // Where to save the data archive (a zip file; replacing an existing file allowed); none when
    // cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& proposedName)>
        chooseSaveFile;
    // Writes and deletes the provider keys (this machine's keychain only).
    ProviderKeySync providerKeys;
    // The build's information table (version keys).
    QVariantMap bundleInfo;

    // Message boxes, the save panel, the desktop's keychain, the compiled-in table.
    static SettingsEnvironment live();
};
