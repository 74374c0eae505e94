#pragma once

// Share links.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
