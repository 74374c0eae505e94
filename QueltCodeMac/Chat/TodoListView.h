#pragma once

#include "Models/OCTodo.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;
class UiContext;

// A tool call's todo list: one row per item with its status symbol ("completed" green check,
// "in_progress" orange half circle, "cancelled" red cross, anything else an empty secondary
// circle); completed items are struck through and dimmed. Statuses compare exactly.
class TodoListView : public QWidget {
    Q_OBJECT
public:
    explicit TodoListView(UiContext& context, QWidget* parent = nullptr);

    void setTodos(const std::vector<OCTodo>& todos);
    const std::vector<OCTodo>& todos() const { return m_todos; }

    // The symbol and colour of a status.
    static QString symbolFor(const QString& status);
    QColor colorFor(const QString& status) const;

private:
    void rebuild();

    UiContext& m_context;
    std::vector<OCTodo> m_todos;
    QVBoxLayout* m_column;
};
