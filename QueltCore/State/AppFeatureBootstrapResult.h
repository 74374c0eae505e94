#pragma once

// What every completed sign-in returns. Belongs with the cloud facade; declared here until the
// facade's header provides it, then this header only includes that one.

#include "Models/Cloud/CloudDashboard.h"

#include <optional>

struct CloudAuthBootstrapResult {
    CloudDashboardContext context;
    CloudDashboardSnapshot snapshot;
    QString message;
    std::optional<CloudAuthProfile> profile;

    bool operator==(const CloudAuthBootstrapResult&) const = default;
};
