#pragma once

#include <QMap>
#include <QScrollArea>
#include <QUrl>

#include <functional>
#include <optional>

class OnboardingProviderField;
class QLabel;
class UiContext;

// The third step, in a scroll view: the heading, one key block per provider and, after a failed
// save, the error in red. The keys live in the onboarding view; this slide shows them and reports
// every edit.
class OnboardingProvidersSlide : public QScrollArea {
    Q_OBJECT
public:
    OnboardingProvidersSlide(UiContext& context, const QMap<QString, QString>& keys,
                             std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);

    // The key entries are disabled while the keys are being saved.
    void setSaving(bool saving);
    void setError(const std::optional<QString>& message);

    OnboardingProviderField* field(const QString& providerID) const;
    QLabel* errorLabel() const { return m_error; }

Q_SIGNALS:
    void keyEdited(const QString& providerID, const QString& key);

private:
    void retranslate();
    void restyle();

    UiContext& m_context;
    QLabel* m_heading;
    QLabel* m_subheading;
    QList<OnboardingProviderField*> m_fields;
    QLabel* m_error;
};
