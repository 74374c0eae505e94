#include "AppFeature+Reconciliation.h"

namespace AppFeature {

Fx reconcileSessionEffect(const Reducer&, const SidecarRuntimeDescriptor&, const QString&, const QString&, qint64)
{
    return Fx::none(); // placeholder until the re-read lands
}

Fx reconcileSessionLoopEffect(const Reducer&, const SidecarRuntimeDescriptor&, const QString&, const QString&)
{
    return Fx::none(); // placeholder until the re-read loop lands
}

Fx reconcileActiveSessionLoopIfPossible(const Reducer&, const std::optional<QString>&, const State&)
{
    return Fx::none(); // placeholder until the re-read loop lands
}

} // namespace AppFeature
