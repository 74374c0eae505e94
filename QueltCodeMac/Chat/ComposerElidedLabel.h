#pragma once

#include <QWidget>

// One line of text that asks for its full width and, given less, is shortened with "…" where the
// mode says (the middle for folder names, the end for titles).
class ComposerElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ComposerElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // What shows at the current width.
    QString displayedText() const;
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
    QString m_text;
    QColor m_color;
};
