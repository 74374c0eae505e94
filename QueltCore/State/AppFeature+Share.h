#pragma once

// Share links: a viewer link to the open chat, shown in a banner until cleared.

#include "AppFeatureReducer.h"

namespace AppFeature {

Fx handle(const Reducer&, State&, const actions::ShareCurrentSession&);
Fx handle(const Reducer&, State&, const actions::ShareCreated&);
Fx handle(const Reducer&, State&, const actions::ShareFailed&);
Fx handle(const Reducer&, State&, const actions::ClearShareLink&);

} // namespace AppFeature
