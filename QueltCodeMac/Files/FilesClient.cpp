/*
 * Builds the live client. The two engine calls move their arguments on to SidecarAPI unchanged and
 * return its task as is. The file-manager call opens the folder that holds the entry, never the
 * entry itself.
 */
#include "FilesClient.h"

#include "Models/PathText.h"
#include "Sidecar/SidecarAPI.h"

#include <QDesktopServices>
#include <QUrl>

FilesClient FilesClient::live()
{
    FilesClient client;
    client.listFiles = [](SidecarRuntimeDescriptor descriptor, QString path, std::optional<QString> directory,
                          CancellationToken token) {
        return SidecarAPI::listFiles(std::move(descriptor), std::move(path), std::move(directory), std::move(token));
    };
    client.readFileContent = [](SidecarRuntimeDescriptor descriptor, QString path, std::optional<QString> directory,
                                CancellationToken token) {
        return SidecarAPI::readFileContent(std::move(descriptor), std::move(path), std::move(directory),
                                           std::move(token));
    };
    // Opening the file would run a script or a .desktop entry of a cloned project; its folder is
    // only browsed.
    client.showInFileManager = [](const QString& absolutePath) {
        // A relative path would not form a proper file URL, which is why callers pass the absolute
        // path from FilesListing::localPath.
        QDesktopServices::openUrl(QUrl::fromLocalFile(pathText::withoutLastComponent(absolutePath)));
    };
    return client;
}
