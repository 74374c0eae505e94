#pragma once

// The password form and sign-out.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
