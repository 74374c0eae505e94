/*
 * Draws a demo prompt as a pressable rounded card with two wrapping labels inside an 18-pixel
 * inset. The card is sized by its width, so long texts make it taller. setTheme stores the fill
 * and stroke colors that paintEvent uses, and setTexts also sets the accessible name from the
 * title.
 */
#include "OnboardingDemoChip.h"

#include "OnboardingStyle.h"
#include "Theme/AppTheme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int inset = 18;
constexpr int chipMinimumHeight = 128;

} // namespace

OnboardingDemoChip::OnboardingDemoChip(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(chipMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setFont(OnboardingStyle::headline());
    m_title->setWordWrap(true);
    m_body = new QLabel(this);
    m_body->setFont(OnboardingStyle::callout());
    m_body->setWordWrap(true);
    // The labels ignore the mouse, so presses reach the button itself and the whole card is
    // clickable.
    for (QLabel* label : {m_title, m_body})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_title);
    layout->addWidget(m_body);
    layout->addStretch(1);
}

void OnboardingDemoChip::setTexts(const QString& title, const QString& body)
{
    m_title->setText(title);
    m_body->setText(body);
    setAccessibleName(title);
    updateGeometry();
}

QString OnboardingDemoChip::title() const { return m_title->text(); }
QString OnboardingDemoChip::body() const { return m_body->text(); }

void OnboardingDemoChip::setTheme(const AppTheme& theme)
{
    OnboardingStyle::setInk(m_title, theme.text.qColor());
    OnboardingStyle::setInk(m_body, theme.textSecondary.qColor());
    m_fill = theme.background.withOpacity(0.35).qColor();
    m_stroke = theme.border.withOpacity(0.7).qColor();
    update();
}

// Lets the layout wrap both labels at the given width, but never returns less than 128 pixels.
int OnboardingDemoChip::heightForWidth(int width) const
{
    return qMax(chipMinimumHeight, layout()->totalHeightForWidth(width));
}

QSize OnboardingDemoChip::sizeHint() const
{
    const QSize hint = layout()->totalSizeHint();
    return QSize(hint.width(), qMax(chipMinimumHeight, hint.height()));
}

QSize OnboardingDemoChip::minimumSizeHint() const
{
    // 96 pixels wide: twice the 18-pixel inset plus 60 for text.
    return QSize(2 * inset + 60, chipMinimumHeight);
}

void OnboardingDemoChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = m_fill;
    // A pressed card adds 0.15 to the fill's alpha, capped at 1, so an alpha of 0.9 becomes 1.0.
    if (isDown())
        fill.setAlphaF(qMin(1.0f, fill.alphaF() + 0.15f));
    OnboardingStyle::paintRoundedBox(painter, rect(), 22, fill, m_stroke);
}
