#pragma once

#include "SettingsEnvironment.h"
#include "Shell/AppStore.h"

#include <QWidget>

#include <functional>
#include <vector>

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
    // True from "Sign Out" (or an accepted account deletion) until the sheet goes, and while a
    // deletion request runs: the sections that act on the account are disabled meanwhile, so no
    // second account operation or confirmation starts while one is under way.
    bool isAccountBusy() const { return m_signingOut || m_deleting; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void restyle();
    void showAccountBusy();

    UiContext& m_context;
    std::function<void()> m_dismiss;
    QLabel* m_title;
    QPushButton* m_done;
    QScrollArea* m_body;
    QWidget* m_footer;
    QLabel* m_product;
    QLabel* m_version;
    std::vector<QWidget*> m_accountSections;
    bool m_signingOut = false;
    bool m_deleting = false;
};
