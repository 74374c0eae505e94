/*
 * Base group box for the settings sections. It owns the vertical column that subclasses fill,
 * forwards language and theme changes to their retranslate and restyle, and offers helpers that
 * build labels and name-value rows.
 */
#include "SettingsSection.h"

#include "FormStyle.h"
#include "Support/MnemonicText.h"
#include "Theme/UiContext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsSection::SettingsSection(AppStore& store, UiContext& context, const char* objectName, int spacing,
                                 QWidget* parent)
    : QGroupBox(parent), m_store(store), m_context(context)
{
    setObjectName(QString::fromLatin1(objectName));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(spacing);
}

void SettingsSection::start()
{
    // With the section as context, these connections end when the section is destroyed. start runs
    // after the subclass constructor because a virtual call made from the base constructor would
    // not reach the subclass override, and retranslate is pure.
    connect(&m_context, &UiContext::languageChanged, this, [this] { retranslate(); });
    connect(&m_context, &UiContext::themeChanged, this, [this] { restyle(); });
    retranslate();
    restyle();
}

void SettingsSection::restyle()
{
    FormStyle::group(this, m_context.theme());
}

void SettingsSection::setTitle(const QString& title)
{
    QGroupBox::setTitle(MnemonicText::literal(title));
}

AppLanguage SettingsSection::language() const
{
    return m_context.language();
}

QLabel* SettingsSection::label(const char* objectName, const QFont& font, bool wrap)
{
    // Parented to the section but not placed in the column; the caller adds it where it belongs.
    auto* text = new QLabel(this);
    if (objectName)
        text->setObjectName(QString::fromLatin1(objectName));
    text->setFont(font);
    text->setWordWrap(wrap);
    return text;
}

QWidget* SettingsSection::valueRow(QLabel*& name, QLabel*& value, const char* rowName, const char* valueName)
{
    auto* widget = new QWidget(this);
    widget->setObjectName(QString::fromLatin1(rowName));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    // Name and value are handed back through the references so the subclass can fill their texts
    // in retranslate.
    name = new QLabel(widget);
    name->setFont(FormStyle::subheadline());
    value = new QLabel(widget);
    value->setObjectName(QString::fromLatin1(valueName));
    value->setFont(FormStyle::subheadline());
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(value);
    m_column->addWidget(widget);
    return widget;
}
