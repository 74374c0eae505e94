#pragma once

#include <QColor>
#include <QWidget>

// The rounded box (corner radius 12) behind a prompt field and its buttons; outlined 2 pt wide in
// the accent colour while a drag hovers over the chat composer.
class ComposerBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setColors(const QColor& fill, const QColor& outline);
    void setOutlined(bool outlined);
    bool isOutlined() const { return m_outlined; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_outline;
    bool m_outlined = false;
};
