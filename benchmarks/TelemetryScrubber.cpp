// Scrubbing text shaped against each rule of the telemetry scrubber: a match may start at every
// unit and none completes, the shape that makes a backtracking pattern take quadratic time. The
// time per character must stay flat from 16K to 256K characters (the fitted complexity is O(N)).

#include "Observability/TelemetryScrubber.h"

#include <benchmark/benchmark.h>

namespace {

QString adversarial(const char16_t* unit, qsizetype length)
{
    const QString piece = QString::fromUtf16(unit);
    return piece.repeated(length / piece.size());
}

void ScrubText(benchmark::State& state, const char16_t* unit)
{
    const QString text = adversarial(unit, qsizetype(state.range(0)));
    for (auto _ : state) {
        QString scrubbed = TelemetryScrubber::scrubText(text);
        benchmark::DoNotOptimize(scrubbed);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * text.size() * qint64(sizeof(QChar)));
}

void SensitiveKey(benchmark::State& state)
{
    const QString key = adversarial(u"tokenkey_api-", qsizetype(state.range(0)));
    for (auto _ : state) {
        bool sensitive = TelemetryScrubber::isSensitiveKey(key);
        benchmark::DoNotOptimize(sensitive);
    }
    state.SetComplexityN(state.range(0));
}

#define QUELT_SCRUB_BENCH(name, unit)                                                                                 \
    BENCHMARK_CAPTURE(ScrubText, name, unit)                                                                          \
        ->RangeMultiplier(2)                                                                                          \
        ->Range(16 << 10, 256 << 10)                                                                                  \
        ->Complexity(benchmark::oN)                                                                                   \
        ->Unit(benchmark::kMillisecond)

// One long chain of scheme words before the credential.
QUELT_SCRUB_BENCH(SchemeWords, u"Bearer Token ");
// A URL user with a password but no "@".
QUELT_SCRUB_BENCH(UrlPassword, u"://user:pass");
// Token runs that begin like a JSON web token and never reach their dots.
QUELT_SCRUB_BENCH(JsonWebToken, u"eyJ-");
// Key prefixes with a body too short to count.
QUELT_SCRUB_BENCH(KeyPrefix, u"sk-1234 AIzaSy0123456789 ghp_1234 ");
// Runs one character short of a random run.
QUELT_SCRUB_BENCH(OpaqueRun, u"0123456789abcdef0123456789abcde.");
// One random run with dotted parts all the way.
QUELT_SCRUB_BENCH(DottedRun, u"0123456789abcdef0123456789abcdef.abcdefgh.abcdefgh.abcdefgh");
// Half surrogate pairs throughout.
QUELT_SCRUB_BENCH(HalfSurrogates, u"x\xD83D ");
// Ordinary prose with paths and ids, for scale.
QUELT_SCRUB_BENCH(Prose, u"session ses_3f2a9c1b7e4dFq8Lk2Mn0Pz1 failed in /home/me/project/src/main.cpp: token limit reached. ");

BENCHMARK(SensitiveKey)->RangeMultiplier(2)->Range(16 << 10, 256 << 10)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
