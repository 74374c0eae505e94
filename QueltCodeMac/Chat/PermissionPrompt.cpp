/*
 * Builds the permission card and routes each decision to m_onReply. The constructor creates the
 * card's widgets, lays them out, wires the three buttons and a PromptKeyMonitor to that callback,
 * then fills texts and colours; retranslate() and restyle() run again on each UiContext language
 * or theme change. Labels come from a static per-language table, the icon and its colour from the
 * exact permission string. paintEvent dims the prompt's whole area behind the card. maker()
 * captures the UiContext by reference, so that context must outlive every prompt it makes.
 */
#include "PermissionPrompt.h"

#include "Icons/IconRegistry.h"
#include "PromptKeyMonitor.h"
#include "Support/L10n.h"
#include "Support/PlainToolTip.h"
#include "Theme/ThemeContrast.h"
#include "Theme/UiContext.h"
#include "ToolCallStyle.h"
#include "WholeTextButton.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// One language's fixed strings for the card.
struct Texts {
    QString heading;
    QString deny;
    QString once;
    QString always;
    QString patterns;
};

// Each table is built once; any language other than ru gets the English one.
const Texts& texts(AppLanguage language)
{
    static const Texts english{QStringLiteral("Allow QueltCode to:"), QStringLiteral("Deny"), QStringLiteral("Once"),
                               QStringLiteral("Always Allow"), QStringLiteral("Patterns:")};
    static const Texts russian{QStringLiteral("Разрешить QueltCode:"), QStringLiteral("Запретить"),
                               QStringLiteral("Один раз"), QStringLiteral("Всегда разрешать"),
                               QStringLiteral("Шаблоны:")};
    return language == AppLanguage::ru ? russian : english;
}

// Pairs with iconName(): "bash" is orange, "write" and "edit" are blue, and every other
// permission, "read" included, takes the palette's placeholder text colour.
QColor iconColor(const QString& permission, const QPalette& palette)
{
    if (permission == u"bash")
        return ToolCallStyle::systemOrange();
    if (permission == u"write" || permission == u"edit")
        return ToolCallStyle::systemBlue();
    return palette.color(QPalette::PlaceholderText);
}

// Also the card's fallback when measuring the detail before layout: 360 minus the 24 px content
// margin on each side gives 312.
constexpr int cardWidth = 360;
// The detail grows with its text up to this many lines, then scrolls.
constexpr int detailCapLines = 10;

// The card: at least its width, wider when its buttons need it.
class Card : public QWidget {
public:
    using QWidget::QWidget;
    // Example: buttons needing 400 px give a 400 px hint; needing 300 px, the card stays 360.
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo({cardWidth, 0}); }
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint().expandedTo({cardWidth, 0}); }
};

// The command or path asked about, read-only: wrapped anywhere a line must break (a command or a
// path may have no spaces), as tall as its wrapped lines up to the cap, scrolling beyond it.
class DetailBox : public QTextEdit {
public:
    explicit DetailBox(QWidget* parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setAcceptRichText(false);
        setLineWrapMode(QTextEdit::WidgetWidth);
        // Breaks at spaces where it can and otherwise mid-token, so a long spaceless path still
        // fits the width.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Needed together with hasHeightForWidth() so the layout asks heightForWidth() for the
        // card's width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Example: line spacing 15 and document margin 4 give a cap of 10*15+8 = 158; a three-line
        // text returns its own height, a twenty-line one returns 158 and scrolls.
        const int cap = detailCapLines * QFontMetrics(font()).lineSpacing() + 2 * int(document()->documentMargin());
        // Measured on a clone so the shown document's text width is left untouched.
        std::unique_ptr<QTextDocument> measure(document()->clone());
        // Clamped to 1 so a very narrow width never passes zero or less.
        measure->setTextWidth(std::max(1, width - 2 * frameWidth()));
        return std::min(int(std::ceil(measure->size().height())), cap) + 2 * frameWidth();
    }
    // Before the box has been laid out its width is 0, so it is measured at the expected 312 px.
    QSize sizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : cardWidth - 48)}; }
    // Lets the layout shrink it down to one scrolling line.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).lineSpacing()}; }
};

} // namespace

