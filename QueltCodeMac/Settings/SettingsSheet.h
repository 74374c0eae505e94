#pragma once

#include "SettingsEnvironment.h"
#include "Shell/AppStore.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class UiContext;

// The settings sheet's content: the header ("Settings", "Done"), the scrolling sections (account,
// usage, password, appearance, API keys, engine, developer mode, data and privacy) and the footer
// with the version. Made anew each time the sheet opens, so what the sections keep of their own
// starts fresh. "Done" closes the sheet through `dismiss`.
class SettingsSheet : public QWidget {
    Q_OBJECT
public:
    SettingsSheet(AppStore& store, UiContext& context, std::function<void()> dismiss, SettingsEnvironment environment,
                  QWidget* parent = nullptr);

    QScrollArea* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void restyle();

    UiContext& m_context;
    std::function<void()> m_dismiss;
    QLabel* m_title;
    QPushButton* m_done;
    QScrollArea* m_body;
    QWidget* m_footer;
    QLabel* m_product;
    QLabel* m_version;
};
