#include "AppFeatureStateDiff.h"

// The cloud account's records in a state diff (the dashboard snapshot with its plans, catalog and
// cabinet; the signed-in profile): a unit of their own rather than beside the rest of the diff or
// the test store, each of which it would make the longest unit of the build.
template void testing_describe::detail::diffInto(QStringList&, const QString&, const CloudDashboardSnapshot&,
                                                 const CloudDashboardSnapshot&);
template void testing_describe::detail::diffInto(QStringList&, const QString&, const CloudAuthProfile&,
                                                 const CloudAuthProfile&);
