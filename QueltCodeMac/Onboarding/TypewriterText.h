#pragma once

#include <QColor>
#include <QTimer>
#include <QVector>
#include <QWidget>

// A wrapping text revealed one user-perceived character every 14 ms, from the first character each
// time the text is set. It keeps the height of the whole text from the start, so the slide around it
// does not move while it types.
class TypewriterText : public QWidget {
    Q_OBJECT
public:
    static constexpr int characterInterval = 14; // milliseconds

    explicit TypewriterText(QWidget* parent = nullptr);

    // Restarts the typing (also for the same text).
    void setText(const QString& text);
    void setColor(const QColor& color);

    QString text() const { return m_text; }
    int visibleCount() const { return m_visible; }
    int characterCount() const { return int(m_ends.size()); }
    // The characters shown so far.
    QString visibleText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();

    QString m_text;
    QVector<int> m_ends; // the end of each character in m_text
    int m_visible = 0;
    QColor m_color;
    QTimer m_timer;
};
