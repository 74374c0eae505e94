/*
 * Builds the facade's two ready-made values. live fills each operation with a lambda that hands
 * one captured Dependencies value and the call's arguments to the matching free coroutine in
 * cloud_service_operations. test fills the operations with ones that fail naming themselves, apart
 * from the two context makers, signOut and the preview stream. Dependencies also makes, per call,
 * the keychain-backed token store and the API clients the operations use. Calls therefore share
 * nothing but the keychain item itself.
 */
#include "CloudServiceClient+Operations.h"

// The clock reads UTC, and now and processInfo are functions. Each call therefore reads the time
// and the environment when it runs, not when this value is built.
CloudServiceClient::Dependencies CloudServiceClient::Dependencies::live()
{
    return Dependencies{
        KeychainClient::live(),
        nullptr,
        [] { return QDateTime::currentDateTimeUtc(); },
        [] { return CloudServiceConfigurationFactory::ProcessInfo::current(); },
        EventStreamClient::live(),
    };
}

AuthSessionStore CloudServiceClient::Dependencies::tokenStore() const
{
    // Every store made here names the same service and account, so stores built by separate calls
    // read and write one keychain item.
    return AuthSessionStore{AuthSessionStore::primaryService, AuthSessionStore::primaryAccount, keychain};
}

CloudAPIClient CloudServiceClient::Dependencies::client(const QUrl& baseURL, std::optional<QString> accessToken) const
{
    // Without an access token the client is tokenless, which is how the sign-in and magic-link
    // requests use it.
    return CloudAPIClient(baseURL, std::move(accessToken), network);
}

