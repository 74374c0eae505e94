#pragma once

#include <QString>

// Button labels, group-box titles, check-box labels and menu items read a single "&" as the mark of
// a keyboard mnemonic: "Data & Privacy" would show as "Data _Privacy". Texts meant to show as
// written go through `literal`. Plain QLabels without a buddy show "&" as it is and must not.
namespace MnemonicText {

// `text` with every "&" doubled, so that it shows exactly as written.
inline QString literal(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace MnemonicText
