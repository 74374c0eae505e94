#pragma once

// What the cloud facade's composite operations return: a completed sign-in, and a catalog action
// with the dashboard loaded after it.

#include "Models/Cloud/CatalogActionModels.h"
#include "Models/Cloud/CloudAuthModels.h"
#include "Models/Cloud/CloudDashboard.h"
#include "Models/Json.h"

#include <QString>

#include <optional>

// A completed sign-in: the context to use from now on, the dashboard loaded for it, a line for
// the user and the account's profile.
struct CloudAuthBootstrapResult {
    CloudDashboardContext context;
    CloudDashboardSnapshot snapshot;
    QString message;
    std::optional<CloudAuthProfile> profile; // every sign-in fills it

    bool operator==(const CloudAuthBootstrapResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("context", &CloudAuthBootstrapResult::context),
            json::field("snapshot", &CloudAuthBootstrapResult::snapshot),
            json::field("message", &CloudAuthBootstrapResult::message),
            json::field("profile", &CloudAuthBootstrapResult::profile),
        };
    }
};

// A catalog action that ran: the dashboard after it, the entry's status panel, a line for the
// user and whether the entry is gone.
struct CloudCatalogActionResult {
    CloudDashboardSnapshot snapshot;
    CatalogStatusPanel panel;
    QString message;
    bool deleted = false;

    bool operator==(const CloudCatalogActionResult&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("snapshot", &CloudCatalogActionResult::snapshot),
            json::field("panel", &CloudCatalogActionResult::panel),
            json::field("message", &CloudCatalogActionResult::message),
            json::field("deleted", &CloudCatalogActionResult::deleted),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(CloudAuthBootstrapResult);
QUELT_JSON_EXTERN_RECORD(CloudCatalogActionResult);
