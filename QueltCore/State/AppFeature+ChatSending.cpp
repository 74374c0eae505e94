/*
 * Turns the composer's draft into a prompt for the engine and follows it until the engine confirms
 * or fails it. SendChatDraft checks the state, records an UnsentPrompt, clears the composer, shows
 * an optimistic user message and starts an effect. That effect posts to the selected session, or
 * creates a session first; a 404 on the selected session leads to one recreation. PromptSent drops
 * the record and starts reconciliation for the open chat. PromptFailed either returns the prompt
 * to the composer at once or marks it failed, so that restoreFailedPrompt can bring it back once
 * its place is open again.
 */
#include "AppFeature+ChatSending.h"

#include "AppFeature+Reconciliation.h"
#include "AppFeature+SessionRules.h"

#include "Async/Outcome.h"
#include "Observability/CrashReporter.h"
#include "Sidecar/SidecarAPI.h"

#include <QDebug>

#include <algorithm>
#include <memory>

namespace AppFeature {

namespace {

constexpr qint64 duplicateWindowMs = 5000;
// A send is refused unless a local key for this provider is present.
const QString zaiProvider = QStringLiteral("z-ai");

// What the send effect needs, taken when the send is accepted and never read from the state again.
struct PromptJob {
    SidecarRuntimeDescriptor descriptor;
    std::optional<QString> sessionID; // none: a session is created first
    QString directory;                // the selected session's folder
    QString projectFolder;            // canonical; where a new session is created
    QString text;
    std::vector<AttachedFile> files;

    // The folder of the place the prompt was made for: its chat's, or where a new one is created.
    QString placeFolder() const { return sessionID ? directory : projectFolder; }
};

// The chat a send is for; a created session takes the place of the one it was sent from.
using PromptTarget = std::shared_ptr<std::optional<QString>>;

// Posts with the default coding model and sends PromptSent only once the post has returned; any
// thrown error propagates instead, so a send ends in either PromptSent or a failure, never both.
QCoro::Task<> postPrompt(PromptJob job, QString sessionID, QString directory, Send<Action> send,
                         EffectContext context)
{
    const std::optional<QString> folder = directory;
    const OpenCodePromptModel model = OpenCodePromptModel::defaultCoding();
    co_await SidecarAPI::sendPromptAsync(job.descriptor, sessionID, job.text, job.files, folder, model,
                                         context.token);
    send(actions::PromptSent{sessionID, directory});
}

// Creates a session in `folder`, announces it (which selects it while the chat the prompt was sent
// from is still open) and posts the prompt there. Any failure, a 404 included, fails the send:
// there is no second creation.
QCoro::Task<> postToNewSession(PromptJob job, QString folder, PromptTarget target, Send<Action> send,
                               EffectContext context)
{
    const std::optional<QString> createIn = folder;
    const OCSession session = co_await SidecarAPI::createSession(job.descriptor, createIn, context.token);
    actions::SessionCreated created;
    created.session = session;
    created.directory = folder;
    created.sentFrom = job.sessionID;
    // Announced before the prompt is posted, so the state knows the new session even if the post
    // then fails.
    send(created);
    *target = session.id;
    // When the engine reports no directory for the session, the folder it was created in is used.
    const QString directory = session.directory.value_or(folder);
    co_await postPrompt(job, session.id, directory, send, context);
}

// A selected session the engine no longer knows (404) is replaced once by a new one.
QCoro::Task<> sendPrompt(PromptJob job, PromptTarget target, Send<Action> send, EffectContext context)
{
    // No selected session: the prompt goes to a new session in the project folder.
    if (!job.sessionID) {
        co_await postToNewSession(job, job.projectFolder, target, send, context);
        co_return;
    }
    const QString sessionID = *job.sessionID;
    auto posting = postPrompt(job, sessionID, job.directory, send, context);
    // capture() holds a thrown error in the Outcome, so that a 404 can be told apart from every
    // other failure.
    const Outcome<void> posted = co_await capture(std::move(posting));
    if (const auto* error = posted.errorAs<SidecarAPIError>(); error && error->isHttpError(404)) {
        qInfo().noquote() << "[QueltCode] sendChatDraft: session " + sessionID + " gone (404), recreating";
        // The replacement is created in the vanished session's folder, not the project folder;
        // postToNewSession never retries, so there is at most one recreation.
        co_await postToNewSession(job, job.directory, target, send, context);
        co_return;
    }
    // value() rethrows any failure that is not a 404, which hands it to the effect's failure
    // mapper.
    posted.value();
}

// Shows the localized message and leaves a warning breadcrumb, with no effect; the draft and
// attachments stay in the composer.
Fx refuseSend(State& state, AppLanguageCopyKey message, const QString& breadcrumb)
{
    state.lastError = appLanguage::text(state.language, message);
    CrashReporter::warn(breadcrumb, QStringLiteral("prompt"));
    return Fx::none();
}

// The prompt as it shows until the engine confirms it.
OCMessage optimisticPrompt(const QString& id, const QString& sessionID, const QString& text, const QDateTime& now)
{
    OCMessage message;
    message.info.id = id;
    message.info.sessionID = sessionID;
    message.info.role = QStringLiteral("user");
    // Milliseconds since the epoch, the same scale as the threshold in removeRecentDuplicates.
    message.info.time.created = double(now.toMSecsSinceEpoch());
    OCMessagePart part;
    part.id = id + QStringLiteral("-text");
    part.type = QStringLiteral("text");
    part.text = text;
    message.parts.push_back(std::move(part));
    return message;
}

// Earlier copies of the same prompt: still optimistic, or sent by the engine within the window.
void removeRecentDuplicates(State::Transcript& messages, const QString& text, const QDateTime& now)
{
    const double threshold = double(now.addMSecs(-duplicateWindowMs).toMSecsSinceEpoch());
    messages.removeIf([&](const OCMessage& message) {
        // Only user messages whose trimmed text equals the new, already trimmed, prompt are
        // candidates; attachments are not compared.
        if (message.info.role != QLatin1String("user") || message.textContent().trimmed() != text)
            return false;
        const auto& created = message.info.time.created;
        // Optimistic copies go whatever their age; an engine message without a creation time is
        // kept.
        return isOptimisticPrompt(message) || (created && *created >= threshold);
    });
}

void removeLastOptimisticPrompt(State::Transcript& messages)
{
    // Searches from the end, so only the newest optimistic prompt is removed.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (isOptimisticPrompt(messages.at(i))) {
            messages.removeAt(i);
            return;
        }
    }
}

} // namespace

