#include "AppFeature+Startup.h"

namespace AppFeature {

Fx startSidecar(const Reducer&, const QString&, const std::optional<CloudDashboardContext>&)
{
    return Fx::none(); // placeholder until the engine start lands
}

} // namespace AppFeature
