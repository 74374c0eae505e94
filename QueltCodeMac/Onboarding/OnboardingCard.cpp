/*
 * Holds one slide inside a card. The constructor reparents the slide into a margin layout and
 * gives it a minimum height, and paintEvent fills a rounded path with a diagonal gradient of theme
 * colours and then strokes its border. setTheme stores the theme and asks for a repaint.
 */
#include "OnboardingCard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal cornerRadius = 28;
constexpr int inset = 32;
constexpr int minimumContentHeight = 440;

} // namespace

OnboardingCard::OnboardingCard(QWidget* slide, QWidget* parent) : QWidget(parent), m_slide(slide)
{
    setObjectName(QStringLiteral("onboarding-card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    slide->setParent(this);
    slide->setMinimumHeight(minimumContentHeight);
    layout->addWidget(slide);
}

void OnboardingCard::setTheme(const AppTheme& theme)
{
    m_theme = theme;
    update();
}

void OnboardingCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pulling the box in by half a pixel puts the 1-pixel border on pixel centres, so the widget's
    // edge does not clip its antialiased line.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, m_theme.backgroundPanel.withOpacity(0.97).qColor());
    fill.setColorAt(1, m_theme.backgroundElement.withOpacity(0.94).qColor());
    painter.fillPath(path, fill);
    painter.setPen(QPen(m_theme.border.withOpacity(0.7).qColor(), 1));
    painter.drawPath(path);
}
