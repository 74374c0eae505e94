/*
 * Checks the values AppFeature::State derives instead of storing: the merged chat list from
 * allSessions, the active chat, the workspace name and location, and whether onboarding shows.
 * Most tests build a State by hand and compare one derived value against a table of cases. Two
 * tests read the global counter mergedSessions::derivations() around many reads and actions. They
 * show that the merged list is computed again only when the live sessions, the cache or the
 * workspace path change. They also show that a copy of a State with the same inputs hands back the
 * very same list storage.
 */
#include "AppFeatureTestSupport.h"

#include "State/AppFeatureState.h"
#include "State/MergedSessions.h"

#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace app_feature_derived_tests {

using AppFeature::State;

namespace {

// Builds a session with only an id, an optional directory and an optional creation time; the
// completion time stays empty. A session given no time sorts after every timed one in the merge.
OCSession session(const char* id, std::optional<const char*> directory = std::nullopt,
                  std::optional<double> created = std::nullopt)
{
    OCSession s;
    s.id = QString::fromUtf8(id);
    if (directory)
        s.directory = QString::fromUtf8(*directory);
    if (created)
        s.time = OCTime{created, std::nullopt};
    return s;
}

// "id@folder" for each entry, in order.
QStringList located(const QList<AppFeature::SessionWithLocation>& entries)
{
    // Flattening each entry to "id@folder" lets one list comparison check the order and the folder
    // together. The folder is the location the merge chose, which may differ from the cache key
    // the session was stored under.
    QStringList out;
    for (const auto& entry : entries)
        out << entry.id() + QLatin1Char('@') + entry.location.path;
    return out;
}

// One merge case: workspacePath is the open folder, live stands in for state.sessions, cache for
// cachedSessionsByWorkspace, and expected lists "id@folder" in the order allSessions must return.
struct AllSessionsCase {
    const char* name;
    QString workspacePath;
    QList<OCSession> live;
    SessionsByFolder cache;
    QStringList expected;
};

TEST(AppFeatureDerived, AllSessionsMergesTheLiveListIntoTheCache)
{
    // The canonical form has no trailing slash, so the "/srv/f/" case below expects its live list
    // filed as "/srv/f".
    const QString f = QStringLiteral("/srv/f");
    // In the duplicate and equal-time cases, "/m" wins over "/z" and "/a" comes before "/b" even
    // though they are written the other way round. Keys are therefore walked in sorted order, and
    // the time sort keeps that order for ties.
    const AllSessionsCase cases[] = {
        {"defaults give nothing", {}, {}, {}, {}},
        {"no folder: the live list takes no part", {}, {session("b")}, {}, {}},
        {"a refused folder: the live list takes no part", QStringLiteral("/workspace/x"), {session("b")}, {}, {}},
        {"the live list replaces the folder's cached list", f, {session("b")}, {{f, {session("a")}}},
         {QStringLiteral("b@/srv/f")}},
        {"an empty live list hides the folder's cached list", f, {}, {{f, {session("a")}}}, {}},
        {"an empty live list adds no entry", f, {}, {{QStringLiteral("/g"), {session("a")}}},
         {QStringLiteral("a@/g")}},
        {"the live list is filed under the canonical folder", QStringLiteral("/srv/f/"), {session("b")},
         {{f, {session("a")}}}, {QStringLiteral("b@/srv/f")}},
        {"a session's own folder wins over its key", {}, {}, {{QStringLiteral("/h"), {session("a", "/g/")}}},
         {QStringLiteral("a@/g")}},
        {"a session without a folder sits at its key", {}, {}, {{QStringLiteral("/h"), {session("a")}}},
         {QStringLiteral("a@/h")}},
        {"refused folder and refused key: dropped", {}, {},
         {{QDir::homePath(), {session("a", "~")}}, {QStringLiteral("cloud://x"), {session("b")}}}, {}},
        {"a duplicate id appears once, first key in order", {}, {},
         {{QStringLiteral("/z"), {session("s", {}, 1)}}, {QStringLiteral("/m"), {session("s", {}, 1)}}},
         {QStringLiteral("s@/m")}},
        {"a copy dropped for its folder does not hide a later one", {}, {},
         {{QStringLiteral("cloud://a"), {session("s", "cloud://x")}},
          {QStringLiteral("cloud://b"), {session("s", "/b")}}},
         {QStringLiteral("s@/b")}},
        {"newest first, no time last", {}, {},
         {{QStringLiteral("/a"), {session("five", {}, 5), session("none"), session("seven", {}, 7)}}},
         {QStringLiteral("seven@/a"), QStringLiteral("five@/a"), QStringLiteral("none@/a")}},
        {"equal times keep the merge order", {}, {},
         {{QStringLiteral("/b"), {session("b1", {}, 3)}}, {QStringLiteral("/a"), {session("a1", {}, 3)}}},
         {QStringLiteral("a1@/a"), QStringLiteral("b1@/b")}},
    };
    // Each case starts from a fresh State. The second expectation shows that deriving the list
    // only reads the cache: hidden, replaced or dropped entries are never written back into it.
    for (const auto& c : cases) {
        State state;
        state.workspacePath = c.workspacePath;
        state.sessions = c.live;
        state.cachedSessionsByWorkspace = c.cache;
        EXPECT_EQ(located(state.allSessions()), c.expected) << c.name;
        EXPECT_EQ(state.cachedSessionsByWorkspace, c.cache) << c.name << ": the stored cache is left alone";
    }
}

// A default State still shows onboarding. By the rule tested further down, the default auth status
// is therefore authenticated, with onboarding not yet completed.
TEST(AppFeatureDerived, DefaultsDeriveNothing)
{
    const State state;
    EXPECT_EQ(state.activeSessionID(), std::nullopt);
    EXPECT_EQ(state.workspaceDisplayName(), QString());
    EXPECT_EQ(state.selectedLocation(), std::nullopt);
    EXPECT_TRUE(state.showsOnboarding());
    EXPECT_EQ(State::defaultWorkspacePath(), QString());
}

// The active session id is read straight from a chat selection; any other selection leaves it
// empty, as the defaults test shows.
TEST(AppFeatureDerived, ActiveSessionIDIsTheSelectedChat)
{
    State state;
    state.selection = State::Selection::chat(QStringLiteral("ses_1"));
    EXPECT_EQ(state.activeSessionID(), std::optional(QStringLiteral("ses_1")));
}

TEST(AppFeatureDerived, WorkspaceNamesAndLocationsUseThePathAsStored)
{
    // path is the stored workspace path; displayName is the name expected from
    // workspaceDisplayName; location is the local path expected from selectedLocation, or empty
    // where none may be selected.
    struct Case {
        QString path;
        QString displayName;
        std::optional<QString> location;
    };
    const Case cases[] = {
        {QStringLiteral("/srv/app/"), QStringLiteral("app"), QStringLiteral("/srv/app/")},
        {QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral(" /srv/app"), QStringLiteral("app"), QStringLiteral(" /srv/app")},
        {QStringLiteral("/workspace"), QStringLiteral("workspace"), std::nullopt},
        {QStringLiteral("/workspace/x"), QStringLiteral("x"), std::nullopt},
        {QStringLiteral("/workspaces/x"), QStringLiteral("x"), QStringLiteral("/workspaces/x")},
        {QStringLiteral("cloud://proj"), QStringLiteral("proj"), std::nullopt},
    };
    for (const auto& c : cases) {
        State state;
        state.workspacePath = c.path;
        EXPECT_EQ(state.workspaceDisplayName(), c.displayName) << c.path.toStdString();
        // The expected location is wrapped as a local one only when the case gives a path;
        // otherwise it stays empty.
        std::optional<State::SelectedLocation> expected;
        if (c.location)
            expected = State::SelectedLocation::local(*c.location);
        EXPECT_EQ(state.selectedLocation(), expected) << c.path.toStdString();
    }
}

TEST(AppFeatureDerived, OnboardingShowsOnlyWhenSignedInAndNotDone)
{
    using S = State::AuthStatus;
    // Every auth status is crossed with both onboarding flags. Only the authenticated, not-done
    // pair may show onboarding.
    for (const S status : json::allCases<S>()) {
        for (const bool done : {false, true}) {
            State state;
            state.authStatus = status;
            state.hasCompletedOnboarding = done;
            EXPECT_EQ(state.showsOnboarding(), status == S::authenticated && !done)
                << json::toString(status).toStdString() << " done=" << done;
        }
    }
}

} // namespace

