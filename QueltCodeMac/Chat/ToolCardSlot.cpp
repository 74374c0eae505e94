/*
 * Builds the fallback tool card, a wrapped plain-text label holding the part's display name and
 * coloured from the UI context's theme. The make closure creates and styles the label and keeps it
 * restyled on every theme change. The update closure only rewrites the text and leaves the colours
 * to that connection.
 */
#include "ToolCardSlot.h"

#include "ChatStyle.h"
#include "Theme/UiContext.h"

#include <QLabel>

ToolCardFactory ToolCardFactory::plain(UiContext& context)
{
    // Reads the theme on each call, so the same closure serves both the first styling and every
    // later theme change.
    auto style = [&context](QLabel* label) {
        const AppTheme& theme = context.theme();
        label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 8px 12px; }")
                                 .arg(theme.toolCard.qColor().name(QColor::HexArgb),
                                      theme.textSecondary.qColor().name(QColor::HexArgb)));
    };
    ToolCardFactory factory;
    factory.make = [style, &context](const OCMessagePart& part, const ToolCardArgs&, QWidget* parent) -> QWidget* {
        auto* label = new QLabel(part.toolDisplayName(), parent);
        label->setObjectName(QStringLiteral("tool-card-plain"));
        label->setFont(ChatStyle::callout());
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        style(label);
        // The label is the connection's context object, so the connection ends when the label is
        // deleted.
        QObject::connect(&context, &UiContext::themeChanged, label, [style, label] { style(label); });
        return label;
    };
    // qobject_cast gives null for a card that is not a QLabel, and such a card is left untouched.
    factory.update = [](QWidget* card, const OCMessagePart& part, const ToolCardArgs&) {
        if (auto* label = qobject_cast<QLabel*>(card))
            label->setText(part.toolDisplayName());
    };
    return factory;
}
