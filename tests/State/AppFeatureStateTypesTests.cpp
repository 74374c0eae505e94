/*
 * Unit tests cover the state's small value types: exact string conversion of the enums, the order
 * and labels of permission modes, the warning logged for an unknown stored permission mode, and
 * absent-versus-empty titles in deletion targets. They also check equality of a session paired
 * with its folder and that hashes agree with equality. A scoped helper swaps in a Qt message
 * handler so a test can read the warnings logged while it runs.
 */
#include "State/AppFeatureStateTypes.h"

#include <gtest/gtest.h>

namespace app_feature_state_types_tests {

using namespace AppFeature;

namespace {

// Collects the warnings logged while it lives.
class CapturedWarnings {
public:
    // The shared list is cleared first so lines from an earlier instance don't show up; the prior
    // handler is saved for the destructor to restore.
    CapturedWarnings() { s_lines.clear(); m_previous = qInstallMessageHandler(&CapturedWarnings::handle); }
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return s_lines; }

private:
    // Static because a Qt message handler is a plain function pointer with no object, which is
    // also why the captured lines live in a static member; only warnings are kept.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

TEST(AppFeatureStateTypes, RawValuesConvertExactly)
{
    EXPECT_EQ(json::fromString<ActiveTab>(u"code"), ActiveTab::code);
    EXPECT_EQ(json::fromString<ChatSubTab>(u"files"), ChatSubTab::files);
    EXPECT_EQ(json::fromString<PermissionMode>(u"manual"), PermissionMode::manual);
    EXPECT_EQ(json::fromString<AuthMethod>(u"magicLink"), AuthMethod::magicLink);
    EXPECT_EQ(json::fromString<AuthStatus>(u"signingInWithPassword"), AuthStatus::signingInWithPassword);
    // Matching is exact: a different case, a leading or trailing space, or the empty string all
    // give no value.
    for (const char16_t* text : {u"Autopilot", u" autopilot", u"autopilot ", u""})
        EXPECT_EQ(json::fromString<PermissionMode>(text), std::nullopt);
    EXPECT_EQ(json::fromString<AuthMethod>(u"magic-link"), std::nullopt);
}

TEST(AppFeatureStateTypes, PermissionModesListInMenuOrderWithTheirLabels)
{
    // allCases gives the menu order, which the expected list fixes as autopilot, smart, manual.
    const auto modes = json::allCases<PermissionMode>();
    QStringList shown;
    for (const PermissionMode mode : modes)
        shown << json::toString(mode) + QLatin1Char('=') + label(mode);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("autopilot=Autopilot"), QStringLiteral("smart=Smart"),
                                  QStringLiteral("manual=Manual")}));
    EXPECT_EQ(json::allCases<AuthMethod>(), (std::array{AuthMethod::magicLink, AuthMethod::password}));
}

TEST(AppFeatureStateTypes, AnUnknownStoredPermissionModeIsLoggedAndIgnored)
{
    const CapturedWarnings warnings;
    EXPECT_EQ(permissionModeFromStored(QStringLiteral("Careful")), std::nullopt);
    EXPECT_EQ(permissionModeFromStored(QStringLiteral("smart")), PermissionMode::smart);
    // An empty or absent stored value gives no mode and logs nothing, since only the one line for
    // the unknown value is expected.
    EXPECT_EQ(permissionModeFromStored(QString()), std::nullopt);
    EXPECT_EQ(permissionModeFromStored(std::nullopt), std::nullopt);
    EXPECT_EQ(warnings.lines(), QStringList{QStringLiteral("[QueltCode] ignoring unknown permission mode: Careful")});
}

TEST(AppFeatureStateTypes, AnAbsentTitleDiffersFromAnEmptyOne)
{
    EXPECT_NE(PendingDeletionTarget::chat(QStringLiteral("s"), std::nullopt),
              PendingDeletionTarget::chat(QStringLiteral("s"), QString()));
}

TEST(AppFeatureStateTypes, OneSessionInTwoFoldersIsTwoEntriesWithOneID)
{
    const OCSession session{QStringLiteral("ses_1"), QStringLiteral("Title")};
    const SessionWithLocation a{session, SelectedLocation::local(QStringLiteral("/a"))};
    const SessionWithLocation b{session, SelectedLocation::local(QStringLiteral("/b"))};
    EXPECT_NE(a, b);
    // The id comes from the session alone, so two folder entries for one session share it.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.title(), std::optional(QStringLiteral("Title")));

    OCSession later = session;
    later.time = OCTime{5.0, std::nullopt};
    // Equality covers the whole session, so a changed time makes entries differ even with the same
    // id and folder.
    EXPECT_NE(a, (SessionWithLocation{later, a.location}));
}

TEST(AppFeatureStateTypes, HashingFollowsEquality)
{
    EXPECT_EQ(qHash(Selection::chat(QStringLiteral("s"))), qHash(Selection::chat(QStringLiteral("s"))));
    // The second argument is the seed; equal values with equal seeds must hash alike.
    EXPECT_EQ(qHash(SelectedLocation::local(QStringLiteral("/a")), 7), qHash(SelectedLocation::local(QStringLiteral("/a")), 7));
}

} // namespace

} // namespace app_feature_state_types_tests
