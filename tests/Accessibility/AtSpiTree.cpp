/*
 * Reads an application's accessibility tree the way a screen reader does, over AT-SPI D-Bus calls.
 * `application` lists the registry root's children, picks the first whose Name matches, then
 * `walk` fetches each object's role, role name, name and children recursively. Every query goes
 * through `call`, which blocks for at most 30 seconds. A failed or empty reply becomes an empty
 * list, an empty string or role 0, so a missing object shows up as a sparse node rather than an
 * error.
 */
#include "AtSpiTree.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace AtSpi {

namespace {

const QString registry = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
// Bounds the tree: a walk that runs away (a cycle in the tree) ends instead of hanging the test.
constexpr int maxDepth = 40;
// Shared by one whole walk through the `budget` reference: once it goes negative, every remaining
// child at every level is skipped.
constexpr int maxNodes = 5000;
// A call that times out returns an error reply, which the helpers below treat like an empty
// answer.
constexpr int callBoundMs = 30'000;

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callBoundMs);
}

struct Reference {
    QString service;
    QString path;
};

QList<Reference> children(const QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = call(bus, service, path, accessibleInterface, QStringLiteral("GetChildren"));
    QList<Reference> found;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return found;
    // GetChildren answers with an array of (service, object path) structures, one per child; each
    // becomes a Reference.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Reference reference;
        QDBusObjectPath objectPath;
        list.beginStructure();
        list >> reference.service >> objectPath;
        list.endStructure();
        reference.path = objectPath.path();
        found << reference;
    }
    list.endArray();
    return found;
}

QString name(const QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {accessibleInterface, QStringLiteral("Name")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps the value in a D-Bus variant, so it is unwrapped before conversion.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

uint role(const QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = call(bus, service, path, accessibleInterface, QStringLiteral("GetRole"));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        ? reply.arguments().constFirst().toUInt()
        : 0;
}

QString roleName(const QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = call(bus, service, path, accessibleInterface, QStringLiteral("GetRoleName"));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        ? reply.arguments().constFirst().toString()
        : QString();
}

// Depth counts from the application's root. At `maxDepth` the node keeps its own fields but its
// children are never fetched.
Node walk(const QDBusConnection& bus, const Reference& at, int depth, int& budget)
{
    Node node{at.service, at.path, role(bus, at.service, at.path), roleName(bus, at.service, at.path),
              name(bus, at.service, at.path), {}};
    if (depth >= maxDepth)
        return node;
    for (const Reference& child : children(bus, at.service, at.path)) {
        // Decremented before the null check, so null references spend budget too. With budget 1,
        // the first child brings it to 0 and is walked; the next brings it to -1 and the loop
        // stops. Enclosing loops then stop at their next child.
        if (--budget < 0)
            break;
        // A null reference stands for "no object".
        if (child.path == QStringLiteral("/org/a11y/atspi/null"))
            continue;
        node.children << walk(bus, child, depth + 1, budget);
    }
    return node;
}

} // namespace

QList<const Node*> Node::all() const
{
    // Pre-order pointers into this tree; they stay valid only while the tree is alive and
    // unchanged.
    QList<const Node*> nodes{this};
    for (const Node& child : children)
        nodes << child.all();
    return nodes;
}

QString Node::dump(int depth) const
{
    // At depth 1, role 43, role name "push button" and name "OK", this gives `  [43 push button]
    // "OK"`.
    QString text = QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("[%1 %2] \"%3\"\n").arg(role).arg(roleName, name);
    for (const Node& child : children)
        text += child.dump(depth + 1);
    return text;
}

QString busAddress(const QDBusConnection& session)
{
    const QDBusMessage reply = call(session, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        ? reply.arguments().constFirst().toString()
        : QString();
}

QStringList applications(const QDBusConnection& bus)
{
    QStringList names;
    // A name lookup that fails still adds an entry, as an empty string.
    for (const Reference& app : children(bus, registry, rootPath))
        names << name(bus, app.service, app.path);
    return names;
}

std::optional<Node> application(const QDBusConnection& bus, const QString& wanted)
{
    for (const Reference& app : children(bus, registry, rootPath)) {
        if (name(bus, app.service, app.path) != wanted)
            continue;
        // Each matched application starts with a fresh node budget.
        int budget = maxNodes;
        return walk(bus, app, 0, budget);
    }
    return std::nullopt;
}

} // namespace AtSpi
