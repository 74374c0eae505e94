#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <optional>

// The accessibility tree as a screen reader reads it: over the AT-SPI bus, from the registry down.
// Every call blocks, so it is used off the GUI thread while that thread's event loop lets Qt's
// bridge answer (a blocking call to one's own bridge from the GUI thread never returns).
namespace AtSpi {

// Roles of AtspiRole that the tests look for.
enum Role : uint {
    Menu = 33,
    MenuItem = 35,
    PopupMenu = 41,
    PushButton = 43,
};

struct Node {
    QString service;
    QString path;
    uint role = 0;
    QString roleName; // for failure messages
    QString name;
    QList<Node> children;

    // Depth first, this node included.
    QList<const Node*> all() const;
    // One line per node, indented by depth: for failure messages.
    QString dump(int depth = 0) const;
};

// The accessibility bus's address, asked of org.a11y.Bus on the session bus; empty until it answers.
QString busAddress(const QDBusConnection& session);

// The names of the applications the registry lists.
QStringList applications(const QDBusConnection& bus);

// The tree of the application named `name`, walked from its root; none while the registry does not list it.
std::optional<Node> application(const QDBusConnection& bus, const QString& name);

} // namespace AtSpi