bool isOptimisticPrompt(const OCMessage& message)
{
    // The prefix matches the ids that SendChatDraft gives optimistic prompts.
    return message.info.id.startsWith(QLatin1String("user-pending-"));
}

Fx handle(const Reducer&, State& state, const actions::UpdateChatDraft& action)
{
    state.chatDraft = action.text;
    // Emptying the composer keeps the last error shown; typing clears it.
    if (!action.text.isEmpty())
        state.lastError.reset();
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::AttachFile& action)
{
    for (const AttachedFile& attached : state.attachedFiles)
        if (attached.url == action.url)
            return Fx::none();
    // An URL already attached is ignored above; each new attachment gets a fresh upper-case UUID
    // as its id.
    state.attachedFiles.append(AttachedFile(action.url, reducer.uuid().toString(QUuid::WithoutBraces).toUpper()));
    return Fx::none();
}

Fx handle(const Reducer&, State& state, const actions::RemoveAttachment& action)
{
    state.attachedFiles.removeIf([&](const AttachedFile& file) { return file.id == action.attachmentID; });
    return Fx::none();
}

Fx handle(const Reducer& reducer, State& state, const actions::SendChatDraft&)
{
    const QString text = state.chatDraft.trimmed();
    if (text.isEmpty() && state.attachedFiles.isEmpty())
        return Fx::none();
    // A send during a stream is dropped without an error message, and the draft stays in the
    // composer.
    if (state.isStreaming) {
        qInfo().noquote() << "[QueltCode] sendChatDraft skipped: stream already in flight";
        CrashReporter::breadcrumb(QStringLiteral("send dropped: streaming"), QStringLiteral("prompt"));
        return Fx::none();
    }
    const std::optional<QString> projectFolder = State::canonicalLocalProjectPath(state.workspacePath);
    if (!projectFolder)
        return refuseSend(state, AppLanguageCopyKey::projectFolderRequired,
                          QStringLiteral("send blocked: project folder missing"));
    if (!state.runtimeDescriptor)
        return refuseSend(state, AppLanguageCopyKey::aiEngineStarting,
                          QStringLiteral("send blocked: sidecar not ready"));
    if (!reducer.providerKeySync.hasLocalKey(zaiProvider))
        return refuseSend(state, AppLanguageCopyKey::zaiKeyMissing, QStringLiteral("send blocked: z-ai key missing"));

    const QDateTime now = reducer.now();
    // Runs before the new optimistic message is appended, so only earlier copies are removed.
    removeRecentDuplicates(state.messages, text, now);

    const std::optional<QString> sessionID = state.activeSessionID();
    CrashReporter::breadcrumb(QStringLiteral("prompt sent"), QStringLiteral("prompt"),
                              QVariantMap{{QStringLiteral("length"), int(text.size())},
                                          {QStringLiteral("attachments"), int(state.attachedFiles.size())},
                                          {QStringLiteral("hasSession"), sessionID.has_value()}});

    PromptJob job{
        .descriptor = *state.runtimeDescriptor,
        .sessionID = sessionID,
        .directory = sessionID ? directoryForSession(*sessionID, state) : QString(),
        .projectFolder = *projectFolder,
        .text = text,
        .files = std::vector<AttachedFile>(state.attachedFiles.begin(), state.attachedFiles.end()),
    };

    // The untrimmed draft is kept, so a restored prompt reads exactly as it was typed.
    state.unsentPrompts.append(UnsentPrompt{
        .draft = state.chatDraft,
        .attachments = state.attachedFiles,
        .sessionID = sessionID,
        .folder = job.placeFolder(),
        .failure = std::nullopt,
    });
    state.chatDraft.clear();
    state.attachedFiles.clear();
    state.isStreaming = true;
    state.streamingStartedAt = now;
    state.lastError.reset();
    // A send of attachments only shows no optimistic message.
    if (!text.isEmpty()) {
        const QString id = QStringLiteral("user-pending-") + reducer.uuid().toString(QUuid::WithoutBraces).toUpper();
        // With no session yet, the optimistic message carries "pending" as its session id.
        state.messages.append(optimisticPrompt(id, sessionID.value_or(QStringLiteral("pending")), text, now));
    }

    // Shared by the run closure, which updates it when a session is created, and by the failure
    // mapper, which reads it.
    const PromptTarget target = std::make_shared<std::optional<QString>>(job.sessionID);
    return Fx::run(
        [job, target](Send<Action> send, EffectContext context) { return sendPrompt(job, target, send, context); },
        [target, folder = job.placeFolder()](const EffectFailure& failure) -> std::optional<Action> {
            // Reported with the session the target holds at failure time and the folder the prompt
            // was made for at send time.
            return actions::PromptFailed{failure.description, *target, folder};
        });
}

