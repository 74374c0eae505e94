#include "CappedTextBox.h"

#include <QEvent>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace {

// A wrapped label lays its whole text out to answer a height for a width, and the scroll area and
// the layouts around it ask many times, for a few widths (with and without the scroll bar): answer
// from the last measures until the text or font changes.
class MeasuredLabel : public QLabel {
public:
    void forget() { m_measures.fill({-1, 0}); }

    int heightForWidth(int width) const override
    {
        for (const auto& [measuredWidth, height] : m_measures)
            if (measuredWidth == width)
                return height;
        std::rotate(m_measures.rbegin(), m_measures.rbegin() + 1, m_measures.rend());
        m_measures.front() = {width, QLabel::heightForWidth(width)};
        return m_measures.front().second;
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            forget();
        QLabel::changeEvent(event);
    }

private:
    mutable std::array<std::pair<int, int>, 4> m_measures{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
};

} // namespace

CappedTextBox::CappedTextBox(QWidget* parent) : QScrollArea(parent), m_label(new MeasuredLabel)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setCursor(Qt::IBeamCursor);
    setWidget(m_label);
    // After setWidget, which makes the content fill itself with the window colour: the text sits on
    // whatever card holds the box.
    m_label->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CappedTextBox::setText(const QString& text)
{
    if (text == m_label->text())
        return;
    const int start = m_label->selectionStart();
    const int length = int(m_label->selectedText().size());
    m_label->setText(text);
    static_cast<MeasuredLabel*>(m_label)->forget();
    if (start >= 0 && length > 0 && start + length <= text.size())
        m_label->setSelection(start, length);
    updateHeight();
}

QString CappedTextBox::text() const { return m_label->text(); }

void CappedTextBox::setCap(int height)
{
    if (m_cap == height)
        return;
    m_cap = height;
    updateHeight();
}

void CappedTextBox::setTextFont(const QFont& font)
{
    m_label->setFont(font);
    updateHeight();
}

void CappedTextBox::setTextColor(const QColor& color)
{
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    m_label->setPalette(palette);
}

int CappedTextBox::heightForWidth(int width) const
{
    const int content = m_label->text().isEmpty() ? 0 : m_label->heightForWidth(std::max(1, width));
    return std::min(content, m_cap);
}

QSize CappedTextBox::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

QSize CappedTextBox::minimumSizeHint() const { return {0, 0}; }

void CappedTextBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateHeight();
}

void CappedTextBox::updateHeight()
{
    const int height = heightForWidth(width() > 0 ? width() : 400);
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
    updateGeometry();
}
