/*
 * Builds the composer's middle row: a rounded badge with a folder icon and a middle-elided folder
 * name, a 1×16 divider, and the ChatSubTabPicker. The folder name follows the store's
 * workspacePath: the observe callback stores it in m_path through showFolder(), and retranslate()
 * rebuilds the label and tooltip from m_path, both then and on each language change. restyle()
 * runs at construction and on each theme change, setting the badge fill, the icon and name colour,
 * and the divider colour.
 */
#include "ProjectChip.h"

#include "ChatSubTabPicker.h"
#include "ComposerElidedLabel.h"
#include "ComposerStyle.h"
#include "ComposerTexts.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// The badge's rounded fill, drawn behind its icon and name.
class FolderBadge : public QWidget {
public:
    using QWidget::QWidget;
    // Written by ProjectChip::restyle(); paintEvent only reads it.
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Corners of 6 px radius, drawn on the float rect with antialiasing.
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

} // namespace

ProjectChip::ProjectChip(AppStore& store, UiContext& context, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_context(context)
    , m_badge(new FolderBadge(this))
    , m_icon(new QLabel(m_badge))
    , m_name(new ComposerElidedLabel(Qt::ElideMiddle, m_badge))
    , m_divider(new QWidget(this))
    , m_picker(new ChatSubTabPicker(store, context, this))
{
    setObjectName(QStringLiteral("chat-project-chip"));
    m_badge->setObjectName(QStringLiteral("chat-project-folder-badge"));
    m_name->setObjectName(QStringLiteral("chat-project-folder-name"));
    m_icon->setObjectName(QStringLiteral("chat-project-folder-icon"));
    m_name->setFont(ComposerStyle::caption());

    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(6, 3, 6, 3);
    badgeRow->setSpacing(5);
    badgeRow->addWidget(m_icon);
    // Stretch 1 gives the name the spare width, and it elides in the middle when the row is too
    // narrow.
    badgeRow->addWidget(m_name, 1);

    m_divider->setFixedSize(1, 16);
    // Without auto-fill the Window colour set in restyle() would not be painted on the divider.
    m_divider->setAutoFillBackground(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addWidget(m_divider, 0, Qt::AlignVCenter);
    row->addWidget(m_picker, 0, Qt::AlignVCenter);

    connect(&m_context, &UiContext::languageChanged, this, &ProjectChip::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &ProjectChip::restyle);
    restyle();
    m_store.observe(
        this, [](const AppFeature::State& s) { return s.workspacePath; },
        [this](const QString& path) { showFolder(path); });
}

QString ProjectChip::folderLabel() const
{
    // Returns whatever text the name label holds now.
    return m_name->text();
}

void ProjectChip::showFolder(const QString& workspacePath)
{
    // Kept so a later language change can rebuild the label from the same path.
    m_path = workspacePath;
    retranslate();
}

void ProjectChip::retranslate()
{
    const AppLanguage language = m_context.language();
    m_name->setText(ComposerTexts::folderLabel(language, m_path));
    m_badge->setToolTip(ComposerTexts::folderHelp(language, m_path));
}

void ProjectChip::restyle()
{
    const AppTheme& theme = m_context.theme();
    // The cast holds because m_badge is always constructed as a FolderBadge; the fill is the
    // element colour at 60% opacity.
    static_cast<FolderBadge*>(m_badge)->fill = theme.backgroundElement.withOpacity(0.6).qColor();
    const QColor ink = theme.textSecondary.qColor();
    // The icon is sized to the name font's height so it lines up with the text.
    IconRegistry::apply(m_icon, QStringLiteral("folder"), ink, QFontMetrics(m_name->font()).height());
    m_name->setColor(ink);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, theme.border.qColor());
    m_divider->setPalette(dividerPalette);
    // Repaints the badge, since changing its fill field alone does not schedule a paint.
    m_badge->update();
}
