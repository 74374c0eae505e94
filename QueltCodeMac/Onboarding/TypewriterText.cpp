/*
 * Reveals a wrapped text one grapheme cluster at a time. setText records where each cluster ends,
 * shows the first one and starts the timer, and each timeout runs advance to show one more until
 * all show and the timer stops. Painting draws only the visible prefix, while the size hints
 * measure the whole text, so the layout keeps its final height from the first frame.
 */
#include "TypewriterText.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

TypewriterText::TypewriterText(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(characterInterval);
    connect(&m_timer, &QTimer::timeout, this, &TypewriterText::advance);
}

void TypewriterText::setText(const QString& text)
{
    m_text = text;
    m_ends.clear();
    // Grapheme boundaries keep a combined character, such as a letter with an accent, from showing
    // half drawn. For "ab" the loop stores the ends 1 and 2 and stops once no further boundary is
    // found.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_text);
    while (graphemes.toNextBoundary() > 0)
        m_ends.append(int(graphemes.position()));
    // The first character shows at once, the next after one interval.
    m_visible = m_ends.isEmpty() ? 0 : 1;
    if (m_visible < m_ends.size())
        m_timer.start();
    else
        m_timer.stop();
    updateGeometry();
    update();
}

void TypewriterText::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QString TypewriterText::visibleText() const
{
    // m_ends holds exclusive end offsets, so with two clusters of "abc" visible this returns
    // m_text.left(m_ends[1]), that is "ab".
    return m_visible == 0 ? QString() : m_text.left(m_ends[m_visible - 1]);
}

void TypewriterText::advance()
{
    if (m_visible < m_ends.size())
        ++m_visible;
    if (m_visible >= m_ends.size())
        m_timer.stop();
    update();
}

int TypewriterText::heightForWidth(int width) const
{
    // Measured with the full text in a very tall box, so the height does not change while typing;
    // a width below 1 is treated as 1.
    return fontMetrics().boundingRect(QRect(0, 0, qMax(width, 1), 100000), textFlags, m_text).height();
}

QSize TypewriterText::sizeHint() const
{
    // Prefers the whole text on one line, but no wider than 520 pixels, with the height the text
    // wraps to at that width.
    const int width = qMin(fontMetrics().horizontalAdvance(m_text), 520);
    return QSize(width, heightForWidth(width));
}

QSize TypewriterText::minimumSizeHint() const
{
    return QSize(80, fontMetrics().height());
}

void TypewriterText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), textFlags, visibleText());
}
