#include "AppFeatureAction.h"

namespace AppFeature {

QString describe(const Action& action)
{
    return describeValue(action);
}

} // namespace AppFeature

template QString describeValue(const AppFeature::Action&);
