#include "AppFeature+ChatSending.h"

namespace AppFeature {

Fx promptPostSendEffects(const Reducer&, const SidecarRuntimeDescriptor&, const QString&, const QString&)
{
    return Fx::none(); // placeholder until chat sending lands
}

} // namespace AppFeature
