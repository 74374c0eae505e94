/*
 * Draws a full-background fill in the theme colour with a centred logo, used by a screen factory
 * the entry left empty; it repaints whenever the theme changes.
 */
#include "RootViewPlaceholder.h"

#include "Theme/UiContext.h"
#include "Views/QueltLogoMark.h"

#include <QPainter>
#include <QVBoxLayout>

RootViewPlaceholder::RootViewPlaceholder(UiContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("root-view-placeholder"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(new QueltLogoMark(96, this), 0, Qt::AlignCenter);
    layout->addStretch();
    connect(&m_context, &UiContext::themeChanged, this, qOverload<>(&QWidget::update));
}

void RootViewPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_context.theme().background.qColor());
}
