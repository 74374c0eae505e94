#pragma once

#include "ChatView.h"

class UiContext;

// The chat screen's dependencies as the window uses them: the tool-call card (with the transcript's
// todo list and output box as its body), the permission and question prompts, the desktop's links.
ChatViewDependencies chatScreenDependencies(UiContext& context);
