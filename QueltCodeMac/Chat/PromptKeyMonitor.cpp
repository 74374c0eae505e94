#include "PromptKeyMonitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

PromptKeyMonitor::PromptKeyMonitor(QWidget* prompt, Handler handler)
    : QObject(prompt), m_prompt(prompt), m_handler(std::move(handler))
{
    prompt->installEventFilter(this);
    if (prompt->isVisible())
        install();
}

PromptKeyMonitor::~PromptKeyMonitor()
{
    remove();
}

bool PromptKeyMonitor::isTextInput(const QWidget* widget)
{
    if (!widget)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

void PromptKeyMonitor::install()
{
    if (m_installed)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void PromptKeyMonitor::remove()
{
    if (!m_installed)
        return;
    qApp->removeEventFilter(this);
    m_installed = false;
}

bool PromptKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_prompt) {
        if (event->type() == QEvent::Show)
            install();
        else if (event->type() == QEvent::Hide)
            remove();
    }
    if (m_installed && event->type() == QEvent::KeyPress)
        return offer(watched, static_cast<QKeyEvent&>(*event));
    return false;
}

bool PromptKeyMonitor::offer(QObject* receiver, QKeyEvent& event)
{
    auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || !m_prompt || !m_prompt->isVisible() || event.isAutoRepeat())
        return false;
    QWidget* window = m_prompt->window();
    if (target->window() != window)
        return false;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
        return false;
    if (QApplication::activePopupWidget())
        return false;
    // A press reaches the focused widget first and then, when ignored, its parents: it is offered
    // once, where it was typed, and never when that is a text input (a line edit passes Return on).
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == window && target != focus)
        return false;
    if (isTextInput(target) || (focus && isTextInput(focus)))
        return false;
    // The handler may answer the request and so have this prompt and monitor destroyed: touch
    // nothing after it.
    const Handler handler = m_handler;
    return handler(event);
}
