#pragma once

#include <QAbstractButton>

class QLabel;
struct AppTheme;

// A demo prompt as a clickable card: its title over its wrapping description, on a rounded box
// (corner radius 22) with a thin border.
class OnboardingDemoChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit OnboardingDemoChip(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& body);
    QString title() const;
    QString body() const;
    void setTheme(const AppTheme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_body;
    QColor m_fill;
    QColor m_stroke;
};
