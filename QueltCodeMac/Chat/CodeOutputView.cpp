/*
 * Shows a tool's output as a CappedTextBox plus a BareButton switch. setContent stores the text
 * and, on its first call only, decides the open state. setExpanded records a choice from the user
 * or the holder. refresh rebuilds the box and the switch from the text, the open state, the theme
 * and the language, and every refresh emits heightChanged so the holder can relayout.
 */
#include "CodeOutputView.h"

#include "BareButton.h"
#include "CappedTextBox.h"
#include "ChatStyle.h"
#include "Support/TextPreview.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CodeOutputView::CodeOutputView(UiContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_box(new CappedTextBox(this)), m_switch(new BareButton(this))
{
    setObjectName(QStringLiteral("code-output"));
    m_box->setObjectName(QStringLiteral("code-output-text"));
    m_switch->setObjectName(QStringLiteral("code-output-expand-switch"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_box);
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(m_switch);
    switchRow->addStretch(1);
    column->addLayout(switchRow);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_switch, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    connect(&context, &UiContext::themeChanged, this, &CodeOutputView::refresh);
    connect(&context, &UiContext::languageChanged, this, &CodeOutputView::refresh);
    refresh();
}

void CodeOutputView::setContent(const QString& text, bool isStreaming)
{
    // Until the state is decided, even identical content goes through, so the first call always
    // sets m_expanded.
    if (m_decided && text == m_text && isStreaming == m_isStreaming)
        return;
    m_text = text;
    m_isStreaming = isStreaming;
    if (!m_decided) {
        m_decided = true;
        // A 12-line output is cut at 5 lines and starts closed; a 3-line output, or any output
        // that is streaming, starts open.
        m_expanded = !TextPreview::make(text, 5, 500).truncated || isStreaming;
    }
    refresh();
}

void CodeOutputView::setExpanded(bool expanded)
{
    // This marks the state decided even when it is unchanged, so an open state restored before the
    // first content is not overwritten by setContent.
    m_decided = true;
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    refresh();
    Q_EMIT expandedChanged(expanded);
}

void CodeOutputView::refresh()
{
    const AppTheme& theme = m_context.theme();
    const TextPreview preview = TextPreview::make(m_text, 5, 500);
    // While streaming, the full text shows regardless of m_expanded.
    const bool open = m_expanded || m_isStreaming;
    m_box->setTextFont(ChatStyle::monospacedCallout());
    m_box->setTextColor(theme.textSecondary.qColor());
    m_box->setCap(open ? 220 : 140);
    m_box->setText(open ? m_text : preview.text);
    m_switch->setVisible(preview.truncated && !m_isStreaming);
    m_switch->setFont(ChatStyle::caption());
    // The label follows m_expanded, not streaming; the switch is hidden while streaming anyway.
    m_switch->setText(m_expanded ? ChatStyle::showLess(m_context.language()) : ChatStyle::showMore(m_context.language()));
    m_switch->setTextColor(theme.textSecondary.qColor());
    updateGeometry();
    Q_EMIT heightChanged();
}

int CodeOutputView::heightForWidth(int width) const
{
    int height = m_box->heightForWidth(width);
    // isVisibleTo gives the right height before the view itself is shown; the 8 is the column's
    // spacing.
    if (m_switch->isVisibleTo(this))
        height += 8 + m_switch->sizeHint().height();
    return height;
}

QSize CodeOutputView::sizeHint() const
{
    // A width of 400 is used until the first layout gives the widget a real one.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}