// While an answer streams every delta is an action, and after each the sidebar and the files
// sub-tab read the merged list: only a change of its inputs derives it again.
TEST(AppFeatureDerived, TheMergedListIsDerivedOnlyWhenItsInputsChange)
{
    // A real folder on disk is created so that canonicalLocalProjectPath can resolve it. The open
    // chat's session then carries the same canonical path the merge files it under.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid() && QDir(root.path()).mkpath(QStringLiteral("project")));
    const QString folder = *State::canonicalLocalProjectPath(QDir(root.path()).filePath(QStringLiteral("project")));
    const QString chat = QStringLiteral("ses_open");
    const QString reply = QStringLiteral("msg_reply");
    OCSession open = session("ses_open", {}, 20);
    open.directory = folder;
    State state;
    state.selection = State::Selection::chat(chat);
    state.workspacePath = folder;
    state.sessions = {open};
    state.cachedSessionsByWorkspace = {{QStringLiteral("/srv/other"), {session("ses_old", "/srv/other", 10)}}};

    AppFeatureHarness harness;
    TestClock clock;
    AppTestStore store(state, appReducer(harness), clock.clock());
    // The test looks only at the derivation counter and the list that is read, so the store
    // neither checks each action's exact state change nor runs the effects.
    store.setExhaustive(false);
    store.skipInFlightEffects();
    // Sends as the app's store does: the observers read the list after each action.
    QList<AppFeature::SessionWithLocation> shown = store.state().allSessions();
    // The counter is global to the process, so only its change across this test is compared, never
    // its absolute value.
    const quint64 before = AppFeature::mergedSessions::derivations();
    const auto send = [&](const AppFeature::Action& action) {
        store.send(action);
        shown = store.state().allSessions();
    };
    // Builds the reply's message.updated event. Without a completion time the reply is under way;
    // with one it closes the turn.
    const auto replyUpdated = [&](std::optional<double> completed) {
        QJsonObject time{{QStringLiteral("created"), 1000}};
        if (completed)
            time.insert(QStringLiteral("completed"), *completed);
        return sseAction(engineEvent(QStringLiteral("message.updated"),
                                     {{QStringLiteral("info"), QJsonObject{{QStringLiteral("id"), reply},
                                                                          {QStringLiteral("sessionID"), chat},
                                                                          {QStringLiteral("role"), QStringLiteral("assistant")},
                                                                          {QStringLiteral("time"), time}}}}));
    };
    const auto delta = [&](const QString& text) {
        return sseAction(*SidecarEvent::parse(TestEngineServer::deltaEvent(chat, reply, QStringLiteral("prt_1"), text)));
    };

    // One reply header, 200 deltas of "word " (5 characters each, 1000 in all) and the completing
    // header. That makes 202 actions, each followed by a read of the list.
    send(replyUpdated(std::nullopt));
    for (int i = 0; i < 200; ++i)
        send(delta(QStringLiteral("word ")));
    send(replyUpdated(2000.0));
    ASSERT_EQ(store.state().messages.size(), 1);
    EXPECT_EQ(store.state().messages.at(0).textContent().size(), 1000);
    // None of those actions touched the sessions, the cache or the workspace path. So 202 reads
    // cost no derivation at all.
    EXPECT_EQ(AppFeature::mergedSessions::derivations(), before) << "a streamed turn leaves the chat lists alone";
    // The open chat sits at the canonical folder and the cached one at its own key. ses_open (time
    // 20) comes before ses_old (time 10).
    EXPECT_EQ(located(shown), (QStringList{QStringLiteral("ses_open@") + folder, QStringLiteral("ses_old@/srv/other")}));

    // A new list of the folder's chats is derived once, however often it is read.
    OCSession renamed = open;
    renamed.title = QStringLiteral("Renamed");
    OCSession newer = session("ses_new", {}, 30);
    newer.directory = folder;
    // Loading the folder's chats changes the live list. The delta after it changes nothing the
    // merge reads, so two actions and two reads together give exactly one new derivation.
    send(AppFeature::actions::SessionsLoaded{{newer, renamed}});
    send(delta(QStringLiteral("more")));
    EXPECT_EQ(AppFeature::mergedSessions::derivations(), before + 1);
    ASSERT_EQ(shown.size(), 3);
    // ses_new (time 30) now leads, ahead of the renamed ses_open (time 20), whose new title shows
    // through.
    EXPECT_EQ(shown[0].id(), QStringLiteral("ses_new"));
    EXPECT_EQ(shown[1].title(), std::optional(QStringLiteral("Renamed")));
    // The cached list must equal a direct merge of the current inputs, so reusing it never serves
    // anything stale.
    EXPECT_EQ(shown, AppFeature::mergedSessions::merge(store.state().sessions, store.state().cachedSessionsByWorkspace,
                                                       store.state().workspacePath));
}

