/*
 * Builds the path bar and keeps it fitted to its width. The constructor lays out the fixed parts
 * in order: the root crumb, a hidden chevron and "…" crumb, a stretch, then the spinner. present()
 * rebuilds the chevron and button for each folder only when the path changes, recolours
 * everything, then calls fit(). resizeEvent() calls fit() again when the width changes. m_trail
 * holds a chevron then a button for each folder, so the chevron of crumb i is at index 2*i. Every
 * crumb click becomes navigate() with that crumb's path, and the root's path is ".".
 */
#include "FilesBreadcrumb.h"

#include "FilesListing.h"
#include "FilesTexts.h"

#include "Chat/ComposerStyle.h"
#include "Chat/WelcomeSpinner.h"
#include "Icons/IconRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>

namespace {

// The root, the "…" and the folder crumbs all come from here, so fit() measures buttons that share
// one font and one style.
QToolButton* crumbButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ComposerStyle::callout());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// The colour goes into a style sheet, not the palette, and each call replaces the whole sheet, so
// the border and padding are written out every time.
void colour(QToolButton* button, const QColor& value)
{
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 1px 2px; }")
                              .arg(value.name(QColor::HexArgb)));
}

} // namespace

FilesBreadcrumb::FilesBreadcrumb(QWidget* parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_root(crumbButton(this)), m_ellipsisChevron(new QLabel(this)),
      m_ellipsis(crumbButton(this)), m_spinner(new WelcomeSpinner(12, this))
{
    setObjectName(QStringLiteral("files-breadcrumb"));
    m_root->setObjectName(QStringLiteral("files-crumb-root"));
    m_ellipsisChevron->setObjectName(QStringLiteral("files-crumb-chevron"));
    m_ellipsis->setObjectName(QStringLiteral("files-crumb-ellipsis"));
    m_ellipsis->setText(QStringLiteral("\u2026"));
    // Both stay hidden until fit() finds crumbs it had to leave out.
    m_ellipsisChevron->hide();
    m_ellipsis->hide();
    m_spinner->setObjectName(QStringLiteral("files-loading-indicator"));
    m_spinner->hide();
    m_row->setContentsMargins(16, 10, 16, 10);
    m_row->setSpacing(4);
    m_row->addWidget(m_root);
    m_row->addWidget(m_ellipsisChevron);
    m_row->addWidget(m_ellipsis);
    m_row->addStretch(1);
    m_row->addWidget(m_spinner);
    // The root leads to ".", the path for which pathSegments gives no crumbs.
    connect(m_root, &QToolButton::clicked, this, [this] { Q_EMIT navigate(QStringLiteral(".")); });
    // The target is read when the button is clicked, because fit() rewrites crumbPath to the
    // deepest hidden crumb whenever the row is refitted.
    connect(m_ellipsis, &QToolButton::clicked, this,
            [this] { Q_EMIT navigate(m_ellipsis->property("crumbPath").toString()); });
}

void FilesBreadcrumb::present(const QString& currentPath, bool loading, AppLanguage language, const AppTheme& theme)
{
    const bool atRoot = currentPath == QLatin1StringView(".");
    m_root->setText(FilesTexts::root(language));
    // The root is a plain label while the root is listed, and an accent-coloured link when a
    // deeper folder is listed.
    const QColor rootColour = atRoot ? theme.textSecondary.qColor() : theme.accent.qColor();
    IconRegistry::apply(m_root, QStringLiteral("house"), rootColour, QFontMetrics(ComposerStyle::callout()).height() - 2);
    colour(m_root, rootColour);

    // Widgets are rebuilt only for a new path, so repeated calls for loading, language or theme
    // changes keep the same buttons.
    if (currentPath != m_shownPath) {
        for (QWidget* widget : std::as_const(m_trail)) {
            m_row->removeWidget(widget);
            widget->hide();
            // deleteLater is used because this can run from inside a crumb's own clicked signal,
            // through navigate() and the owner's redraw.
            widget->deleteLater();
        }
        m_trail.clear();
        m_crumbs.clear();
        // New pairs go after the "…" crumb and before the stretch, so folder crumbs always follow
        // the root and the ellipsis.
        int index = m_row->indexOf(m_ellipsis) + 1;
        for (const FilesListing::Crumb& crumb : FilesListing::pathSegments(currentPath)) {
            auto* chevron = new QLabel(this);
            chevron->setObjectName(QStringLiteral("files-crumb-chevron"));
            auto* button = crumbButton(this);
            button->setObjectName(QStringLiteral("files-crumb-") + crumb.path);
            button->setText(crumb.name);
            button->setToolTip(crumb.path);
            button->setProperty("crumbName", crumb.name);
            button->setProperty("crumbPath", crumb.path);
            // Each button captures its own path by value, so "src/app" gives buttons that lead to
            // "src" and to "src/app".
            connect(button, &QToolButton::clicked, this, [this, path = crumb.path] { Q_EMIT navigate(path); });
            m_row->insertWidget(index++, chevron);
            m_row->insertWidget(index++, button);
            m_trail << chevron << button;
            m_crumbs << button;
        }
        m_shownPath = currentPath;
    }
    // Here m_shownPath equals currentPath, so these segments line up one for one with m_crumbs.
    const QList<FilesListing::Crumb> segments = FilesListing::pathSegments(currentPath);
    for (int index = 0; index < m_crumbs.size(); ++index) {
        // For "src/app" only the "src/app" crumb counts as current. For "src/" the trailing slash
        // is trimmed, so the "src" crumb counts.
        const bool current = FilesListing::isCurrentCrumb(segments[index], currentPath);
        colour(m_crumbs[index], current ? theme.text.qColor() : theme.accent.qColor());
        m_crumbs[index]->setProperty("current", current);
    }
    // The buttons in m_trail fail the QLabel cast below, so only chevrons, including the ellipsis
    // chevron, get the arrow icon.
    const QList<QWidget*> chevrons = QList<QWidget*>(m_trail) << m_ellipsisChevron;
    for (QWidget* widget : chevrons) {
        if (auto* chevron = qobject_cast<QLabel*>(widget))
            IconRegistry::apply(chevron, QStringLiteral("chevron.right"), ComposerStyle::tertiary(theme),
                                QFontMetrics(ComposerStyle::systemFont(10)).height());
    }
    colour(m_ellipsis, theme.accent.qColor());
    m_spinner->setColor(ComposerStyle::secondary(theme));
    // The spinner's visibility is set before fit(), which subtracts the spinner's width only while
    // it is shown.
    m_spinner->setVisible(loading);
    fit();
}

// Enough for the root crumb: deeper crumbs make room for themselves by leaving out middle ones.
QSize FilesBreadcrumb::minimumSizeHint() const
{
    const QMargins margins = m_row->contentsMargins();
    return {margins.left() + m_root->sizeHint().width() + margins.right(), QWidget::minimumSizeHint().height()};
}

void FilesBreadcrumb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A change of height alone leaves the crumbs as they are.
    if (event->size().width() != event->oldSize().width())
        fit();
}