PermissionPrompt::PermissionPrompt(OCPermissionRequest request, OnReply onReply, UiContext& context, QWidget* parent)
    : QWidget(parent), m_request(std::move(request)), m_onReply(std::move(onReply)), m_context(context),
      m_card(new Card(this)), m_icon(new QLabel(m_card)), m_heading(new QLabel(m_card)), m_title(new QLabel(m_card)),
      m_detail(new DetailBox(m_card)), m_deny(new WholeTextButton(m_card)), m_once(new WholeTextButton(m_card)),
      m_always(new WholeTextButton(m_card)), m_monitor(nullptr)
{
    setObjectName(QStringLiteral("permission-prompt"));
    m_card->setObjectName(QStringLiteral("permission-prompt-card"));
    // Fixed horizontally so the card keeps its hinted width while the outer stretches centre it.
    m_card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Makes the plain QWidget paint the stylesheet background and rounded corners set in
    // restyle().
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto* shadow = new QGraphicsDropShadowEffect(m_card);
    // Alpha 51 of 255, about 20% black, offset 8 px downward.
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 8);
    m_card->setGraphicsEffect(shadow);

    m_icon->setObjectName(QStringLiteral("permission-prompt-icon"));
    m_heading->setObjectName(QStringLiteral("permission-prompt-heading"));
    m_title->setObjectName(QStringLiteral("permission-prompt-title"));
    m_detail->setObjectName(QStringLiteral("permission-prompt-detail"));
    m_deny->setObjectName(QStringLiteral("permission-deny-button"));
    m_once->setObjectName(QStringLiteral("permission-once-button"));
    m_always->setObjectName(QStringLiteral("permission-always-button"));
    for (QLabel* label : {m_icon, m_heading, m_title})
        label->setAlignment(Qt::AlignHCenter);
    m_heading->setFont(ToolCallStyle::headline());
    m_title->setFont(ToolCallStyle::body(QFont::Medium));
    // Plain text, so a title holding markup characters is shown as written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);

    m_detail->setFont(ToolCallStyle::monospacedCallout());
    // Set only here; retranslate() changes the detail's tooltip, never its text.
    m_detail->setPlainText(m_request.displayDetail());

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(m_title);
    titles->addWidget(m_detail);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    for (QPushButton* button : {m_deny, m_once, m_always}) {
        // No button becomes a default that Return would press; Return goes through handleKey()
        // instead.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // The buttons only report the choice; the prompt stays until whatever placed it removes it.
    connect(m_deny, &QPushButton::clicked, this, [this] { m_onReply(OCPermissionReply::reject); });
    connect(m_once, &QPushButton::clicked, this, [this] { m_onReply(OCPermissionReply::once); });
    connect(m_always, &QPushButton::clicked, this, [this] { m_onReply(OCPermissionReply::always); });

    auto* content = new QVBoxLayout(m_card);
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(16);
    content->addWidget(m_icon);
    content->addWidget(m_heading);
    content->addLayout(titles);
    content->addLayout(buttons);

    // Centred by stretches, not by alignment, so the card's wrapped lines are measured at its own width.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 24);
    outer->addStretch(1);
    outer->addWidget(m_card);
    outer->addStretch(1);

    // Parented to this prompt, so it goes away with it; its handler forwards each offered press to
    // handleKey().
    m_monitor = new PromptKeyMonitor(this, [this](const QKeyEvent& event) { return handleKey(event); });

    connect(&m_context, &UiContext::languageChanged, this, &PermissionPrompt::retranslate);
    connect(&m_context, &UiContext::themeChanged, this, &PermissionPrompt::restyle);
    // Run once here so labels, tooltip, icon and colours are filled before the first show.
    retranslate();
    restyle();
}

