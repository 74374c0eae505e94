/*
 * Shows one reasoning part as a rounded card: a header row with title, character count and
 * chevron, then a divider, a capped text box and a show more or less switch. setPart stores the
 * part and decides once whether it opens expanded, from the per-part memory when there is one;
 * toggle flips that state and writes it back. refresh lays out the box, switch and chevron from
 * the text, streaming and expanded states and emits heightChanged. heightForWidth adds up the same
 * heights and margins the layout uses, so the two must change together.
 */
#include "ReasoningCard.h"

#include "BareButton.h"
#include "CappedTextBox.h"
#include "ChatStyle.h"
#include "PartViewMemory.h"
#include "RoundedPanel.h"
#include "Icons/IconRegistry.h"
#include "Models/DisplayText.h"
#include "Support/TextPreview.h"
#include "Theme/UiContext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Fixed height of the header button, counted again in heightForWidth.
constexpr int headerHeight = 36;
}

// The header labels get no parent here; the header's layout takes them in.
ReasoningCard::ReasoningCard(UiContext& context, PartViewMemory* memory, QWidget* parent)
    : QWidget(parent), m_context(context), m_memory(memory), m_header(new BareButton(this)), m_icon(new QLabel),
      m_title(new QLabel), m_count(new QLabel), m_chevron(new QLabel), m_divider(new QFrame(this)),
      m_box(new CappedTextBox(this)), m_switch(new BareButton(this))
{
    setObjectName(QStringLiteral("reasoning-card"));
    m_header->setObjectName(QStringLiteral("reasoning-header"));
    m_header->setFixedHeight(headerHeight);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(8);
    for (QLabel* label : {m_icon, m_title, m_count, m_chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_count->setObjectName(QStringLiteral("reasoning-count"));
    m_chevron->setObjectName(QStringLiteral("reasoning-chevron"));
    headerRow->addWidget(m_icon);
    headerRow->addWidget(m_title);
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    headerRow->addWidget(m_chevron);

    m_divider->setFrameShape(QFrame::NoFrame);
    m_divider->setAutoFillBackground(true);
    m_divider->setFixedHeight(1);
    m_box->setObjectName(QStringLiteral("reasoning-text"));
    m_switch->setObjectName(QStringLiteral("reasoning-expand-switch"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(12, 0, 12, 0);
    dividerRow->addWidget(m_divider);
    column->addLayout(dividerRow);
    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(12, 12, 12, 12);
    boxRow->addWidget(m_box);
    column->addLayout(boxRow);
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(12, 0, 12, 12);
    switchRow->addWidget(m_switch);
    switchRow->addStretch(1);
    column->addLayout(switchRow);

    // Fixed vertically with height for width, so the card's height comes from heightForWidth
    // alone.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(m_header, &QPushButton::clicked, this, &ReasoningCard::toggle);
    connect(m_switch, &QPushButton::clicked, this, &ReasoningCard::toggle);
    // restyle comes first, then refresh, which sets the chevron's colour.
    connect(&context, &UiContext::themeChanged, this, [this] {
        restyle();
        refresh();
    });
    connect(&context, &UiContext::languageChanged, this, [this] { retranslate(); });
    restyle();
}

void ReasoningCard::setPart(const OCMessagePart& part, bool isStreaming)
{
    const QString text = part.text.value_or(QString());
    // The same part, text and streaming state bring no refresh, and so no heightChanged.
    if (m_decided && part.id == m_partId && text == m_text && isStreaming == m_isStreaming)
        return;
    m_partId = part.id;
    m_text = text;
    m_isStreaming = isStreaming;
    // The expanded state is decided only once, on the first part; later calls, even with another
    // id, keep it.
    if (!m_decided) {
        m_decided = true;
        const auto remembered = m_memory ? m_memory->expanded(part.id) : std::nullopt;
        // A remembered state wins; otherwise the card opens when the text fits its preview or is
        // still streaming, so a long streaming text starts open. The choice is stored, so another
        // card for the same part starts the same way.
        m_expanded = remembered.value_or(!TextPreview::make(m_text, 5, 500).truncated || isStreaming);
        if (m_memory)
            m_memory->setExpanded(part.id, m_expanded);
    }
    refresh();
}

void ReasoningCard::toggle()
{
    m_expanded = !m_expanded;
    if (m_memory)
        m_memory->setExpanded(m_partId, m_expanded);
    refresh();
}

void ReasoningCard::refresh()
{
    const TextPreview preview = TextPreview::make(m_text, 5, 500);
    // While streaming, the full text shows with the larger cap whatever m_expanded says, and the
    // switch stays hidden.
    const bool open = m_isStreaming || m_expanded;
    const bool hasText = !m_text.isEmpty();
    m_divider->setVisible(hasText);
    m_box->setVisible(hasText);
    m_box->setCap(open ? 220 : 160);
    m_box->setText(open ? m_text : preview.text);
    // The switch appears only when the preview cut the text.
    m_switch->setVisible(hasText && preview.truncated && !m_isStreaming);
    const QColor tertiary = m_context.theme().textTertiary.qColor();
    IconRegistry::apply(m_chevron, m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                        tertiary, 14);
    // retranslate updates the count and the switch's text for the new state.
    retranslate();
    updateGeometry();
    Q_EMIT heightChanged();
}

void ReasoningCard::retranslate()
{
    const AppLanguage language = m_context.language();
    m_title->setText(ChatStyle::reasoningTitle(language));
    m_count->setText(QStringLiteral("%1 %2").arg(displayText::characterCount(m_text)).arg(ChatStyle::charactersUnit(language)));
    m_switch->setText(m_expanded ? ChatStyle::showLess(language) : ChatStyle::showMore(language));
}

void ReasoningCard::restyle()
{
    const AppTheme& theme = m_context.theme();
    IconRegistry::apply(m_icon, QStringLiteral("brain.head.profile"), theme.accent.withOpacity(0.8).qColor(), 14);
    m_title->setFont(ChatStyle::subheadline(true));
    m_count->setFont(ChatStyle::caption());
    m_switch->setFont(ChatStyle::caption());
    auto color = [](QWidget* widget, const QColor& c) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, c);
        palette.setColor(QPalette::ButtonText, c);
        widget->setPalette(palette);
    };
    color(m_title, theme.textSecondary.qColor());
    color(m_count, theme.textTertiary.qColor());
    m_switch->setTextColor(theme.textSecondary.qColor());
    QPalette divider = m_divider->palette();
    divider.setColor(QPalette::Window, theme.reasoningBorder.qColor());
    m_divider->setPalette(divider);
    m_box->setTextFont(ChatStyle::callout());
    m_box->setTextColor(theme.textSecondary.qColor());
    update();
}

int ReasoningCard::heightForWidth(int width) const
{
    int height = headerHeight;
    if (!m_text.isEmpty()) {
        // Mirrors the layout: 1 for the divider, 12 above and below the box, the box measured 24
        // narrower for its side margins, then the switch with its 12 bottom margin. Example: width
        // 400, box 100 high, no switch: 36 + 1 + 12 + 100 + 12 = 161.
        height += 1 + 12 + m_box->heightForWidth(width - 24) + 12;
        if (m_switch->isVisibleTo(this))
            height += m_switch->sizeHint().height() + 12;
    }
    return height;
}

QSize ReasoningCard::sizeHint() const
{
    // Before the first layout the width is 0, and 400 is used instead.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

void ReasoningCard::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = m_context.theme();
    QPainter painter(this);
    // Paints the rounded background and border; the children draw on top.
    paintRoundedPanel(painter, rect(), 10, theme.reasoningBg.qColor(), theme.reasoningBorder.qColor());
}
