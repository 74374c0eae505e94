#pragma once

#include "Async/CancellationToken.h"
#include "Models/OCFileContent.h"
#include "Models/OCFileNode.h"
#include "Models/SidecarRuntimeDescriptor.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

// The outside calls of the project browser: the engine's file API and the file manager. Tests pass
// their own; `live()` talks to the engine and the desktop.
struct FilesClient {
    // One folder's entries, relative to the project; the directory, when not empty, picks the project.
    std::function<QCoro::Task<std::vector<OCFileNode>>(SidecarRuntimeDescriptor, QString path,
                                                       std::optional<QString> directory, CancellationToken)>
        listFiles;
    std::function<QCoro::Task<OCFileContent>(SidecarRuntimeDescriptor, QString path, std::optional<QString> directory,
                                             CancellationToken)>
        readFileContent;
    // Shows an absolute file path in the file manager. It must never open (run) the file itself.
    std::function<void(const QString& absolutePath)> showInFileManager;

    static FilesClient live();
};
