#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

// Offers key presses to one prompt's handler while that prompt is on screen; a press the handler
// takes (returns true for) goes no further. Scoped so that typing elsewhere never answers a prompt:
// only presses in the prompt's own window, while no other modal dialog or popup is open, never an
// auto-repeated press, and never a press typed into a focused text input (the composer, a field of
// the prompt itself, a settings field). At most one filter per prompt is installed at a time; it is
// removed when the prompt leaves the screen or goes away, so a replaced prompt never answers again.
class PromptKeyMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(const QKeyEvent& event)>;

    PromptKeyMonitor(QWidget* prompt, Handler handler);
    ~PromptKeyMonitor() override;

    bool isInstalled() const { return m_installed; }

    // An editable line, text box or spin box, or any widget that takes typed text.
    static bool isTextInput(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install();
    void remove();
    bool offer(QObject* receiver, QKeyEvent& event);

    QPointer<QWidget> m_prompt;
    Handler m_handler;
    bool m_installed = false;
};
