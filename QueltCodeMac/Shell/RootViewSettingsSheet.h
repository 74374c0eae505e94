#pragma once

#include <QDialog>

class UiContext;

// The settings sheet's window: window-modal over the main window, holding the settings content.
// Its content is made anew for each presentation, so what it shows while open starts fresh.
class RootViewSettingsSheet : public QDialog {
    Q_OBJECT
public:
    RootViewSettingsSheet(UiContext& context, QWidget* parent);

    // Takes `content` into the sheet.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

private:
    void retranslate();

    UiContext& m_context;
    QWidget* m_content = nullptr;
};
