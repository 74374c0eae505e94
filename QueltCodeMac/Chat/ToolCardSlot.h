#pragma once

#include "Models/OCMessagePart.h"

#include <QString>

#include <functional>

class PartViewMemory;
class QWidget;
class UiContext;

// What a message row hands a tool part's card.
struct ToolCardArgs {
    bool isActive = false;   // the row streams (only the last row, only while streaming)
    QString workspacePath;   // empty when no project folder is chosen
    PartViewMemory* memory = nullptr; // where a card may keep its open state by part id

    bool operator==(const ToolCardArgs&) const = default;
};

// Where tool cards come from. A row makes one card per tool part id (`make`) and brings it up to
// date in place on every change of the part or the arguments (`update`); the card is the row's
// child and goes away with the part. Left empty, rows show the plain fallback below.
struct ToolCardFactory {
    std::function<QWidget*(const OCMessagePart& part, const ToolCardArgs& args, QWidget* parent)> make;
    std::function<void(QWidget* card, const OCMessagePart& part, const ToolCardArgs& args)> update;

    // A one-line card with the call's display name, for when no card maker is given.
    static ToolCardFactory plain(UiContext& context);
};
