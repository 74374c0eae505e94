#pragma once

#include "Theme/AppTheme.h"

#include <QWidget>

class QLabel;

// A prompt on its way, as the welcome screen shows it until its chat exists: the whole text, plain
// and wrapped, on a rounded accent-tinted bubble against the right edge.
class WelcomeBubble : public QWidget {
    Q_OBJECT
public:
    WelcomeBubble(QString messageID, QWidget* parent = nullptr);

    const QString& messageID() const { return m_messageID; }
    void present(const QString& text, const AppTheme& theme);
    QString text() const;

private:
    QString m_messageID;
    QLabel* m_text;
};
