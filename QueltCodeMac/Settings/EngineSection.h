#pragma once

#include "SettingsSection.h"

// The local engine: running or starting, its version when known, and the event stream's state.
class EngineSection : public SettingsSection {
    Q_OBJECT
public:
    EngineSection(AppStore& store, UiContext& context, QWidget* parent);

    struct Status {
        bool ready = false;
        std::optional<QString> version; // present while a runtime descriptor is
        bool streamConnected = false;
        bool operator==(const Status&) const = default;
    };
    static Status status(const AppFeature::State& state);

private:
    void show();
    void retranslate() override;
    void restyle() override;

    QLabel* m_statusLabel;
    QLabel* m_statusValue;
    QWidget* m_engineRow;
    QLabel* m_engineLabel;
    QLabel* m_engineValue;
    QLabel* m_sseLabel;
    QLabel* m_sseValue;
};
