#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The update framework's controller as the menu uses it.
struct UpdateController {
    std::function<void()> checkForUpdates;
    std::function<bool()> canCheckForUpdates;
};

// Whether this run updates itself, decided once at creation. Updates need a packaged application
// (a bundle folder ending in ".app") whose information table names a feed and a signing key; no
// update framework exists on Linux, so a Linux run never has a controller and shows no menu item.
class Updater {
public:
    // The information-table keys of the feed address and the public signing key.
    static constexpr const char* feedURLKey = "QueltUpdateFeedURL";
    static constexpr const char* publicKeyKey = "QueltUpdatePublicKey";

    struct Bundle {
        QString path;                     // the application's folder
        std::optional<QVariantMap> info;  // its information table, if it has one
    };

    // The running app's bundle: the executable's folder and the compiled-in information table.
    static Bundle mainBundle();

    // QUELT_DEV_DISABLE_UPDATES exactly "1" turns updates off; then the bundle must be an ".app"
    // whose table holds both keys as non-empty texts (not trimmed).
    static bool isAvailable(const Bundle& bundle);
    static bool isAvailable(const Bundle& bundle, const std::optional<QString>& disableVariable);

    // Decides from the main bundle.
    Updater();
    // A given controller (tests, or a platform with an update framework).
    explicit Updater(std::optional<UpdateController> controller);

    const std::optional<UpdateController>& controller() const { return m_controller; }

private:
    std::optional<UpdateController> m_controller;
};
