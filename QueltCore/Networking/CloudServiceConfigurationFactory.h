#pragma once

#include "Models/Cloud/CloudDashboard.h"
#include "Persistence/AuthSessionStore.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

// Builds the cloud context from configuration: the QUELT_ cloud variables of the environment and,
// when a token store is given, the stored sign-in.
namespace CloudServiceConfigurationFactory {

using Environment = std::map<QString, QString>;

// What the factory reads of the running process; tests pass their own.
struct ProcessInfo {
    Environment environment;

    static ProcessInfo current();
};

// The context, reading in this order:
//   QUELT_CLOUD_BASE_URL        the base URL, verbatim; else the default cloud base URL
//   (the stored token set, when `authSessionStore` is given; read as CloudServiceSession::loadStoredTokenSet
//    reads it at `now`, which may delete an expired or damaged item)
//   QUELT_USER_ID               verbatim; else the stored user; else "local-user"
//   QUELT_ACCESS_TOKEN          verbatim; else the stored access token; else none
//   QUELT_BOOTSTRAP_PROVIDER    exact raw value of a provider; else (or unknown) github
//   QUELT_USER_TIER             exact raw value of a tier; else (or unknown) free
//   QUELT_MONTHLY_BUDGET_TOKENS an optional sign and ASCII digits within 64 bits; else none
// `environment` replaces the process's environment when given, even when empty.
//
// Throws CloudAPIError::invalidURL carrying the text when the base URL does not parse or is not
// an http or https URL with a host (requests could go nowhere else), before the store is read.
CloudDashboardContext defaultContext(const std::optional<Environment>& environment, const ProcessInfo& processInfo,
                                     const std::optional<AuthSessionStore>& authSessionStore, const QDateTime& now);

// The budget rule of QUELT_MONTHLY_BUDGET_TOKENS: "^[+-]?[0-9]+$" within 64 signed bits.
std::optional<qint64> monthlyBudgetTokens(const QString& text);

} // namespace CloudServiceConfigurationFactory
