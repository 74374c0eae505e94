#include "ChatScreenFactories.h"

#include "CodeOutputView.h"
#include "PermissionPrompt.h"
#include "QuestionPrompt.h"
#include "TodoListView.h"
#include "ToolCallCard.h"

namespace {

ToolCallCard::BodyViews cardBodyViews(UiContext& context)
{
    ToolCallCard::BodyViews views;
    // Each make/update pair lets the card build a body once and then feed it new data. Each update
    // casts back to the type its maker created, so it must only be given a view from the matching
    // maker.
    views.makeTodos = [&context](const std::vector<OCTodo>& todos, QWidget* parent) -> QWidget* {
        auto* view = new TodoListView(context, parent);
        view->setTodos(todos);
        return view;
    };
    views.updateTodos = [](QWidget* view, const std::vector<OCTodo>& todos) {
        static_cast<TodoListView*>(view)->setTodos(todos);
    };
    views.makeOutput = [&context](const QString& text, bool isStreaming, QWidget* parent) -> QWidget* {
        auto* view = new CodeOutputView(context, parent);
        view->setContent(text, isStreaming);
        return view;
    };
    views.updateOutput = [](QWidget* view, const QString& text, bool isStreaming) {
        static_cast<CodeOutputView*>(view)->setContent(text, isStreaming);
    };
    return views;
}

} // namespace

ChatViewDependencies chatScreenDependencies(UiContext& context)
{
    ChatViewDependencies dependencies;
    // Each call builds a fresh set of body makers for the new card.
    dependencies.toolCards.make = [&context](const OCMessagePart& part, const ToolCardArgs& args, QWidget* parent) -> QWidget* {
        return new ToolCallCard(part, args.isActive, args.workspacePath, context, cardBodyViews(context), parent,
                                args.memory);
    };
    dependencies.toolCards.update = [](QWidget* card, const OCMessagePart& part, const ToolCardArgs& args) {
        // An update changes only the part and the active state; the workspace path and memory
        // given at creation stay as they were.
        static_cast<ToolCallCard*>(card)->setPart(part, args.isActive);
    };
    dependencies.prompts.question = [&context](const OCQuestionRequest& request,
                                               std::function<void(const AppFeature::actions::QuestionAnswers&)> onAnswer,
                                               QWidget* parent) -> QWidget* {
        return new QuestionPrompt(request, std::move(onAnswer), context, parent);
    };
    dependencies.prompts.permission = [&context](const OCPermissionRequest& request,
                                                 std::function<void(OCPermissionReply)> onReply, QWidget* parent) -> QWidget* {
        return new PermissionPrompt(request, std::move(onReply), context, parent);
    };
    return dependencies;
}
