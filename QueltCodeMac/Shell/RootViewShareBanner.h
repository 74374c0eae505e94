#pragma once

#include "Async/Clock.h"
#include "Support/Pasteboard.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class UiContext;

// The share-link line over the top of the detail column: a link sign, "Share link copied!", the
// link cut in the middle, a Copy button and a close button, on a rounded green tint.
//
// Each new link is put on the clipboard as it is shown (the title says it is copied already) and
// closes by itself 5 seconds later (closeRequested); a later link starts its own 5 seconds.
class RootViewShareBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 visibleMilliseconds = 5000;

    RootViewShareBanner(UiContext& context, Pasteboard pasteboard, Clock clock, QWidget* parent = nullptr);
    ~RootViewShareBanner() override;

    // Shows `link`: copies it and restarts the timer when it differs from the one shown.
    void showLink(const QString& link);
    // Ends the timer (the banner is going away).
    void hideLink();
    QString link() const { return m_link; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void retranslate();
    void elideLink();

    UiContext& m_context;
    Pasteboard m_pasteboard;
    Clock m_clock;
    QString m_link;
    CancellationToken m_timer;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_linkLabel = nullptr;
    QPushButton* m_copy = nullptr;
    QToolButton* m_close = nullptr;
};
