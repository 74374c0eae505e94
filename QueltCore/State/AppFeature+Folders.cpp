#include "AppFeature+Folders.h"

namespace AppFeature {

Fx switchToLocalWorkspace(const Reducer&, const QString&, State&, bool)
{
    return Fx::none(); // placeholder until folder switching lands
}

QString projectDisplayName(const QString& path)
{
    return path; // placeholder until folder switching lands
}

} // namespace AppFeature