Fx handle(const Reducer& reducer, State& state, const actions::PromptSent& action)
{
    // Every unfailed prompt recorded for this session is dropped, not only the first.
    state.unsentPrompts.removeIf([&](const UnsentPrompt& prompt) {
        return !prompt.failure && prompt.sessionID == action.sessionID;
    });
    // Re-reading is for the open chat; the loop of a chat left meanwhile would replace the open one's.
    if (!state.runtimeDescriptor || state.activeSessionID() != action.sessionID)
        return Fx::none();
    return promptPostSendEffects(reducer, *state.runtimeDescriptor, action.sessionID, action.directory, state.messages);
}

Fx handle(const Reducer&, State& state, const actions::PromptFailed& action)
{
    CrashReporter::captureMessage(action.message, QStringLiteral("prompt"), {}, CrashReporter::Level::error);
    // The first unfailed record for the same session and folder; failed ones wait for
    // restoreFailedPrompt.
    const auto at = std::find_if(state.unsentPrompts.cbegin(), state.unsentPrompts.cend(), [&](const UnsentPrompt& p) {
        return !p.failure && p.sessionID == action.sessionID && p.folder == action.directory;
    });
    const std::optional<qsizetype> index =
        at == state.unsentPrompts.cend() ? std::nullopt : std::optional<qsizetype>(at - state.unsentPrompts.cbegin());
    if (!isOpenPlace(state, action.sessionID, action.directory)) {
        // Another chat or folder is open: the prompt waits for the user's return to its own chat.
        if (index)
            state.unsentPrompts[*index].failure = action.message;
        return Fx::none();
    }
    std::optional<UnsentPrompt> prompt;
    if (index)
        prompt = state.unsentPrompts.takeAt(*index);
    // Streaming is stopped only when the failed prompt's place is open; otherwise the open chat's
    // stream is left alone.
    state.stopStreaming();
    state.lastError = action.message;
    removeLastOptimisticPrompt(state.messages);
    // The prompt goes back into the composer unless the user has started another one meanwhile.
    if (prompt && state.chatDraft.isEmpty() && state.attachedFiles.isEmpty()) {
        state.chatDraft = prompt->draft;
        state.attachedFiles = prompt->attachments;
    }
    // Reconciliation polling stops with the stream.
    return Fx::cancel(ReconciliationCancelID::polling);
}

