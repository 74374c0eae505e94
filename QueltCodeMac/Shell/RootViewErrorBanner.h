#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class UiContext;

// The error line over the bottom of the window: a warning sign, the error in at most two lines
// (cut with an ellipsis, the whole text in the tooltip) and a close button, on a rounded red tint.
class RootViewErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit RootViewErrorBanner(UiContext& context, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const { return m_message; }
    // The text as shown, cut to two lines.
    QString shownText() const;

    // `text` laid out in `width` pixels of `font`: as it is when it takes at most two lines, else
    // its first line and the rest cut to one line with an ellipsis.
    static QString twoLines(const QString& text, const QFont& font, int width);

    // The banner's height at `width`: its text cut to two lines at the width the text gets there,
    // so however long the message, the banner stays two lines high.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void relayoutText();
    // The width the text gets in a banner `width` wide.
    int textWidthFor(int width) const;

    UiContext& m_context;
    QString m_message;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QToolButton* m_close = nullptr;
};
