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
    using Confirm = std::function<void(QWidget* parent, const SettingsConfirmation& confirmation,
                                       std::function<void(bool goOn)> answered)>;

    // Shows the question over `parent` and returns at once; `answered` gets true for the go-on
    // button and false for any other way out. The question never runs an event loop of its own:
    // the state may close the sheet while it is open (a sign-out ending), and the sheet must not be
    // deleted under a loop running inside it. A question that goes away with its parent is never
    // answered.
    Confirm confirm;
    // Where to save the data archive: a zip file, ".zip" added to a name typed without a suffix,
    // replacing an existing file allowed; none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& proposedName)>
        chooseSaveFile;
    // Writes and deletes the provider keys (this machine's keychain only).
    ProviderKeySync providerKeys;
    // The build's information table (version keys).
    QVariantMap bundleInfo;

    // Message boxes, the save panel, the desktop's keychain, the compiled-in table.
    static SettingsEnvironment live();
};
