#pragma once

#include "Shell/AppStore.h"

#include <QWidget>

class ChatSubTabPicker;
class ComposerElidedLabel;
class QLabel;
class UiContext;

// The middle of the composer's control row: a badge naming the project folder the chat works in
// (not clickable; the folder is chosen in the sidebar or on the welcome screen), a divider and the
// Chat/Files switch. It reads workspacePath and activeChatSubTab and sends only
// setActiveChatSubTab.
class ProjectChip : public QWidget {
    Q_OBJECT
public:
    ProjectChip(AppStore& store, UiContext& context, QWidget* parent = nullptr);

    // The full name of the folder badge as it reads now (the label itself may be shortened).
    QString folderLabel() const;

private:
    void showFolder(const QString& workspacePath);
    void retranslate();
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    QWidget* m_badge;
    QLabel* m_icon;
    ComposerElidedLabel* m_name;
    QWidget* m_divider;
    ChatSubTabPicker* m_picker;
    QString m_path;
};
