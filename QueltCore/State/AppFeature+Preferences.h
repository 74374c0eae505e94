#pragma once

// Interface preferences and housekeeping: tabs, settings sheet, theme, language, developer mode, sync bookkeeping, clearError.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
