/*
 * A clickable row in the file listing for one file or folder: a button carrying icon, name, size
 * and chevron labels that pass every mouse event through to it. The constructor builds the layout
 * once, and present fills it from a node, a language and a theme; present can run again to refresh
 * the row. setSelected toggles a rounded accent fill painted under the labels. A right click emits
 * menuRequested with the global position rather than opening a menu itself.
 */
#include "FileRow.h"

#include "FilesListing.h"

#include "Chat/ComposerStyle.h"
#include "Icons/IconRegistry.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

void colour(QLabel* label, const QColor& value)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, value);
    label->setPalette(palette);
}

} // namespace

FileRow::FileRow(const QString& path, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(new QLabel(this))
    , m_name(new QLabel(this))
    , m_size(new QLabel(this))
    , m_chevron(new QLabel(this))
{
    // The path in the object name gives each row its own name to be found by.
    setObjectName(QStringLiteral("file-row-") + path);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_icon->setObjectName(QStringLiteral("file-row-icon"));
    m_icon->setFixedWidth(18);
    m_icon->setAlignment(Qt::AlignCenter);
    m_name->setObjectName(QStringLiteral("file-row-name"));
    m_name->setFont(ComposerStyle::body());
    m_name->setWordWrap(true);
    m_name->setTextFormat(Qt::PlainText);
    m_size->setObjectName(QStringLiteral("file-row-size"));
    m_size->setFont(ComposerStyle::systemFont(10));
    m_chevron->setObjectName(QStringLiteral("file-row-chevron"));
    for (QWidget* part : std::initializer_list<QWidget*>{m_icon, m_name, m_size, m_chevron}) {
        // The labels let clicks through so the button itself receives presses, hover and the
        // context menu.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Inside a button a label would draw in ButtonText; these take the colours they are given.
        part->setForegroundRole(QPalette::WindowText);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(10);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    row->addWidget(m_size, 0, Qt::AlignVCenter);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
}

void FileRow::present(const OCFileNode& node, AppLanguage language, const AppTheme& theme)
{
    m_node = node;
    const bool directory = node.isDirectory();
    // The icon is two pixels shorter than a line of the body font, so it sits inside the first
    // line of the name.
    const int iconSize = QFontMetrics(ComposerStyle::body()).height() - 2;
    if (directory)
        IconRegistry::apply(m_icon, QStringLiteral("folder.fill"), theme.accent.qColor(), iconSize);
    else
        IconRegistry::apply(m_icon, FilesListing::iconForFile(node.name()), ComposerStyle::secondary(theme), iconSize);
    m_name->setText(node.name());
    colour(m_name, theme.text.qColor());
    // Folders never show a size even when one is set, and files without a size hide the label
    // entirely.
    const bool showsSize = !directory && node.size.has_value();
    m_size->setText(showsSize ? FilesListing::formattedSize(*node.size, language) : QString());
    m_size->setVisible(showsSize);
    colour(m_size, ComposerStyle::tertiary(theme));
    m_chevron->setVisible(directory);
    if (directory)
        IconRegistry::apply(m_chevron, QStringLiteral("chevron.right"), ComposerStyle::tertiary(theme),
                            QFontMetrics(ComposerStyle::systemFont(10)).height());
    // The selection fill is the accent at 18% opacity. It is worked out here so paintEvent needs
    // no theme.
    m_selectedFill = theme.accent.withOpacity(0.18).qColor();
    setAccessibleName(node.name());
    update();
}

void FileRow::setSelected(bool selected)
{
    // An unchanged state returns early, which avoids a needless repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QString FileRow::nameText() const
{
    return m_name->text();
}

QString FileRow::sizeText() const
{
    // Empty for folders and for files whose size is unknown, because the label is hidden in both
    // cases.
    return m_size->isVisibleTo(this) ? m_size->text() : QString();
}

QString FileRow::symbol() const
{
    // Reads the symbol name that IconRegistry::apply stored on the icon label.
    return m_icon->property(IconRegistry::symbolProperty).toString();
}

QSize FileRow::sizeHint() const
{
    // The button takes its size from its layout, so the wrapping name sets the row's height at a
    // given width.
    return layout()->sizeHint();
}

int FileRow::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

void FileRow::paintEvent(QPaintEvent*)
{
    // An unselected row paints nothing itself; only its labels and the parent background show.
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selectedFill);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

void FileRow::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT menuRequested(event->globalPos());
    // Accepting the event keeps it from reaching the parent widgets.
    event->accept();
}
