#pragma once

#include "MarkdownTextPart.h"
#include "PromptSlot.h"
#include "ToolCardSlot.h"
#include "TranscriptScrollWatch.h"

#include "Shell/AppStore.h"

#include <QPointer>
#include <QWidget>

class MessageList;
class QFrame;
class QStackedWidget;
class QVBoxLayout;
class UiContext;

// What the chat screen is given besides the store: the makers of the views other screens own, and
// how a link leaves the application.
struct ChatViewDependencies {
    ToolCardFactory toolCards; // empty: a plain one-line card
    PromptFactories prompts;   // empty: no prompt is shown
    MarkdownTextPart::OpenUrl openUrl; // empty: the desktop's default handler
};

// The pane of a selected chat, top to bottom: the transcript (or the files sub-tab), the one waiting
// engine prompt (the first question, else the first permission request), a divider and the composer.
// It keeps the newest output in view: the transcript scrolls to the bottom of its last row whenever
// the message count, the last message's text length or the last message's part signature changes,
// and never on its first display.
class ChatView : public QWidget {
    Q_OBJECT
public:
    ChatView(AppStore& store, UiContext& context, ChatViewDependencies dependencies = {}, QWidget* parent = nullptr);

    // The composer and the files sub-tab come from their own screens; each replaces the previous one
    // (which is deleted).
    void setComposer(QWidget* composer);
    void setFilesView(QWidget* filesView);
    void setPromptFactories(PromptFactories prompts);
    void setToolCardFactory(ToolCardFactory factory);

    MessageList* messageList() const { return m_list; }
    QWidget* promptView() const { return m_prompt; }
    QWidget* composer() const { return m_composer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTranscript(const SharedList<OCMessage>& messages, bool isStreaming, const QString& workspacePath);
    void showSubTab(AppFeature::ChatSubTab tab);
    void showPrompt(const QList<OCQuestionRequest>& questions, const QList<OCPermissionRequest>& permissions);
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    ChatViewDependencies m_dependencies;
    QStackedWidget* m_main;
    MessageList* m_list;
    QWidget* m_filesView;
    QWidget* m_promptSlot;
    QVBoxLayout* m_promptLayout;
    QPointer<QWidget> m_prompt;
    QString m_promptKey;
    QFrame* m_divider;
    QVBoxLayout* m_column;
    QWidget* m_composer;
    TranscriptScrollWatch m_watch;
};
