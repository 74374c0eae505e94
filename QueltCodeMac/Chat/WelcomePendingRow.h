#pragma once

#include "Models/AppLanguage.h"
#include "Theme/AppTheme.h"

#include <QAbstractButton>

#include <optional>

class ComposerElidedLabel;
class QLabel;

// One chat waiting for the user's answer on the welcome screen: an orange dot, the "Needs input"
// badge, the chat's title (one line) and a chevron, on a rounded row; the whole row is the button.
class WelcomePendingRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit WelcomePendingRow(QString sessionID, QWidget* parent = nullptr);

    const QString& sessionID() const { return m_sessionID; }
    // An absent title reads "New Chat"; an empty one stays empty.
    void present(const std::optional<QString>& title, AppLanguage language, const AppTheme& theme);
    QString title() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_sessionID;
    QWidget* m_dot;
    QLabel* m_badge;
    ComposerElidedLabel* m_title;
    QLabel* m_chevron;
    QColor m_fill;
};
