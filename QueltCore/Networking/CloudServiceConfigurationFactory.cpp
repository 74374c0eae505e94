/*
 * Reads the QUELT_ variables from an environment map, checks the base URL, parses the budget text
 * and fills a CloudDashboardContext. Each field falls back first to the stored token set and then
 * to a fixed default. ProcessInfo::current copies the process environment into the same map form,
 * so defaultContext can use either that map or one the caller passes. The URL is checked before
 * the token store is touched, so a bad URL throws without loading or deleting any stored item.
 */
#include "CloudServiceConfigurationFactory.h"

#include "Networking/CloudAPIError.h"
#include "Networking/CloudServiceClient+Session.h"

#include <QProcessEnvironment>

namespace CloudServiceConfigurationFactory {

namespace {

// An absent variable gives nullopt, while a variable set to an empty string gives an empty
// QString, so callers can tell the two apart.
std::optional<QString> variable(const Environment& environment, const char* name)
{
    const auto it = environment.find(QString::fromLatin1(name));
    if (it == environment.end())
        return std::nullopt;
    return it->second;
}

QUrl baseURL(const std::optional<QString>& configured)
{
    if (!configured)
        return defaultCloudBaseURL();
    const QUrl url(*configured, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (configured->isEmpty() || !url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw CloudAPIError::invalidURL(*configured);
    return url;
}

} // namespace

ProcessInfo ProcessInfo::current()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    Environment environment;
    for (const QString& key : system.keys())
        environment.emplace(key, system.value(key));
    return ProcessInfo{std::move(environment)};
}

std::optional<qint64> monthlyBudgetTokens(const QString& text)
{
    qsizetype digitsFrom = 0;
    // The sign is skipped only for the digit check and stays in the text, because toLongLong
    // accepts it; a lone "+" or "-" leaves no digits and gives nullopt.
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    if (text.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // Only ASCII digits reach this call, so the only failure left is overflow:
    // "9223372036854775808" fails while "-9223372036854775808" parses.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt; // beyond 64 bits
    return value;
}

CloudDashboardContext defaultContext(const std::optional<Environment>& environment, const ProcessInfo& processInfo,
                                     const std::optional<AuthSessionStore>& authSessionStore, const QDateTime& now)
{
    const Environment& env = environment ? *environment : processInfo.environment;

    const QUrl url = baseURL(variable(env, "QUELT_CLOUD_BASE_URL"));

    std::optional<CloudTokenSet> stored;
    if (authSessionStore)
        stored = CloudServiceSession::loadStoredTokenSet(*authSessionStore, now);

    CloudDashboardContext context;
    context.baseURL = url;

    if (auto user = variable(env, "QUELT_USER_ID"))
        context.userID = *user;
    else if (stored)
        context.userID = stored->userID;
    else
        context.userID = QStringLiteral("local-user");

    if (auto token = variable(env, "QUELT_ACCESS_TOKEN"))
        context.accessToken = *token;
    else if (stored)
        context.accessToken = stored->accessToken;

    const QString provider = variable(env, "QUELT_BOOTSTRAP_PROVIDER").value_or(QStringLiteral("github"));
    context.bootstrapProvider = json::fromString<CloudAuthProvider>(provider).value_or(CloudAuthProvider::github);

    const QString tier = variable(env, "QUELT_USER_TIER").value_or(QStringLiteral("free"));
    context.tier = json::fromString<BillingTier>(tier).value_or(BillingTier::free);

    // A set but malformed budget leaves the budget empty instead of throwing.
    if (auto budget = variable(env, "QUELT_MONTHLY_BUDGET_TOKENS"))
        context.monthlyBudgetTokens = monthlyBudgetTokens(*budget);

    return context;
}

} // namespace CloudServiceConfigurationFactory