// Each field is a plain lambda handing its arguments, by value, to a free coroutine: a coroutine
// lambda would keep its captures in the std::function, which may be replaced while a call waits.
CloudServiceClient CloudServiceClient::live(Dependencies d)
{
    namespace ops = cloud_service_operations;
    using Token = CancellationToken;
    using OptionalText = std::optional<QString>;

    // Starts empty; each operation is assigned a lambda below before the value is returned.
    CloudServiceClient c;
    c.makeDefaultContext = [d] { return ops::makeDefaultContext(d); };
    // Unlike the default context, this passes the token store and a time read at call time, so
    // each call sees the keychain as it is then.
    c.makeStoredContext = [d] {
        return CloudServiceConfigurationFactory::defaultContext(std::nullopt, d.processInfo(), d.tokenStore(), d.now());
    };
    c.loadDashboard = [d](Context x, Token t) { return ops::loadDashboard(d, std::move(x), std::move(t)); };
    c.restoreSession = [d](Token t) { return ops::restoreSession(d, std::move(t)); };

    c.requestMagicLink = [d](Context x, QString email, std::optional<CloudPolicyConsent> consent, Token t) {
        return ops::requestMagicLink(d, std::move(x), std::move(email), std::move(consent), std::move(t));
    };
    c.resendMagicLink = [d](Context x, QString email, std::optional<CloudPolicyConsent> consent, Token t) {
        return ops::resendMagicLink(d, std::move(x), std::move(email), std::move(consent), std::move(t));
    };
    c.completeMagicLink = [d](Context x, QString magicLinkToken, Token t) {
        return ops::completeMagicLink(d, std::move(x), std::move(magicLinkToken), std::move(t));
    };
    c.signInWithPassword = [d](Context x, QString email, QString password, Token t) {
        return ops::signInWithPassword(d, std::move(x), std::move(email), std::move(password), std::move(t));
    };
    c.setPassword = [d](Context x, QString password, OptionalText current, Token t) {
        return ops::setPassword(d, std::move(x), std::move(password), std::move(current), std::move(t));
    };
    c.removePassword = [d](Context x, QString current, Token t) {
        return ops::removePassword(d, std::move(x), std::move(current), std::move(t));
    };
    // Synchronous: a keychain failure is thrown straight out of the call.
    c.signOut = [d] { ops::signOut(d); };
    c.signInWithMagicLink = [d](Context x, QString email, Token t) {
        return ops::signInWithMagicLink(d, std::move(x), std::move(email), std::move(t));
    };

    c.createDemoServer = [d](Context x, Token t) { return ops::createDemoServer(d, std::move(x), std::move(t)); };
    c.deleteServer = [d](Context x, QString id, Token t) {
        return ops::deleteServer(d, std::move(x), std::move(id), std::move(t));
    };
    c.runDemoDeploy = [d](Context x, Token t) { return ops::runDemoDeploy(d, std::move(x), std::move(t)); };
    c.startPreviewDeploy = [d](Context x, PreviewDeployRequest request, Token t) {
        return ops::startPreviewDeploy(d, std::move(x), std::move(request), std::move(t));
    };
    c.previewDeployRun = [d](Context x, QString id, Token t) {
        return ops::previewDeployRun(d, std::move(x), std::move(id), std::move(t));
    };
    c.streamPreviewDeploy = [d](Context x, QString id, Token t) {
        // This is not a coroutine call: the operation returns the stream it started, and x and id
        // are handed over as lvalues rather than moved.
        return ops::streamPreviewDeploy(d, x, id, std::move(t));
    };

    c.createDemoCatalogEntry = [d](Context x, Token t) {
        return ops::createDemoCatalogEntry(d, std::move(x), std::move(t));
    };
    c.deleteCatalogEntry = [d](Context x, QString id, Token t) {
        return ops::deleteCatalogEntry(d, std::move(x), std::move(id), std::move(t));
    };
    c.loadCatalogStatus = [d](Context x, QString id, Token t) {
        return ops::loadCatalogStatus(d, std::move(x), std::move(id), std::move(t));
    };
    c.runCatalogAction = [d](Context x, QString id, CatalogActionKind action, Token t) {
        return ops::runCatalogAction(d, std::move(x), std::move(id), action, std::move(t));
    };
    c.sendChatPrompt = [d](Context x, QString prompt, Token t) {
        return ops::sendChatPrompt(d, std::move(x), std::move(prompt), std::move(t));
    };

    // The sessions and messages arrive by value and are moved into the coroutine, which then owns
    // them for the whole sequence of pushes.
    c.syncToCloud = [d](Context x, std::vector<OCSession> sessions, std::map<QString, std::vector<OCMessage>> messages,
                        Token t) {
        return ops::syncToCloud(d, std::move(x), std::move(sessions), std::move(messages), std::move(t));
    };
    c.pullSyncedSessions = [d](Context x, std::optional<double> since, Token t) {
        return ops::pullSyncedSessions(d, std::move(x), since, std::move(t));
    };
    c.pullSyncedMessages = [d](Context x, QString sessionId, qint64 cursor, Token t) {
        return ops::pullSyncedMessages(d, std::move(x), std::move(sessionId), cursor, std::move(t));
    };
    c.discoverMacs = [d](Context x, Token t) { return ops::discoverMacs(d, std::move(x), std::move(t)); };
    c.relayRegister = [d](Context x, QString sessionId, OptionalText title, OptionalText project, Token t) {
        return ops::relayRegister(d, std::move(x), std::move(sessionId), std::move(title), std::move(project),
                                  std::move(t));
    };
    c.connectRelay = [d](Context x, QString sessionId, Token t) {
        return ops::connectRelay(d, std::move(x), std::move(sessionId), std::move(t));
    };
    c.shareSession = [d](Context x, QString sessionId, Token t) {
        return ops::shareSession(d, std::move(x), std::move(sessionId), std::move(t));
    };
    c.joinShare = [d](Context x, QString shareToken, Token t) {
        return ops::joinShare(d, std::move(x), std::move(shareToken), std::move(t));
    };
    return c;
}

