#pragma once

#include <QString>

// The per-user folder the app keeps its own files in: the platform's application-support folder
// (GenericDataLocation: ~/.local/share on Linux, ~/Library/Application Support on macOS) and in it
// the folder "QueltCode".
namespace AppSupportDirectory {

// The platform folder itself; the home folder's ".local/share" when the platform names none.
QString base();

// base() + "/QueltCode".
QString app();

} // namespace AppSupportDirectory
