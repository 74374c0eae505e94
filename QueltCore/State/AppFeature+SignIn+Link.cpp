// The incoming-link road of a magic-link sign-in, and the record of an awaited link.

#include "AppFeature+SignIn+Effects.h"

#include <QDebug>
#include <QUrlQuery>

namespace AppFeature {

namespace {

// The first "token" item of the link's query; none when there is no query or no such item.
std::optional<QString> linkToken(const QUrl& url)
{
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        if (name == QLatin1String("token"))
            return value;
    return std::nullopt;
}

bool awaitsMagicLink(const Reducer& reducer)
{
    const std::optional<QDateTime> requestedAt = reducer.appPreferencesStore.loadMagicLinkRequestedAt();
    if (!requestedAt)
        return false;
    const QDateTime now = reducer.now();
    return *requestedAt <= now && requestedAt->secsTo(now) <= magicLinkWaitSeconds;
}

} // namespace

bool isMagicLinkURL(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("queltcode"), Qt::CaseInsensitive) == 0
        && url.host().compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0
        && url.path() == QLatin1String("/magic-link");
}

void stopAwaitingMagicLink(const Reducer& reducer)
{
    reducer.appPreferencesStore.saveMagicLinkRequestedAt(std::nullopt);
}

Fx handle(const Reducer& reducer, State& state, const actions::HandleIncomingURL& action)
{
    const std::optional<QString> token = linkToken(action.url);
    if (!token || token->isEmpty())
        return Fx::none();
    // Never the link itself in the log: its query is the one-time sign-in token.
    if (!isMagicLinkURL(action.url)) {
        qInfo().noquote() << QStringLiteral("[QueltCode] ignored a link with a sign-in token: not a sign-in link (")
                                 + action.url.scheme() + QStringLiteral("://") + action.url.host()
                                 + QStringLiteral(")");
        return Fx::none();
    }
    if (!awaitsMagicLink(reducer)) {
        qInfo().noquote() << QStringLiteral("[QueltCode] ignored a sign-in link: no sign-in link is awaited");
        return Fx::none();
    }
    state.authStatus = AuthStatus::sendingMagicLink;
    return magicLinkCompletionEffect(reducer, *token);
}

} // namespace AppFeature
