#pragma once

#include "Models/OCPermissionRequest.h"
#include "Models/OCQuestionRequest.h"
#include "State/AppFeatureAction.h"

#include <functional>

class QWidget;

// Where the engine's prompts come from. The chat screen makes one prompt view per shown request
// (a new request id gets a fresh view) and sends the answer the callback delivers.
struct PromptFactories {
    std::function<QWidget*(const OCQuestionRequest& request,
                           std::function<void(const AppFeature::actions::QuestionAnswers&)> onAnswer, QWidget* parent)>
        question;
    std::function<QWidget*(const OCPermissionRequest& request, std::function<void(OCPermissionReply)> onReply,
                           QWidget* parent)>
        permission;
};
