#pragma once

// One call of the cloud's inference proxy: the prompt sent for an account and the answer with the
// provider, model and tokens that produced it.

#include "Models/Json.h"

#include <QString>

#include <optional>

struct InferenceRequest {
    QString userId;
    QString tier; // plain text, carried unchanged; not checked against the billing tiers
    QString prompt;
    std::optional<QString> systemPrompt; // an empty prompt is still written
    qint64 maxOutputTokens = 0;

    bool operator==(const InferenceRequest&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("userId", &InferenceRequest::userId),
            json::field("tier", &InferenceRequest::tier),
            json::field("prompt", &InferenceRequest::prompt),
            json::field("systemPrompt", &InferenceRequest::systemPrompt),
            json::field("maxOutputTokens", &InferenceRequest::maxOutputTokens),
        };
    }
};

struct InferenceUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 totalTokens = 0; // as the service counts them; never recomputed

    bool operator==(const InferenceUsage&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("inputTokens", &InferenceUsage::inputTokens),
            json::field("outputTokens", &InferenceUsage::outputTokens),
            json::field("totalTokens", &InferenceUsage::totalTokens),
        };
    }
};

struct InferenceResponse {
    QString requestId;
    QString provider;
    QString model;
    QString reason;
    QString outputText;
    InferenceUsage usage;

    bool operator==(const InferenceResponse&) const = default;

    static auto jsonFields()
    {
        return FieldSet{
            json::field("requestId", &InferenceResponse::requestId),
            json::field("provider", &InferenceResponse::provider),
            json::field("model", &InferenceResponse::model),
            json::field("reason", &InferenceResponse::reason),
            json::field("outputText", &InferenceResponse::outputText),
            json::field("usage", &InferenceResponse::usage),
        };
    }
};

QUELT_JSON_EXTERN_RECORD(InferenceRequest);
QUELT_JSON_EXTERN_RECORD(InferenceUsage);
QUELT_JSON_EXTERN_RECORD(InferenceResponse);
