#pragma once

#include "Models/AppLanguage.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The delete-chat question as the root view asks it.
struct DeletionAlert {
    QString title;
    QString message;
    QString cancelText;
    QString deleteText;

    // The question about the chat titled `chatTitle`, all of it in `language`.
    static DeletionAlert asked(AppLanguage language, const std::optional<QString>& chatTitle);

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
