#pragma once

#include "Theme/AppTheme.h"

#include <QWidget>

class QLabel;

// The top row of a sidebar column: a large title, an optional second line under it, and trailing
// controls at the far end (the window's own, such as its settings button, join the sidebar's).
class SidebarHeader : public QWidget {
    Q_OBJECT
public:
    explicit SidebarHeader(QWidget* trailing, QWidget* parent = nullptr);

    // An empty subtitle hides its line.
    void present(const QString& title, const QString& subtitle, const AppTheme& theme);
    QString title() const;
    // Adds a control after the trailing ones.
    void addTrailing(QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    class QHBoxLayout* m_row;
    QColor m_fill;
};
