/*
 * Assembles the chat pane and keeps it in step with the store. Observers switch the stacked page
 * between the transcript and the files view, push each change to messages, streaming or workspace
 * into the MessageList, and rebuild the prompt slot when the first waiting request changes. A
 * TranscriptScrollWatch taken from the messages decides whether a change scrolls to the bottom; it
 * is reset on each return to the transcript. The composer, files view and factories can be swapped
 * later, and replaced widgets are deleted.
 */
#include "ChatView.h"

#include "MessageList.h"
#include "Files/FilesSubTab.h"
#include "Theme/UiContext.h"

#include <QDesktopServices>
#include <QFrame>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <tuple>

ChatView::ChatView(AppStore& store, UiContext& context, ChatViewDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_store(store), m_context(context), m_dependencies(std::move(dependencies)),
      m_main(new QStackedWidget(this)), m_filesView(new FilesSubTab(store, context)), m_promptSlot(new QWidget(this)),
      m_promptLayout(new QVBoxLayout(m_promptSlot)), m_divider(new QFrame(this)), m_column(new QVBoxLayout(this)),
      m_composer(new QWidget(this))
{
    setObjectName(QStringLiteral("chat-view"));
    // Without an openUrl maker, links are handed to QDesktopServices.
    if (!m_dependencies.openUrl)
        m_dependencies.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    MessageRowContext rows{&context, m_dependencies.toolCards, m_dependencies.openUrl, nullptr};
    m_list = new MessageList(rows, m_main);
    m_main->addWidget(m_list);
    // The files view is created without a parent; the stacked widget takes it over here.
    m_main->addWidget(m_filesView);

    m_promptSlot->setObjectName(QStringLiteral("chat-prompt-slot"));
    m_promptLayout->setContentsMargins(16, 8, 16, 8);
    // The slot stays hidden until showPrompt places a prompt in it.
    m_promptSlot->hide();
    m_divider->setObjectName(QStringLiteral("chat-divider"));
    m_divider->setFrameShape(QFrame::NoFrame);
    m_divider->setFixedHeight(1);
    // This is a placeholder that setComposer later replaces at the same position in the column.
    m_composer->setObjectName(QStringLiteral("chat-composer-placeholder"));

    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Stretch 1 gives all spare height to the transcript or files page.
    m_column->addWidget(m_main, 1);
    m_column->addWidget(m_promptSlot);
    m_column->addWidget(m_divider);
    m_column->addWidget(m_composer);

    connect(&context, &UiContext::themeChanged, this, &ChatView::restyle);
    restyle();

    store.observe(this, [](const AppFeature::State& s) { return s.activeChatSubTab; },
                  [this](AppFeature::ChatSubTab tab) { showSubTab(tab); });
    // Before the first display, which must not scroll.
    m_watch = TranscriptScrollWatch::of(store.state().messages);
    store.observe(
        this, [](const AppFeature::State& s) { return std::tuple{s.messages, s.isStreaming, s.workspacePath}; },
        [this](const std::tuple<SharedList<OCMessage>, bool, QString>& value) {
            showTranscript(std::get<0>(value), std::get<1>(value), std::get<2>(value));
        });
    store.observe(
        this, [](const AppFeature::State& s) { return std::pair{s.pendingQuestions(), s.pendingPermissions()}; },
        [this](const std::pair<QList<OCQuestionRequest>, QList<OCPermissionRequest>>& value) {
            showPrompt(value.first, value.second);
        });
}

void ChatView::showTranscript(const SharedList<OCMessage>& messages, bool isStreaming, const QString& workspacePath)
{
    m_list->setTranscript(messages, isStreaming, workspacePath);
    // Only after the first display: the watch starts from what the pane first showed.
    const TranscriptScrollWatch watch = TranscriptScrollWatch::of(messages);
    // When only the streaming flag or the workspace path changed, the watch is equal and the
    // scroll position is left alone.
    if (watch == m_watch)
        return;
    m_watch = watch;
    // A change that arrives while the files page shows is recorded in m_watch without scrolling.
    if (m_main->currentWidget() == m_list)
        m_list->scrollToBottom();
}

void ChatView::showSubTab(AppFeature::ChatSubTab tab)
{
    const bool files = tab == AppFeature::ChatSubTab::files;
    QWidget* target = files ? m_filesView : static_cast<QWidget*>(m_list);
    if (m_main->currentWidget() == target)
        return;
    m_main->setCurrentWidget(target);
    // The transcript comes back as a fresh list would: from its top, not scrolled by its first display.
    if (!files) {
        m_list->scrollToTop();
        m_watch = TranscriptScrollWatch::of(m_store.state().messages);
    }
}

void ChatView::showPrompt(const QList<OCQuestionRequest>& questions, const QList<OCPermissionRequest>& permissions)
{
    // The key names the one request to show: "question:" plus the first question's id, else
    // "permission:" plus the first permission's id, else empty.
    QString key;
    if (!questions.isEmpty())
        key = QStringLiteral("question:") + questions.first().id;
    else if (!permissions.isEmpty())
        key = QStringLiteral("permission:") + permissions.first().id;
    // If the request is the same and its widget is still alive (the QPointer clears once the
    // widget is deleted), or there is still nothing to show, the current state is kept. This
    // preserves the widget and any input in it.
    if (key == m_promptKey && (m_prompt || key.isEmpty()))
        return;
    m_promptKey = key;
    if (m_prompt) {
        m_promptLayout->removeWidget(m_prompt);
        delete m_prompt;
    }
    QWidget* prompt = nullptr;
    // While any question waits, only the question maker is tried; without that maker no prompt
    // shows, even if permissions are waiting.
    if (!questions.isEmpty() && m_dependencies.prompts.question) {
        const QString id = questions.first().id;
        prompt = m_dependencies.prompts.question(
            questions.first(),
            [this, id](const AppFeature::actions::QuestionAnswers& answers) {
                m_store.send(AppFeature::actions::AnswerQuestion{id, answers});
            },
            m_promptSlot);
    } else if (questions.isEmpty() && !permissions.isEmpty() && m_dependencies.prompts.permission) {
        const QString id = permissions.first().id;
        prompt = m_dependencies.prompts.permission(
            permissions.first(),
            [this, id](OCPermissionReply reply) { m_store.send(AppFeature::actions::ApprovePermission{id, reply}); },
            m_promptSlot);
    }
    m_prompt = prompt;
    if (prompt)
        m_promptLayout->addWidget(prompt);
    // The slot takes space only while a prompt exists.
    m_promptSlot->setVisible(prompt != nullptr);
}

void ChatView::setComposer(QWidget* composer)
{
    if (!composer || composer == m_composer)
        return;
    // Inserting at the placeholder's index keeps the composer below the divider.
    const int index = m_column->indexOf(m_composer);
    m_column->removeWidget(m_composer);
    delete m_composer;
    m_composer = composer;
    // Changing a widget's parent hides it, so show() is needed.
    composer->setParent(this);
    m_column->insertWidget(index, composer);
    composer->show();
}

void ChatView::setFilesView(QWidget* filesView)
{
    if (!filesView || filesView == m_filesView)
        return;
    // If the files page was current, the new view is made current so the pane does not fall back
    // to the transcript.
    const bool showing = m_main->currentWidget() == m_filesView;
    m_main->removeWidget(m_filesView);
    delete m_filesView;
    m_filesView = filesView;
    m_main->addWidget(filesView);
    if (showing)
        m_main->setCurrentWidget(filesView);
}

void ChatView::setPromptFactories(PromptFactories prompts)
{
    m_dependencies.prompts = std::move(prompts);
    m_promptKey = QStringLiteral("\n"); // shows the current request again with the new makers
    // No computed key equals "\n", since keys are empty or start with "question:" or
    // "permission:", so this call always rebuilds the prompt.
    showPrompt(m_store.state().pendingQuestions(), m_store.state().pendingPermissions());
}

void ChatView::setToolCardFactory(ToolCardFactory factory)
{
    m_dependencies.toolCards = factory;
    m_list->setToolCardFactory(std::move(factory));
}

void ChatView::restyle()
{
    const AppTheme& theme = m_context.theme();
    m_divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.border.qColor().name(QColor::HexArgb)));
    update();
}

void ChatView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole pane is filled with the theme background on every paint; restyle calls update so
    // that a theme change repaints it.
    painter.fillRect(rect(), m_context.theme().background.qColor());
}
