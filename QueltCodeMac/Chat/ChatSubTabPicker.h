#pragma once

#include "Shell/AppStore.h"

#include <QWidget>

class QPushButton;
class UiContext;

// The small segmented switch between the chat screen's conversation ("Chat") and its file browser
// ("Files"). It shows activeChatSubTab and sends setActiveChatSubTab; the selection always follows
// the state, never the click alone.
class ChatSubTabPicker : public QWidget {
    Q_OBJECT
public:
    ChatSubTabPicker(AppStore& store, UiContext& context, QWidget* parent = nullptr);

private:
    void choose(AppFeature::ChatSubTab tab);
    void showTab(AppFeature::ChatSubTab tab);
    void retranslate();
    void restyle();

    AppStore& m_store;
    UiContext& m_context;
    QPushButton* m_chat;
    QPushButton* m_files;
    AppFeature::ChatSubTab m_shown = AppFeature::ChatSubTab::chat;
};
