#pragma once

#include "OnboardingBox.h"
#include "OnboardingCopybook.h"
#include "Theme/AppTheme.h"

#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

// One provider's key block: its name with a Required / Optional badge and a "Get key" link, what
// the key is for, the sign-up steps when it has them, and a masked field for the key. Return in the
// field does nothing.
class OnboardingProviderField : public OnboardingBox {
    Q_OBJECT
public:
    OnboardingProviderField(const QString& providerID, std::function<void(const QUrl&)> openURL,
                            QWidget* parent = nullptr);

    QString providerID() const { return m_providerID; }
    // The texts of the block in the current language.
    void present(const OnboardingCopybook::ProviderBlock& block, AppLanguage language);
    void setTheme(const AppTheme& theme);

    QLineEdit* keyField() const { return m_field; }
    QToolButton* getKeyButton() const { return m_getKey; }
    QLabel* badge() const { return m_badgeText; }
    QLabel* inlineSteps() const { return m_stepsText; }

Q_SIGNALS:
    void keyEdited(const QString& providerID, const QString& key);

private:
    void restyle();

    QString m_providerID;
    std::function<void(const QUrl&)> m_openURL;
    std::optional<QUrl> m_helpURL;
    bool m_required = false;
    AppTheme m_theme;

    QLabel* m_label;
    OnboardingBox* m_badge;
    QLabel* m_badgeText;
    QToolButton* m_getKey;
    QLabel* m_purpose;
    OnboardingBox* m_steps;
    QLabel* m_stepsText;
    QLineEdit* m_field;
};
