#include "TodoListView.h"

#include "ChatStyle.h"
#include "Icons/IconRegistry.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TodoListView::TodoListView(UiContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("todo-list"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    connect(&context, &UiContext::themeChanged, this, &TodoListView::rebuild);
}

QString TodoListView::symbolFor(const QString& status)
{
    if (status == QLatin1StringView("completed"))
        return QStringLiteral("checkmark.circle.fill");
    if (status == QLatin1StringView("in_progress"))
        return QStringLiteral("circle.lefthalf.filled");
    if (status == QLatin1StringView("cancelled"))
        return QStringLiteral("xmark.circle");
    return QStringLiteral("circle");
}

QColor TodoListView::colorFor(const QString& status) const
{
    if (status == QLatin1StringView("completed"))
        return ChatStyle::systemGreen();
    if (status == QLatin1StringView("in_progress"))
        return ChatStyle::systemOrange();
    if (status == QLatin1StringView("cancelled"))
        return ChatStyle::systemRed();
    return m_context.theme().textSecondary.qColor();
}

void TodoListView::setTodos(const std::vector<OCTodo>& todos)
{
    // The whole vector is compared, so a tool call that repeats an identical list causes no
    // relayout.
    if (todos == m_todos)
        return;
    m_todos = todos;
    rebuild();
}

// A todo list is a handful of items rewritten as a whole by each tool call; rows follow positions.
void TodoListView::rebuild()
{
    const AppTheme& theme = m_context.theme();
    while (m_column->count() > int(m_todos.size())) {
        QLayoutItem* item = m_column->takeAt(m_column->count() - 1);
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_todos.size(); ++i) {
        QWidget* row;
        // A row already at position `i` is kept whatever it showed before. Its icon, font, colour
        // and text are all overwritten below.
        if (int(i) < m_column->count()) {
            row = m_column->itemAt(int(i))->widget();
        } else {
            row = new QWidget(this);
            row->setObjectName(QStringLiteral("todo-row"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            auto* icon = new QLabel(row);
            icon->setObjectName(QStringLiteral("todo-status"));
            icon->setContentsMargins(0, 1, 0, 0);
            icon->setAlignment(Qt::AlignTop);
            auto* content = new QLabel(row);
            content->setObjectName(QStringLiteral("todo-content"));
            content->setWordWrap(true);
            content->setTextFormat(Qt::PlainText);
            content->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(icon, 0, Qt::AlignTop);
            line->addWidget(content, 1);
            m_column->addWidget(row);
        }
        const OCTodo& todo = m_todos[i];
        // Both lookups depend on the object names set when the row was created above.
        auto* icon = row->findChild<QLabel*>(QStringLiteral("todo-status"));
        auto* content = row->findChild<QLabel*>(QStringLiteral("todo-content"));
        IconRegistry::apply(icon, symbolFor(todo.status), colorFor(todo.status), 14);
        const bool completed = todo.status == QLatin1StringView("completed");
        // A fresh font is built on every pass, so a row that stops being "completed" loses its
        // strike-out.
        QFont font = ChatStyle::callout();
        font.setStrikeOut(completed);
        content->setFont(font);
        QPalette palette = content->palette();
        palette.setColor(QPalette::WindowText, completed ? theme.textSecondary.qColor() : theme.text.qColor());
        content->setPalette(palette);
        content->setText(todo.content);
    }
}
