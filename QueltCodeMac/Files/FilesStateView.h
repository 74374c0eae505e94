#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

// A message centred in its area: a symbol, a title line and, when given, a detail line and a
// button. The project browser's empty and error states and the preview's notices use it.
class FilesStateView : public QWidget {
    Q_OBJECT
public:
    explicit FilesStateView(QWidget* parent = nullptr);

    void setSymbol(const QString& symbol, int size, const QColor& tint);
    void setTitle(const QString& text, const QColor& colour);
    // Empty hides the line.
    void setDetail(const QString& text, const QColor& colour);
    // A caption-sized detail (the MIME type under the binary notice).
    void setDetailSmall(bool small);
    // Empty hides the button.
    void setButtonText(const QString& text);
    void setButtonColours(const QColor& fill, const QColor& text);

    QString title() const;
    QString detail() const;
    QPushButton* button() const { return m_button; }

Q_SIGNALS:
    void buttonClicked();

private:
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
    QPushButton* m_button;
};