// Shows the crumbs from the last one back while they fit whole after the root (and the "…" crumb
// when some are left out); the last crumb is always shown, cut in the middle if it must be.
void FilesBreadcrumb::fit()
{
    const int spacing = m_row->spacing();
    const QMargins margins = m_row->contentsMargins();
    // This is the width left after the root crumb, which is never hidden.
    int room = width() - margins.left() - margins.right() - m_root->sizeHint().width();
    if (m_spinner->isVisibleTo(this))
        room -= spacing + m_spinner->sizeHint().width();
    // Each crumb costs its own chevron plus the layout spacing on both sides of it.
    const int chevronWidth = spacing + m_ellipsisChevron->sizeHint().width() + spacing;
    QList<int> widths;
    int total = 0;
    for (QToolButton* crumb : std::as_const(m_crumbs)) {
        // The full names are restored first, because an earlier fit may have shortened the last
        // crumb.
        crumb->setText(crumb->property("crumbName").toString());
        widths << chevronWidth + crumb->sizeHint().width();
        total += widths.last();
    }
    int first = 0; // the first crumb shown
    // Example: room 200, with the ellipsis and its chevron costing 40, leaves 160. With crumb
    // widths 80, 90 and 100, the last crumb is kept (100), and 100+90 > 160 stops the loop, so
    // first is 2.
    if (total > room) {
        room -= chevronWidth + m_ellipsis->sizeHint().width();
        first = int(m_crumbs.size()) - 1;
        int used = widths.value(first);
        // The loop walks back only while the next crumb fits whole. The last crumb is kept even
        // when it alone is too wide.
        while (first > 0 && used + widths[first - 1] <= room)
            used += widths[--first];
    }
    for (int index = 0; index < m_crumbs.size(); ++index) {
        m_crumbs[index]->setVisible(index >= first);
        // This is the chevron in front of crumb index.
        m_trail[2 * index]->setVisible(index >= first);
    }
    const bool leftOut = first > 0;
    m_ellipsisChevron->setVisible(leftOut);
    m_ellipsis->setVisible(leftOut);
    if (leftOut) {
        // The "…" leads to the deepest hidden folder, the one just before the first crumb shown.
        const QString hidden = m_crumbs[first - 1]->property("crumbPath").toString();
        m_ellipsis->setProperty("crumbPath", hidden);
        m_ellipsis->setToolTip(hidden);
    }
    // This happens only when the last crumb alone exceeds the room. If everything fitted,
    // widths.last() is at most total, which is at most room.
    if (!m_crumbs.isEmpty() && widths.last() > room) {
        QToolButton* last = m_crumbs.last();
        // The text gets the room minus its chevron and minus the button's width that isn't text
        // (icon and padding). A negative result is clamped to 0.
        const int textRoom = room - chevronWidth - (last->sizeHint().width() - last->fontMetrics().horizontalAdvance(last->text()));
        last->setText(last->fontMetrics().elidedText(last->text(), Qt::ElideMiddle, std::max(0, textRoom)));
    }
}

bool FilesBreadcrumb::isLoadingShown() const
{
    // isVisibleTo(this) reports whether present() turned the spinner on, even while the breadcrumb
    // itself is hidden.
    return m_spinner->isVisibleTo(this);
}
