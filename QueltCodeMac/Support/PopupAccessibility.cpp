/*
 * Makes open popups reachable in the accessibility tree. A factory gives the application an
 * accessible root whose children are its usual top-level windows followed by the roots of the
 * popup windows visible at that moment. install registers that factory and discards any root Qt
 * had already cached.
 */
#include "PopupAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QWindow>

namespace {

class ApplicationWithPopups : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        // Windows keep their base indices and popups follow them, recomputed on every call. An
        // index therefore names a popup only while the same popups stay open; past the end gives
        // null.
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QAccessibleInterface*> open = popups();
        return index - windows < open.size() ? open.at(index - windows) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const int index = QAccessibleApplication::indexOfChild(child); index >= 0)
            return index;
        // const_cast only because QList::indexOf takes the element type; a child in neither list
        // gives -1.
        const int at = int(popups().indexOf(const_cast<QAccessibleInterface*>(child)));
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

private:
    static QList<QAccessibleInterface*> popups()
    {
        QList<QAccessibleInterface*> open;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->type() == Qt::Popup && window->isVisible())
                if (QAccessibleInterface* root = window->accessibleRoot())
                    open << root;
        return open;
    }
};

QAccessibleInterface* applicationRoot(const QString&, QObject* object)
{
    return object && object == QCoreApplication::instance() ? new ApplicationWithPopups : nullptr;
}

} // namespace

namespace PopupAccessibility {

void install()
{
    QAccessible::installFactory(applicationRoot);
    QObject* application = QCoreApplication::instance();
    if (!application)
        return;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(application);
    if (root && !dynamic_cast<ApplicationWithPopups*>(root))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(root));
}

} // namespace PopupAccessibility