namespace {

// A test value's operation: fails, naming itself, whatever it is given.
template <class T>
auto unconfigured(const char* name)
{
    // The lambda takes any arguments and ignores them, so one template matches every operation's
    // signature.
    return [name](auto...) -> QCoro::Task<T> {
        // The co_return statements below make the lambda a coroutine. This exception is therefore
        // caught into the returned task and surfaces when the task is awaited, not when the
        // operation is called. name points at a string literal at every use below.
        throw UnconfiguredCloudOperation(QString::fromLatin1(name));
        // Task<> takes a bare co_return; the other types need a value, which is never produced.
        if constexpr (std::is_void_v<T>)
            co_return;
        else
            co_return T();
    };
}

} // namespace

CloudServiceClient CloudServiceClient::test()
{
    CloudServiceClient c;
    // A fixed context that leaves the access token at its default and reads neither the
    // environment nor the keychain.
    c.makeDefaultContext = [] {
        CloudDashboardContext context;
        context.baseURL = defaultCloudBaseURL();
        context.userID = QStringLiteral("local-user");
        context.bootstrapProvider = CloudAuthProvider::github;
        context.tier = BillingTier::free;
        return context;
    };
    // The stored context is the default one, so tests never read a keychain through it.
    c.makeStoredContext = c.makeDefaultContext;
    // Each name passed matches its member, so a failure says which operation a test left unset.
    c.loadDashboard = unconfigured<Snapshot>("loadDashboard");
    c.restoreSession = unconfigured<std::optional<CloudAuthBootstrapResult>>("restoreSession");
    c.requestMagicLink = unconfigured<CloudMagicLinkChallenge>("requestMagicLink");
    c.resendMagicLink = unconfigured<CloudMagicLinkChallenge>("resendMagicLink");
    c.completeMagicLink = unconfigured<CloudAuthBootstrapResult>("completeMagicLink");
    c.signInWithPassword = unconfigured<CloudAuthBootstrapResult>("signInWithPassword");
    c.setPassword = unconfigured<CloudPasswordState>("setPassword");
    c.removePassword = unconfigured<CloudPasswordState>("removePassword");
    c.signOut = [] {};
    c.signInWithMagicLink = unconfigured<CloudAuthBootstrapResult>("signInWithMagicLink");
    c.createDemoServer = unconfigured<Snapshot>("createDemoServer");
    c.deleteServer = unconfigured<Snapshot>("deleteServer");
    c.runDemoDeploy = unconfigured<Snapshot>("runDemoDeploy");
    c.startPreviewDeploy = unconfigured<PreviewDeployRun>("startPreviewDeploy");
    c.previewDeployRun = unconfigured<PreviewDeployRun>("previewDeployRun");
    // The write end is finished before the stream is returned, so a consumer's loop ends at once
    // with no events instead of waiting.
    c.streamPreviewDeploy = [](Context, QString, CancellationToken) {
        auto [stream, out] = AsyncStream<PreviewDeployEvent>::make();
        out.finish();
        // stream is a structured binding, so it has to be moved out explicitly to be returned.
        return std::move(stream);
    };
    c.createDemoCatalogEntry = unconfigured<Snapshot>("createDemoCatalogEntry");
    c.deleteCatalogEntry = unconfigured<Snapshot>("deleteCatalogEntry");
    c.loadCatalogStatus = unconfigured<CatalogStatusPanel>("loadCatalogStatus");
    c.runCatalogAction = unconfigured<CloudCatalogActionResult>("runCatalogAction");
    c.sendChatPrompt = unconfigured<InferenceResponse>("sendChatPrompt");
    // unconfigured<void> yields Task<>, the type syncToCloud returns.
    c.syncToCloud = unconfigured<void>("syncToCloud");
    c.pullSyncedSessions = unconfigured<std::vector<OCSession>>("pullSyncedSessions");
    c.pullSyncedMessages = unconfigured<SyncMessagesResponse>("pullSyncedMessages");
    c.discoverMacs = unconfigured<std::vector<DiscoveredMac>>("discoverMacs");
    c.relayRegister = unconfigured<RelayRegisterResult>("relayRegister");
    c.connectRelay = unconfigured<RelayAttachResult>("connectRelay");
    c.shareSession = unconfigured<SessionShare>("shareSession");
    c.joinShare = unconfigured<ShareJoinResult>("joinShare");
    return c;
}
