/*
 * Shows three label/value rows: whether the engine is ready, its version, and whether the event
 * stream is connected. status() reduces the app state to a small Status value, and the constructor
 * observes that selector. show() then re-reads the current state itself rather than using the
 * value passed in. retranslate relabels the rows and calls show(), so the values change language
 * too.
 */
#include "EngineSection.h"

#include "FormStyle.h"
#include "SettingsTexts.h"
#include "Theme/UiContext.h"

#include <QLabel>

EngineSection::EngineSection(AppStore& store, UiContext& context, QWidget* parent)
    : SettingsSection(store, context, "settings-engine-section", 8, parent)
{
    valueRow(m_statusLabel, m_statusValue, "settings-engine-status-row", "settings-engine-status");
    // Only the version row's widget is kept, because show() hides that whole row while no version
    // is known.
    m_engineRow = valueRow(m_engineLabel, m_engineValue, "settings-engine-version-row", "settings-engine-version");
    valueRow(m_sseLabel, m_sseValue, "settings-engine-sse-row", "settings-engine-sse");
    start();
    store.observe(this, &EngineSection::status, [this](const Status&) { show(); });
}

EngineSection::Status EngineSection::status(const AppFeature::State& state)
{
    // version is set only when a runtime descriptor exists. For example, a descriptor whose
    // apiVersion is "1.2" gives a status with version "1.2"; no descriptor leaves the version
    // empty.
    Status status{.ready = state.sidecarReady, .streamConnected = state.sseConnected};
    if (state.runtimeDescriptor)
        status.version = state.runtimeDescriptor->apiVersion;
    return status;
}

void EngineSection::show()
{
    const Status now = status(store().state());
    const AppLanguage l = language();
    m_statusValue->setText(now.ready ? SettingsTexts::running(l) : SettingsTexts::starting(l));
    m_engineRow->setVisible(now.version.has_value());
    // The text is set even while the row is hidden. With no version, value_or leaves only the
    // fixed prefix.
    m_engineValue->setText(QStringLiteral("OpenCode ") + now.version.value_or(QString()));
    m_sseValue->setText(now.streamConnected ? SettingsTexts::connected(l) : SettingsTexts::disconnected(l));
}

void EngineSection::retranslate()
{
    const AppLanguage l = language();
    setTitle(SettingsTexts::engineGroup(l));
    m_statusLabel->setText(SettingsTexts::statusRow(l));
    m_engineLabel->setText(SettingsTexts::engineRow(l));
    m_sseLabel->setText(SettingsTexts::sseRow());
    // show() runs again so the status values, and not only the row names, pick up the new
    // language.
    show();
}

void EngineSection::restyle()
{
    SettingsSection::restyle();
    const AppTheme& theme = context().theme();
    for (QLabel* name : {m_statusLabel, m_engineLabel, m_sseLabel})
        FormStyle::setTextColor(name, theme.textSecondary.qColor());
    for (QLabel* value : {m_statusValue, m_engineValue, m_sseValue})
        FormStyle::setTextColor(value, theme.text.qColor());
}
