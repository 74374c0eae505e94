/*
 * Tests Updater::isAvailable, which decides from a bundle's location, its information table and an
 * optional disable variable whether updates may run. A second test checks that the running Linux
 * build is not offered updates and has no controller.
 */
#include "Shell/Updater.h"

#include <gtest/gtest.h>

#include <vector>

namespace updater_tests {

namespace {

struct AvailabilityCase {
    const char* name;
    Updater::Bundle bundle;
    std::optional<QString> disableVariable;
    bool expected;
};

TEST(Updater, UpdatesNeedAPackagedAppWithBothKeysAndNoDisableSwitch)
{
    // Both keys must hold non-empty text; a single space still counts, so values are not trimmed
    // before the check.
    const QVariantMap keys{{QString::fromLatin1(Updater::feedURLKey), QStringLiteral("https://updates.example/feed.xml")},
                           {QString::fromLatin1(Updater::publicKeyKey), QStringLiteral("key")}};
    const QString app = QStringLiteral("/Applications/QueltCode.app");
    QVariantMap blankKey = keys;
    blankKey.insert(QString::fromLatin1(Updater::publicKeyKey), QStringLiteral(" "));
    QVariantMap emptyKey = keys;
    emptyKey.insert(QString::fromLatin1(Updater::feedURLKey), QString());
    QVariantMap notText = keys;
    notText.insert(QString::fromLatin1(Updater::feedURLKey), 1);
    QVariantMap oneKey = keys;
    oneKey.remove(QString::fromLatin1(Updater::publicKeyKey));

    const std::vector<AvailabilityCase> cases{
        {"packaged with both keys", {app, keys}, std::nullopt, true},
        {"switch set to 1", {app, keys}, QStringLiteral("1"), false},
        {"switch set to true", {app, keys}, QStringLiteral("true"), true},
        {"switch set to 0", {app, keys}, QStringLiteral("0"), true},
        {"a plain folder (this Linux build)", {QStringLiteral("/opt/queltcode/bin"), keys}, std::nullopt, false},
        {"no information table", {app, std::nullopt}, std::nullopt, false},
        {"a single blank counts as text", {app, blankKey}, std::nullopt, true},
        {"an empty feed", {app, emptyKey}, std::nullopt, false},
        {"a feed that is not text", {app, notText}, std::nullopt, false},
        {"no signing key", {app, oneKey}, std::nullopt, false},
    };
    for (const AvailabilityCase& c : cases)
        EXPECT_EQ(Updater::isAvailable(c.bundle, c.disableVariable), c.expected) << c.name;
}

TEST(Updater, TheRunningLinuxBuildHasNoController)
{
    // The running test binary is not a packaged app, so it is not offered updates and a default
    // Updater's controller() tests false.
    EXPECT_FALSE(Updater::isAvailable(Updater::mainBundle(), std::nullopt));
    EXPECT_FALSE(Updater().controller());
}

} // namespace

} // namespace updater_tests
