#include "State/AppFeatureState.h"

#include <QDir>

#include <gtest/gtest.h>

using AppFeature::State;

namespace {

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
    QStringList out;
    for (const auto& entry : entries)
        out << entry.id() + QLatin1Char('@') + entry.location.path;
    return out;
}

struct AllSessionsCase {
    const char* name;
    QString workspacePath;
    QList<OCSession> live;
    SessionsByFolder cache;
    QStringList expected;
};

TEST(AppFeatureDerived, AllSessionsMergesTheLiveListIntoTheCache)
{
    const QString f = QStringLiteral("/srv/f");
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
    for (const auto& c : cases) {
        State state;
        state.workspacePath = c.workspacePath;
        state.sessions = c.live;
        state.cachedSessionsByWorkspace = c.cache;
        EXPECT_EQ(located(state.allSessions()), c.expected) << c.name;
        EXPECT_EQ(state.cachedSessionsByWorkspace, c.cache) << c.name << ": the stored cache is left alone";
    }
}

TEST(AppFeatureDerived, DefaultsDeriveNothing)
{
    const State state;
    EXPECT_EQ(state.activeSessionID(), std::nullopt);
    EXPECT_EQ(state.workspaceDisplayName(), QString());
    EXPECT_EQ(state.selectedLocation(), std::nullopt);
    EXPECT_TRUE(state.showsOnboarding());
    EXPECT_EQ(State::defaultWorkspacePath(), QString());
}

TEST(AppFeatureDerived, ActiveSessionIDIsTheSelectedChat)
{
    State state;
    state.selection = State::Selection::chat(QStringLiteral("ses_1"));
    EXPECT_EQ(state.activeSessionID(), std::optional(QStringLiteral("ses_1")));
}

TEST(AppFeatureDerived, WorkspaceNamesAndLocationsUseThePathAsStored)
{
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
        std::optional<State::SelectedLocation> expected;
        if (c.location)
            expected = State::SelectedLocation::local(*c.location);
        EXPECT_EQ(state.selectedLocation(), expected) << c.path.toStdString();
    }
}

TEST(AppFeatureDerived, OnboardingShowsOnlyWhenSignedInAndNotDone)
{
    using S = State::AuthStatus;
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
