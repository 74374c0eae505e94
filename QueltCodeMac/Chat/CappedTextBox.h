#pragma once

#include <QScrollArea>

class QLabel;

// A selectable plain text in a scroll area no taller than a cap: the collapsible boxes of the
// reasoning card and the output view. Its height follows its width (the text wraps).
class CappedTextBox : public QScrollArea {
    Q_OBJECT
public:
    explicit CappedTextBox(QWidget* parent = nullptr);

    // A new text keeps the selection where it still fits.
    void setText(const QString& text);
    QString text() const;
    void setCap(int height);
    void setTextFont(const QFont& font);
    void setTextColor(const QColor& color);
    QLabel* label() const { return m_label; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateHeight();

    QLabel* m_label;
    int m_cap = 160;
};
