/*
 * Pins the inference request and response wire format. Captured bodies must round-trip exactly
 * through expectCanonical, and broken responses must fail at the named path with the named reason.
 * The request tier is free text that is not checked against any list. Usage counts are carried as
 * given, not recomputed or cross-checked.
 */
#include "CloudWireTesting.h"

#include "Models/Cloud/InferenceModels.h"

namespace inference_models_tests {

using namespace cloudtest;

TEST(InferenceModels, CapturedBodiesDecodeAndWriteBackTheSameDocument)
{
    // An empty systemPrompt decodes to QString() and is written back as "". A present but empty
    // value keeps its key, unlike the absent prompt in the cases below.
    expectCanonical("request", R"({"userId":"usr_7f3a","tier":"pro","prompt":"Summarise the diff",
        "systemPrompt":"","maxOutputTokens":2048})",
                    InferenceRequest{QStringLiteral("usr_7f3a"), QStringLiteral("pro"),
                                     QStringLiteral("Summarise the diff"), QString(), 2048});
    // The tier is plain text: empty or unknown tiers go through unchanged, and an absent system
    // prompt leaves its key out.
    expectCanonical("request with a free-form tier", R"({"userId":"u","tier":"","prompt":"p","maxOutputTokens":1})",
                    InferenceRequest{QStringLiteral("u"), QString(), QStringLiteral("p"), std::nullopt, 1});
    expectCanonical("request with an unknown tier", R"({"userId":"u","tier":"Enterprise","prompt":"p","maxOutputTokens":1})",
                    InferenceRequest{QStringLiteral("u"), QStringLiteral("Enterprise"), QStringLiteral("p"),
                                     std::nullopt, 1});

    // Usage totals are not validated: 120 input plus 30 output is 150, yet a total of 151 decodes
    // and encodes unchanged.
    const InferenceResponse response{QStringLiteral("req_1"), QStringLiteral("z-ai"), QStringLiteral("glm-5.1"),
                                     QStringLiteral("tier-default"), QStringLiteral("Done."),
                                     InferenceUsage{120, 30, 151}};
    expectCanonical("response whose total is not the sum", R"({"requestId":"req_1","provider":"z-ai","model":"glm-5.1",
        "reason":"tier-default","outputText":"Done.","usage":{"inputTokens":120,"outputTokens":30,"totalTokens":151}})",
                    response);
    // reason takes part in equality, so two responses differing only there compare unequal.
    InferenceResponse otherReason = response;
    otherReason.reason = QStringLiteral("fallback");
    EXPECT_FALSE(otherReason == response);
}

TEST(InferenceModels, BrokenResponsesFailAsAWhole)
{
    // A missing usage and a null usage give different reasons, so the decoder tells absence from
    // null for a required object. Counts must be JSON integers: the string "1" is rejected, not
    // converted. Each failure names the innermost key, as in $.usage.outputTokens.
    expectFailures({
        {"usage absent", as<InferenceResponse>(),
         R"({"requestId":"r","provider":"p","model":"m","reason":"x","outputText":"o"})", "$.usage", "missing required key"},
        {"usage null", as<InferenceResponse>(),
         R"({"requestId":"r","provider":"p","model":"m","reason":"x","outputText":"o","usage":null})", "$.usage",
         "required value is null"},
        {"usage without a count", as<InferenceResponse>(),
         R"({"requestId":"r","provider":"p","model":"m","reason":"x","outputText":"o",
             "usage":{"inputTokens":1,"totalTokens":2}})",
         "$.usage.outputTokens", "missing required key"},
        {"count as text", as<InferenceResponse>(),
         R"({"requestId":"r","provider":"p","model":"m","reason":"x","outputText":"o",
             "usage":{"inputTokens":"1","outputTokens":1,"totalTokens":2}})",
         "$.usage.inputTokens", "expected an integer"},
        {"text as a number", as<InferenceResponse>(),
         R"({"requestId":"r","provider":"p","model":42,"reason":"x","outputText":"o",
             "usage":{"inputTokens":1,"outputTokens":1,"totalTokens":2}})",
         "$.model", "expected a string"},
    });
}

} // namespace inference_models_tests
