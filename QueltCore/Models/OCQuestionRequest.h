#pragma once

#include "OCQuestion.h"

// A pending question prompt of the engine, read by hand from the engine's question list.
struct OCQuestionRequest {
    QString id;
    QString sessionID;
    std::vector<OCQuestion> questions;

    bool operator==(const OCQuestionRequest&) const = default;
};
