#pragma once

#include <QString>

#include <optional>

// The part of the application bundle the engine launch reads: the folder the app runs from and its
// resource folder, which holds the engine executable `opencode` and the instruction texts.
struct SidecarBundle {
    QString bundlePath;    // the folder of the app's executable
    QString resourcesPath; // bundlePath + "/Resources"

    // The bundle of the running app.
    static SidecarBundle main();
    // A bundle rooted elsewhere (tests, tools).
    static SidecarBundle at(const QString& bundlePath, const QString& resourcesPath);

    // "<resources>/<name>.<extension>" when that file exists.
    std::optional<QString> resource(const QString& name, const QString& extension) const;
    // Where the engine executable belongs, whether or not it is there.
    QString engineExecutablePath() const;
};
