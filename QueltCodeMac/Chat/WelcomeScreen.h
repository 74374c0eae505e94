#pragma once

#include "ComposerChoosers.h"
#include "Shell/AppStore.h"

#include <QHash>
#include <QWidget>

class ComposerTextEdit;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class UiContext;
class WelcomeBubble;
class WelcomeFolderChip;
class WelcomePendingRow;
class WelcomeSpinner;

// The detail pane while no chat is selected, where new work starts. Top to bottom: the logo and
// title, "Starting AI engine..." until the engine is ready, "Open Project Folder" while no folder is
// chosen, the chats waiting for the user's answer, the prompt on its way (bubbles and the working
// line), and a small composer ("welcome-chat-input", "welcome-chat-send-button") with the project
// chip ("project-folder-chip").
//
// It owns no data: it shows the state and sends actions. Unlike the chat screen's composer, Return
// and Send send only when there is text, a project folder and a ready engine; there are no
// attachments, no permission mode and no Stop. The folder panel is the injected chooseFolder.
class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    WelcomeScreen(AppStore& store, UiContext& context, ComposerChoosers choosers, QWidget* parent = nullptr);

    // Text (after trimming), a project folder and a ready engine.
    static bool canSend(const AppFeature::State& state);
    // The chats with a waiting permission or question, in the order of allSessions.
    static QList<AppFeature::SessionWithLocation> pendingSessions(const AppFeature::State& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Inflight {
        QString id;
        QString text;
        bool operator==(const Inflight&) const = default;
    };
    static QList<Inflight> inflightMessages(const AppFeature::State& state);

    QWidget* buildHeader();
    QWidget* buildComposer();
    void chooseProjectFolder();
    void send();
    void submit();
    void showFolder(const QString& workspacePath);
    void showPending(const QList<AppFeature::SessionWithLocation>& sessions);
    void showInflight(const QList<Inflight>& messages);
    void showStreaming(bool streaming);
    void showCanSend(bool canSend);
    void retranslate();
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    ComposerChoosers m_choosers;

    QLabel* m_title;
    QWidget* m_startingRow;
    WelcomeSpinner* m_spinner;
    QLabel* m_startingText;
    QPushButton* m_folderButton;
    QWidget* m_pendingSection;
    QLabel* m_pendingHeading;
    QVBoxLayout* m_pendingRows;
    QHash<QString, WelcomePendingRow*> m_rows;
    QWidget* m_inflightSection;
    QVBoxLayout* m_bubbles;
    QHash<QString, WelcomeBubble*> m_bubbleByID;
    QWidget* m_workingLine;
    QLabel* m_workingIcon;
    QLabel* m_workingText;
    QWidget* m_divider;
    QWidget* m_inputBox;
    WelcomeFolderChip* m_chip;
    ComposerTextEdit* m_input;
    QToolButton* m_send;

    QString m_workspacePath;
    QList<AppFeature::SessionWithLocation> m_pending;
    QList<Inflight> m_inflight;
    bool m_streaming = false;
    bool m_canSend = false;
};