void restoreFailedPrompt(State& state)
{
    // The first failed prompt whose place is now open is taken out of the list even when the
    // composer is in use; in that case it is not restored.
    const auto at = std::find_if(state.unsentPrompts.cbegin(), state.unsentPrompts.cend(), [&](const UnsentPrompt& p) {
        return p.failure && isOpenPlace(state, p.sessionID, p.folder);
    });
    if (at == state.unsentPrompts.cend())
        return;
    const UnsentPrompt prompt = state.unsentPrompts.takeAt(at - state.unsentPrompts.cbegin());
    if (!state.chatDraft.isEmpty() || !state.attachedFiles.isEmpty())
        return;
    state.chatDraft = prompt.draft;
    state.attachedFiles = prompt.attachments;
    state.lastError = prompt.failure;
}

// With a session, that session must be the open chat; without one, nothing may be selected and the
// workspace's canonical folder must be the same folder as `folder`.
bool isOpenPlace(const State& state, const std::optional<QString>& sessionID, const QString& folder)
{
    if (sessionID)
        return state.activeSessionID() == sessionID;
    const std::optional<QString> current = State::canonicalLocalProjectPath(state.workspacePath);
    return !state.selection && current && projectPath::sameFolder(*current, folder);
}

Fx handle(const Reducer&, State& state, const actions::AbortCurrentSession&)
{
    const std::optional<QString> sessionID = state.activeSessionID();
    if (!state.runtimeDescriptor || !sessionID)
        return Fx::none();
    // Streaming stops before the engine is asked, so the UI does not depend on the abort's answer.
    state.stopStreaming();
    const SidecarRuntimeDescriptor descriptor = *state.runtimeDescriptor;
    const QString id = *sessionID;
    const std::optional<QString> directory = directoryForSession(id, state);
    // The engine's answer, and any failure, change nothing: streaming is already off here.
    Fx abort = Fx::run(
        [descriptor, id, directory](Send<Action>, EffectContext context) -> QCoro::Task<> {
            auto aborting = SidecarAPI::abortSession(descriptor, id, directory, context.token);
            // capture() keeps a failure of the abort from reaching the effect's failure path.
            co_await capture(std::move(aborting));
        });
    return Fx::merge(Fx::cancel(ReconciliationCancelID::polling), std::move(abort));
}

Fx promptPostSendEffects(const Reducer& reducer, const SidecarRuntimeDescriptor& descriptor, const QString& sessionID,
                         const QString& directory, const State::Transcript& shown)
{
    // An immediate reconciliation and a reconciliation loop, both for the same session and folder,
    // each compared against the transcript as shown.
    return Fx::merge(reconcileSessionEffect(reducer, descriptor, sessionID, directory, 0, shown),
                     reconcileSessionLoopEffect(reducer, descriptor, sessionID, directory, shown));
}

} // namespace AppFeature
