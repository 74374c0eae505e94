#pragma once

#include "SettingsSection.h"

class FormCheckBox;

// The developer-mode switch with its explanation, and a note while it is on.
class DeveloperModeSection : public SettingsSection {
    Q_OBJECT
public:
    DeveloperModeSection(AppStore& store, UiContext& context, QWidget* parent);

protected:
    // A click on the switch's words flips it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate() override;
    void restyle() override;

    FormCheckBox* m_toggle;
    QLabel* m_title;
    QLabel* m_explanation;
    QLabel* m_note;
};
