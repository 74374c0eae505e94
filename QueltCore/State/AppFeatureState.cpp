/*
 * Defines the state's copy, move and compare members, its field-list operations and its
 * invariant-keeping writes out of line, and instantiates describeValue for the state and its deep
 * fields here. Equality, field names, changed fields and dumps all go through the field list built
 * from APP_FEATURE_STATE_FIELDS, so they follow its order and redactions. invariantViolations
 * reports each broken invariant as one line.
 */
#include "AppFeatureState.h"

namespace AppFeature {

State::State() = default;
State::State(const State& other) = default;
State::State(State&& other) noexcept = default;
State& State::operator=(const State& other) = default;
State& State::operator=(State&& other) noexcept = default;
State::~State() = default;

bool operator==(const State& a, const State& b)
{
    return fieldlist::equal(a, b);
}

QStringList State::fieldNames()
{
    return fieldlist::names<State>();
}

QStringList State::changedFields(const State& before, const State& after)
{
    return fieldlist::changed(before, after);
}

QString State::dump() const
{
    return fieldlist::dump(*this);
}

QStringList State::withRecentFolder(const QString& folder, const QStringList& recent)
{
    // Prepending then canonicalising with the limit moves an existing copy to the front: folder /b
    // with recent [/a, /b] gives [/b, /a]. With five already in the list, the oldest one drops.
    return canonicalLocalProjectPaths(QStringList{folder} + recent, recentFolderLimit);
}

void State::setCloudContext(std::optional<CloudDashboardContext> context)
{
    // cloudReady is read from the argument before it is moved into cloudContext.
    cloudReady = context.has_value();
    cloudContext = std::move(context);
}

void State::startStreaming(const QDateTime& now)
{
    isStreaming = true;
    // A repeated start keeps the first time, so the elapsed streaming time is not reset.
    if (!streamingStartedAt)
        streamingStartedAt = now;
}

void State::stopStreaming()
{
    isStreaming = false;
    streamingStartedAt.reset();
}

QStringList State::invariantViolations() const
{
    QStringList violations;
    if (cloudReady != cloudContext.has_value())
        violations << QStringLiteral("cloudReady is %1 while cloudContext is %2")
                          .arg(cloudReady ? QStringLiteral("true") : QStringLiteral("false"),
                               cloudContext ? QStringLiteral("set") : QStringLiteral("none"));
    if (!isStreaming && streamingStartedAt)
        violations << QStringLiteral("streamingStartedAt is set while not streaming");
    const auto checkRecent = [&](const char* name, const QStringList& list) {
        // A list passes only if canonicalising it changes nothing. A duplicate, a non-canonical
        // path or a sixth entry makes the result differ.
        if (canonicalLocalProjectPaths(list, recentFolderLimit) != list)
            violations << QStringLiteral("%1 is not a list of at most %2 distinct canonical folders")
                              .arg(QString::fromLatin1(name))
                              .arg(recentFolderLimit);
    };
    checkRecent("recentWorkspaces", recentWorkspaces);
    checkRecent("recentLocalDirectories", recentLocalDirectories);
    // A path with no canonical form gives none, which equals no string, so it counts as a
    // violation.
    if (!workspacePath.isEmpty() && canonicalLocalProjectPath(workspacePath) != workspacePath)
        violations << QStringLiteral("workspacePath is not a canonical project folder");
    // An entry whose permission and question lists are both empty is reported.
    for (auto it = pendingPrompts.cbegin(); it != pendingPrompts.cend(); ++it)
        if (it->permissions.isEmpty() && it->questions.isEmpty())
            violations << QStringLiteral("pendingPrompts holds an empty entry for %1").arg(it.key());
    return violations;
}

} // namespace AppFeature

template QString describeValue(const AppFeature::State&);
template QString describeValue(const AppFeature::State::Transcript&);
template QString describeValue(const QList<OCSession>&);
template QString describeValue(const SessionsByFolder&);
template QString describeValue(const QList<OCPermissionRequest>&);
template QString describeValue(const QList<OCQuestionRequest>&);
template QString describeValue(const QList<AttachedFile>&);
template QString describeValue(const std::optional<SidecarRuntimeDescriptor>&);
template QString describeValue(const std::optional<CloudDashboardContext>&);
template QString describeValue(const std::optional<CloudDashboardSnapshot>&);
template QString describeValue(const std::optional<CloudAuthProfile>&);
