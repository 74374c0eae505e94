/*
 * Draws the error banner: a warning icon, a word-wrapped label cut to two lines and a close button
 * on a tinted panel. setMessage keeps the full text and recomputes the shown text, and resizeEvent
 * recomputes it whenever the label's width changes. heightForWidth runs the same two-line cut at
 * the width the text will get, so the root view can size the banner before placing it. restyle
 * repaints the icons and the text colour whenever the theme changes.
 */
#include "RootViewErrorBanner.h"

#include "BannerBackground.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>

namespace {

const QColor systemRed(255, 59, 48);

} // namespace

RootViewErrorBanner::RootViewErrorBanner(UiContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("error-banner"));
    setAttribute(Qt::WA_StyledBackground, false);
    QFont callout = font();
    // One point smaller than the inherited font.
    callout.setPointSizeF(callout.pointSizeF() - 1);
    setFont(callout);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("error-banner-icon"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("error-banner-text"));
    m_text->setTextFormat(Qt::PlainText);
    // Up to two lines: the text is cut to two lines and wraps within them.
    m_text->setWordWrap(true);
    // Horizontally ignored: the label's wrapped text does not widen the banner; the row decides
    // the width.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("error-banner-close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QToolButton::clicked, this, &RootViewErrorBanner::closeRequested);

    restyle();
    connect(&m_context, &UiContext::themeChanged, this, &RootViewErrorBanner::restyle);
}

void RootViewErrorBanner::setMessage(const QString& message)
{
    m_message = message;
    // The tooltip always holds the whole message, even when the label shows a cut version.
    m_text->setToolTip(message);
    relayoutText();
}

QString RootViewErrorBanner::shownText() const
{
    return m_text->text();
}

QString RootViewErrorBanner::twoLines(const QString& text, const QFont& font, int width)
{
    // Without a usable width nothing can be measured, so the text is returned unchanged.
    if (width <= 0)
        return text;
    QString laidOut = text;
    // QTextLayout breaks lines at QChar::LineSeparator, so hard newlines still start a new line
    // inside the single layout.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid())
        first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (second.isValid())
        second.setLineWidth(width);
    // More than two lines only if a third line can still be made.
    const bool more = second.isValid() && layout.createLine().isValid();
    layout.endLayout();
    if (!more)
        return text;
    // The first line up to where the second begins; the rest, with its breaks turned into spaces,
    // is elided to one line of `width`.
    const QString head = laidOut.left(second.textStart()).trimmed();
    QString tail = laidOut.mid(second.textStart());
    tail.replace(QChar::LineSeparator, QLatin1Char(' '));
    return head + QLatin1Char('\n') + QFontMetrics(font).elidedText(tail, Qt::ElideRight, width);
}

int RootViewErrorBanner::textWidthFor(int width) const
{
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    // The row's margins, the icon, the close button and the two gaps come off the banner's width;
    // at 752 px, with an icon hint of 16 and a close hint of 20, the text gets 752 - 32 - 16 - 20
    // - 16 = 668 px. At least 1.
    return qMax(1, width - margins.left() - margins.right() - m_icon->sizeHint().width()
                       - m_close->sizeHint().width() - 2 * spacing);
}

int RootViewErrorBanner::heightForWidth(int width) const
{
    const int textWidth = textWidthFor(width);
    const QString shown = twoLines(m_message, m_text->font(), textWidth);
    const int textHeight =
        QFontMetrics(m_text->font()).boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, shown).height();
    const QMargins margins = layout()->contentsMargins();
    // The row is as tall as the tallest of its three parts, so a one-line message still fits the
    // icons.
    const int row = std::max({textHeight, m_icon->sizeHint().height(), m_close->sizeHint().height()});
    return margins.top() + row + margins.bottom();
}

void RootViewErrorBanner::relayoutText()
{
    // Uses the label's current width, which is only correct after layout; resizeEvent calls this
    // again.
    m_text->setText(twoLines(m_message, m_text->font(), m_text->width()));
}

void RootViewErrorBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayoutText();
}

void RootViewErrorBanner::paintEvent(QPaintEvent*)
{
    paintBannerBackground(*this, m_context.theme().backgroundPanel.qColor(), systemRed);
}

void RootViewErrorBanner::restyle()
{
    const QColor text = m_context.theme().text.qColor();
    IconRegistry::apply(m_icon, QStringLiteral("exclamationmark.triangle"), text, 16);
    IconRegistry::apply(m_close, QStringLiteral("xmark"), text, 14);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    update();
}