// The list always follows its inputs, however they were written (a view test writes the state
// directly), and equal inputs give the very same list.
TEST(AppFeatureDerived, AllSessionsFollowsEveryChangeOfItsInputs)
{
    // This test writes the inputs directly instead of through actions, the way a view test does.
    State state;
    state.cachedSessionsByWorkspace = {{QStringLiteral("/a"), {session("one")}}};
    const QList<AppFeature::SessionWithLocation> first = state.allSessions();
    EXPECT_EQ(located(first), QStringList{QStringLiteral("one@/a")});
    const State copy = state;
    // Comparing data pointers rather than contents proves that the copy reuses the list already
    // derived, instead of merging again to an equal result.
    EXPECT_EQ(copy.allSessions().constData(), first.constData()) << "unchanged inputs share the derived list";

    // Editing the cache in place through operator[] must still be noticed, and the second session
    // appears.
    state.cachedSessionsByWorkspace[QStringLiteral("/a")].append(session("two"));
    EXPECT_EQ(located(state.allSessions()), (QStringList{QStringLiteral("one@/a"), QStringLiteral("two@/a")}));
    // With "/a" as the open folder and an empty live list, the folder's cached chats are hidden.
    // This matches the "an empty live list hides" merge case.
    state.workspacePath = QStringLiteral("/a");
    EXPECT_EQ(located(state.allSessions()), QStringList{});
    // The copy keeps its own inputs, so changing the original leaves the copy's derived list as it
    // was.
    EXPECT_EQ(located(copy.allSessions()), QStringList{QStringLiteral("one@/a")});
}

} // namespace app_feature_derived_tests
