#pragma once

#include <QString>

#include <functional>

class QWidget;

// The delete-chat question as the root view asks it.
struct DeletionAlert {
    QString title;
    QString message;
    QString cancelText;
    QString deleteText;

    bool operator==(const DeletionAlert&) const = default;
};

enum class DeletionAnswer {
    deleteChat, // the Delete button
    cancel,     // the Cancel button
    dismissed,  // closed any other way (Escape, the window's close button)
};

// Shows the alert over `parent` and returns at once; `answered` runs once, when the user closes it.
// The returned function closes the alert without calling `answered` (the request went away).
using DeletionAlertPresenter = std::function<std::function<void()>(
    QWidget* parent, const DeletionAlert& alert, std::function<void(DeletionAnswer)> answered)>;

// A window-modal message box with a cancel and a destructive button.
DeletionAlertPresenter liveDeletionAlertPresenter();
