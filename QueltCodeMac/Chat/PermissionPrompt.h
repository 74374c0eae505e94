#pragma once

#include "Models/OCPermissionRequest.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class QLabel;
class QTextEdit;
class QPushButton;
class PromptKeyMonitor;
class UiContext;

// Asks whether the engine may do one thing: a dimmed layer with a card (icon, "Allow QueltCode to:",
// the title and the detail of the request) and Deny / Once / Always Allow. Each decision goes to
// `onReply`; the prompt sends no action and leaves when its placer stops showing it. The whole
// command or path is shown above the buttons: the detail wraps (anywhere, if need be) and scrolls
// past a cap of lines, and its tooltip holds it as plain text with the request's patterns. The
// buttons are never narrower than their texts; the card widens for them. Escape denies and Return allows always, through a key
// monitor bound to this request (see PromptKeyMonitor for where keys count).
class PermissionPrompt : public QWidget {
    Q_OBJECT
public:
    using OnReply = std::function<void(OCPermissionReply)>;
    using Maker = std::function<QWidget*(const OCPermissionRequest&, OnReply, QWidget*)>;

    PermissionPrompt(OCPermissionRequest request, OnReply onReply, UiContext& context, QWidget* parent = nullptr);

    const OCPermissionRequest& request() const { return m_request; }
    bool handleKey(const QKeyEvent& event);
    const PromptKeyMonitor* keyMonitor() const { return m_monitor; }

    // What the chat screen takes to make one prompt per shown request.
    static Maker maker(UiContext& context);

    // The symbol and its colour for a kind of permission (exact, case-sensitive).
    static QString iconName(const QString& permission);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void restyle();

    OCPermissionRequest m_request;
    OnReply m_onReply;
    UiContext& m_context;
    QWidget* m_card;
    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_title;
    QTextEdit* m_detail;
    QPushButton* m_deny;
    QPushButton* m_once;
    QPushButton* m_always;
    PromptKeyMonitor* m_monitor;
};
