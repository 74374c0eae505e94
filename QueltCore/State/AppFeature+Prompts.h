#pragma once

// Permission requests and questions: permission mode, replies, answers, questionsLoaded.

#include "AppFeatureReducer.h"

namespace AppFeature {

} // namespace AppFeature
