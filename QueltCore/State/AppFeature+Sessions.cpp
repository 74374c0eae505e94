#include "AppFeature+Sessions.h"

namespace AppFeature {

void persistActiveSessionsCache(const Reducer&, State&)
{
    // placeholder until the session list lands
}

} // namespace AppFeature
