#pragma once

#include "Models/OCMessagePart.h"
#include "ToolCallTitles.h"

#include <QWidget>

#include <functional>

class PartViewMemory;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;
class UiContext;

// One tool call inside an assistant message: a header (status symbol, tool symbol, English title and
// subtitle, and an expand button when the call has details) over a collapsible body with the todo
// list or the text output, and the error in red. Open at first exactly when the call has details
// then; later updates never change that, only the button does. A shell command the engine stopped
// shows the engine's note under its output. With a `memory`, what the user chose
// outlives the card: a card made again for the same part (its row rebuilt) opens as it was left.
// Sends no action.
class ToolCallCard : public QWidget {
    Q_OBJECT
public:
    // The body's views, given by the transcript (its todo list and output box); left empty, a plain
    // list and a read-only text box stand in.
    struct BodyViews {
        std::function<QWidget*(const std::vector<OCTodo>& todos, QWidget* parent)> makeTodos;
        std::function<void(QWidget* view, const std::vector<OCTodo>& todos)> updateTodos;
        std::function<QWidget*(const QString& text, bool isStreaming, QWidget* parent)> makeOutput;
        std::function<void(QWidget* view, const QString& text, bool isStreaming)> updateOutput;
    };

    ToolCallCard(const OCMessagePart& part, bool isActive, const QString& workspacePath, UiContext& context,
                 BodyViews bodyViews = {}, QWidget* parent = nullptr, PartViewMemory* memory = nullptr);

    // A newer copy of the same part, or the message stopped streaming; the open state stays.
    void setPart(const OCMessagePart& part, bool isActive);

    const OCMessagePart& part() const { return m_part; }
    bool isActive() const { return m_isActive; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool hasDetails() const;

    // Paths are shown against these; the live home and current folders unless a test sets others.
    void setFolders(const ToolCallTitles::Folders& folders);

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void refresh();
    void refreshBody();
    void restyle();

    OCMessagePart m_part;
    bool m_isActive;
    ToolCallTitles::Folders m_folders;
    UiContext& m_context;
    BodyViews m_bodyViews;
    PartViewMemory* m_memory;
    bool m_expanded;

    QLabel* m_statusIcon;
    QLabel* m_toolIcon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_expandButton;
    QFrame* m_divider;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QWidget* m_output = nullptr;
    int m_outputKind = -1; // the index of the presentation's output shown in m_output
    QLabel* m_note;
    QLabel* m_error;
};