PermissionPrompt::Maker PermissionPrompt::maker(UiContext& context)
{
    // The request is copied into the new prompt; only the context is held by reference.
    return [&context](const OCPermissionRequest& request, OnReply onReply, QWidget* parent) -> QWidget* {
        return new PermissionPrompt(request, std::move(onReply), context, parent);
    };
}

QString PermissionPrompt::iconName(const QString& permission)
{
    if (permission == u"bash")
        return QStringLiteral("terminal");
    if (permission == u"write")
        return QStringLiteral("doc.badge.plus");
    if (permission == u"edit")
        return QStringLiteral("pencil");
    if (permission == u"read")
        return QStringLiteral("doc.text");
    // Unmatched permissions, compared exactly and case-sensitively, fall back to "lock.shield".
    return QStringLiteral("lock.shield");
}

bool PermissionPrompt::handleKey(const QKeyEvent& event)
{
    // Modifiers are not examined: Ctrl+Escape and Ctrl+Return are the buttons' shortcuts.
    switch (event.key()) {
    // Escape maps to reject and both Return and keypad Enter to always; any other key returns
    // false so the monitor lets it pass on.
    case Qt::Key_Escape:
        m_onReply(OCPermissionReply::reject);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_onReply(OCPermissionReply::always);
        return true;
    default:
        return false;
    }
}

void PermissionPrompt::retranslate()
{
    const AppLanguage language = m_context.language();
    const Texts& text = texts(language);
    m_heading->setText(text.heading);
    m_title->setText(L10n::permissionTitle(language, m_request.permission));
    m_deny->setText(text.deny);
    m_once->setText(text.once);
    m_always->setText(text.always);
    // Example: detail "ls" with patterns {"ls*", "ls -la"} becomes "ls", a blank line,
    // "Patterns:", then one pattern per line.
    QString tip = m_request.displayDetail();
    if (!m_request.patterns.empty())
        tip += QStringLiteral("\n\n") + text.patterns + u'\n'
            + QStringList(m_request.patterns.begin(), m_request.patterns.end()).join(u'\n');
    // Trimming drops the leading newlines left when the detail is empty, so the tip then starts at
    // "Patterns:".
    m_detail->setToolTip(plainToolTip(tip.trimmed()));
    // Also set on the viewport, which covers the text area under the mouse.
    m_detail->viewport()->setToolTip(plainToolTip(tip.trimmed()));
}

void PermissionPrompt::restyle()
{
    const AppTheme& theme = m_context.theme();
    const QPalette palette = this->palette();
    // The icon is drawn 28 px in the colour chosen by iconColor().
    IconRegistry::apply(m_icon, iconName(m_request.permission), iconColor(m_request.permission, palette), 28);
    // HexArgb keeps the alpha channel in the stylesheet colours.
    const QString hex = theme.backgroundPanel.qColor().name(QColor::HexArgb);
    // Scoped to the card: %1 panel background, %2 label text, %3 the detail's secondary text, %4
    // the accent fill of Always Allow and %5 a text colour readable on that accent.
    m_card->setStyleSheet(QStringLiteral("#permission-prompt-card { background: %1; border-radius: 16px; }"
                                         "QLabel { color: %2; background: transparent; }"
                                         "QTextEdit { color: %3; background: transparent; }"
                                         "#permission-always-button { background: %4; color: %5; border-radius: 6px;"
                                         " padding: 4px 12px; }")
                              .arg(hex, theme.text.qColor().name(QColor::HexArgb),
                                   theme.textSecondary.qColor().name(QColor::HexArgb),
                                   theme.accent.qColor().name(QColor::HexArgb),
                                   ThemeContrast::textOn(theme, theme.accent.qColor()).name(QColor::HexArgb)));
    update();
}

void PermissionPrompt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // About 30% black (alpha 77) over the whole prompt; the card and its shadow are drawn above
    // it.
    painter.fillRect(rect(), QColor(0, 0, 0, 77));
}
