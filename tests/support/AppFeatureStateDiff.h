#pragma once

#include "TestDescribe.h"

#include "State/AppFeatureState.h"

// A diff of the root state reaches every field type the state holds. Compiled once, in two units
// (AppFeatureStateDiff.cpp, and the cloud account's records in AppFeatureCloudStateDiff.cpp), not
// in every test, and not as one unit that outlasts the rest of the build.
extern template QString testing_describe::diff(const AppFeature::State&, const AppFeature::State&);
extern template void testing_describe::detail::diffInto(QStringList&, const QString&, const CloudDashboardSnapshot&,
                                                        const CloudDashboardSnapshot&);
extern template void testing_describe::detail::diffInto(QStringList&, const QString&, const CloudAuthProfile&,
                                                        const CloudAuthProfile&);
