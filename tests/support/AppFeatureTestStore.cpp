#include "AppFeatureTestStore.h"

template class TestStore<AppFeature::State, AppFeature::Action>;

// The cloud account's records in a state diff (the dashboard snapshot with its plans, catalog and
// cabinet; the signed-in profile): here rather than beside the rest of the diff, which halves the
// longest unit of the build.
template void testing_describe::detail::diffInto(QStringList&, const QString&, const CloudDashboardSnapshot&,
                                                 const CloudDashboardSnapshot&);
template void testing_describe::detail::diffInto(QStringList&, const QString&, const CloudAuthProfile&,
                                                 const CloudAuthProfile&);
