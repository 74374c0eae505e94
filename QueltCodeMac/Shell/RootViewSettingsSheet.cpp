/*
 * A window-modal dialog with a margin-free column that takes one content widget for each
 * presentation. Its title comes from the settings menu item and is set again whenever the language
 * changes.
 */
#include "RootViewSettingsSheet.h"

#include "Support/L10n.h"
#include "Theme/UiContext.h"

#include <QVBoxLayout>

RootViewSettingsSheet::RootViewSettingsSheet(UiContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("settings-sheet"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(680, 620);
    retranslate();
    connect(&m_context, &UiContext::languageChanged, this, &RootViewSettingsSheet::retranslate);
}

void RootViewSettingsSheet::setContent(QWidget* content)
{
    // A null content is recorded and nothing is added to the layout.
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    layout()->addWidget(content);
}

void RootViewSettingsSheet::retranslate()
{
    // The menu item's words without its ellipsis.
    QString title = L10n::settingsMenuItem(m_context.language());
    // Removes every horizontal ellipsis, so "Settings…" becomes "Settings".
    title.remove(QChar(0x2026));
    setWindowTitle(title);
}
