#pragma once

#include "Shell/AppStore.h"

#include <QGroupBox>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class UiContext;

// One titled group of the settings sheet: a leading-aligned column with an 8-point inner margin.
// Subclasses fill `column()`, set their texts in `retranslate` and their colours in `restyle`; both
// run once the subclass calls `start()` and again on every language or theme change.
class SettingsSection : public QGroupBox {
    Q_OBJECT
public:
    SettingsSection(AppStore& store, UiContext& context, const char* objectName, int spacing, QWidget* parent);

protected:
    // Connects the language and theme and applies them now. Call at the end of the constructor.
    void start();
    virtual void retranslate() = 0;
    virtual void restyle();

    QVBoxLayout* column() const { return m_column; }
    AppStore& store() const { return m_store; }
    UiContext& context() const { return m_context; }
    AppLanguage language() const;
    // The group's title, shown exactly as written (an "&" is no mnemonic here).
    void setTitle(const QString& title);

    // A label in the section, in the given font.
    QLabel* label(const char* objectName, const QFont& font, bool wrap = false);
    // A row of a label, flexible space and a value label, added to the column.
    QWidget* valueRow(QLabel*& label, QLabel*& value, const char* rowName, const char* valueName);

private:
    AppStore& m_store;
    UiContext& m_context;
    QVBoxLayout* m_column;
};
