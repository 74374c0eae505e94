// The relay's poll loop: one pass over the registered sessions' inboxes, then the next tick.

#include "AppFeature+Relay.h"

#include "Async/Outcome.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace AppFeature {

namespace {

// One registered session copied out of State for a single pass: the session, the desktop token its
// pulls carry, and the cursor the next pull starts from (0 when no cursor is stored).
struct PollEntry {
    QString sessionID;
    QString desktopToken;
    qint64 cursor = 0;
};

// One inbox message as an action; none for anything this app does not take from another device.
// `asked` holds the permission requests the engine has asked and not seen answered; an approval
// answers each at most once per pass.
std::optional<Action> inboxAction(const QString& sessionID, const QString& body, QSet<QString>& asked)
{
    // Anything that does not parse as a JSON object (invalid text, an array, a bare value) gives
    // no action.
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject message = document.object();
    const QJsonValue type = message.value(QLatin1String("type"));
    // Compared as a JSON value, so a "type" that is missing or not a string matches neither branch
    // and is dropped.
    if (type == QJsonValue(QLatin1String("text"))) {
        actions::RelayPromptReceived prompt;
        prompt.sessionID = sessionID;
        // A text message without a string "text" still becomes a prompt, with an empty text.
        prompt.prompt = message.value(QLatin1String("text")).toString();
        return prompt;
    }
    if (type != QJsonValue(QLatin1String("approval")))
        return std::nullopt;
    const QString requestID = message.value(QLatin1String("requestId")).toString();
    // A missing "requestId" reads as an empty string and is dropped unless that exact key is in
    // `asked`.
    if (!asked.contains(requestID))
        return std::nullopt;
    // Absent or null "reply" means once. A present reply that is not a string, or a string the
    // enum does not know, drops the whole approval instead of falling back to once.
    OCPermissionReply reply = OCPermissionReply::once;
    const QJsonValue replyValue = message.value(QLatin1String("reply"));
    if (!replyValue.isUndefined() && !replyValue.isNull()) {
        if (!replyValue.isString())
            return std::nullopt;
        const std::optional<OCPermissionReply> known = json::fromString<OCPermissionReply>(replyValue.toString());
        if (!known)
            return std::nullopt;
        reply = *known;
    }
    // Removed from this pass's copy only, so a second approval for the same request later in the
    // same pass is dropped. The next pass rebuilds `asked` from state.
    asked.remove(requestID);
    actions::ApprovePermission approve;
    approve.requestID = requestID;
    approve.reply = reply;
    return approve;
}

// Takes everything by value because the coroutine runs after the reducer call that built it has
// returned.
QCoro::Task<> pollPass(std::vector<PollEntry> entries, QUrl baseURL, QSet<QString> asked, Send<Action> send,
                       EffectContext context)
{
    const CloudAPIClient client(baseURL);
    bool needsRegistration = false;
    for (const PollEntry& entry : entries) {
        const Outcome<RelayPullResult> pulled =
            co_await capture(client.relayPull(entry.desktopToken, entry.cursor, context.token));
        // A failed pull skips only this session; the remaining sessions are still pulled in this
        // pass.
        if (!pulled.hasValue()) {
            const CloudAPIError* cloudError = pulled.errorAs<CloudAPIError>();
            const std::optional<int> status = cloudError ? cloudError->httpStatusCode() : std::nullopt;
            // 401 or 404 from the cloud means the token is no longer accepted, so the session
            // needs a new registration and nothing is logged. Other failures, including ones with
            // no HTTP status, are logged.
            if (status == 401 || status == 404)
                needsRegistration = true;
            else
                qInfo().noquote() << QStringLiteral("[QueltCode] relay poll error for ") + entry.sessionID
                                         + QStringLiteral(": ") + describeFailure(pulled.error());
            continue;
        }
        for (const RelayPullItem& item : pulled.value().items)
            if (std::optional<Action> action = inboxAction(entry.sessionID, item.body, asked))
                send(std::move(*action));
        // Sent after the items, and even when there were none, so the next tick resumes from the
        // cursor the cloud returned.
        actions::RelayPollCursorUpdated cursor;
        cursor.sessionID = entry.sessionID;
        cursor.cursor = pulled.value().cursor;
        send(cursor);
    }
    // Sent at most once per pass, however many sessions were refused.
    if (needsRegistration)
        send(actions::EnableRelay{});
    // Cancellation ends the loop here: the tick that replaced it, or the relay's stop.
    co_await context.sleep(2000);
    // The next tick reads tokens and cursors from state again, so sessions registered or cursors
    // moved in the meantime are picked up.
    send(actions::RelayPollTick{});
}

} // namespace

Fx handle(const Reducer&, State& state, const actions::RelayPollTick&)
{
    // With polling off or no registered session, the loop stops here without a new pass.
    if (!state.relayPollingActive || state.relayDesktopTokensBySession.isEmpty())
        return Fx::none();
    std::vector<PollEntry> entries;
    for (auto it = state.relayDesktopTokensBySession.cbegin(); it != state.relayDesktopTokensBySession.cend(); ++it)
        entries.push_back(PollEntry{it.key(), it.value(), state.relayCursorsBySession.value(it.key(), 0)});
    const QList<QString> askedIDs = state.askedPermissions.keys();
    const QSet<QString> asked(askedIDs.cbegin(), askedIDs.cend());
    // CancelInFlight::yes makes a new tick cancel any pass still running, so at most one loop is
    // alive.
    return Fx::run([entries, baseURL = relayBaseURL(state), asked](Send<Action> send, EffectContext context) {
               return pollPass(entries, baseURL, asked, send, context);
           })
        .cancellable(RelayCancelID::polling, CancelInFlight::yes);
}

} // namespace AppFeature
