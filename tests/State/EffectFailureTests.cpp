/*
 * Tests how an error thrown inside an effect turns into an action. The local reducer maps each
 * Action case to an effect that throws a SidecarAPIError, paired with one of: a custom failure
 * handler, the stock failWith handler, a handler that returns nothing, or no handler. Most tests
 * drive a TestStore on a TestClock so they can receive the failure action, advance time past a
 * sleep or cancel it. One test uses a live Store and checks that an unhandled failure becomes a
 * single log line.
 */
#include "State/FieldList.h"
#include "State/Store.h"
#include "TestStore.h"

#include "Sidecar/SidecarAPIError.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace effect_failure_tests {

namespace {

// The id under which the slow load is registered, so that StopLoading can cancel it.
enum class WorkCancelID { work };

struct Load {
    static constexpr const char* caseName = "load";
    // The HTTP status the effect throws, 500 unless the test gives one.
    int status = 500;
    bool operator==(const Load&) const = default;
};
struct LoadUnhandled {
    static constexpr const char* caseName = "loadUnhandled";
    bool operator==(const LoadUnhandled&) const = default;
};
struct LoadAndLogOnly {
    static constexpr const char* caseName = "loadAndLogOnly";
    bool operator==(const LoadAndLogOnly&) const = default;
};
struct LoadSlowly {
    static constexpr const char* caseName = "loadSlowly";
    bool operator==(const LoadSlowly&) const = default;
};
struct StopLoading {
    static constexpr const char* caseName = "stopLoading";
    bool operator==(const StopLoading&) const = default;
};
struct LoadUsual {
    static constexpr const char* caseName = "loadUsual";
    bool operator==(const LoadUsual&) const = default;
};
struct LoadFailed {
    static constexpr const char* caseName = "loadFailed";
    QString message;
    int status = 0;
    bool operator==(const LoadFailed&) const = default;
    // Lists both fields so the test store can compare and describe this action field by field.
    static constexpr auto fieldList()
    {
        return FieldSet{fieldlist::field("message", &LoadFailed::message), fieldlist::field("status", &LoadFailed::status)};
    }
};
using Action = std::variant<Load, LoadUsual, LoadUnhandled, LoadAndLogOnly, LoadSlowly, StopLoading, LoadFailed>;

struct State {
    QString lastError;
    bool operator==(const State&) const = default;
    // Lets a failed state expectation be shown as a per-field diff.
    static constexpr auto fieldList() { return FieldSet{fieldlist::field("lastError", &State::lastError)}; }
};

using E = Effect<Action>;

// What a reducer's failure action carries: the description, and what a handler can read off the type.
std::optional<Action> loadFailed(const EffectFailure& failure)
{
    // Yields the thrown error only when it is a SidecarAPIError. A failure of any other type
    // reports -1 as the status.
    const auto api = failure.as<SidecarAPIError>();
    return LoadFailed{failure.description, api ? api->status() : -1};
}

E reduce(State& state, const Action& action)
{
    if (const auto* load = std::get_if<Load>(&action)) {
        const int status = load->status;
        // The status is captured by value, so the running effect does not read the action after
        // reduce returns.
        return E::run([status](Send<Action>, EffectContext) -> QCoro::Task<> {
            throw SidecarAPIError::httpError(status);
            // The unreachable co_return makes the lambda a coroutine, which the throw alone would
            // not.
            co_return;
        }, loadFailed);
    }
    if (std::holds_alternative<LoadUsual>(action)) {
        return E::run([](Send<Action>, EffectContext) -> QCoro::Task<> {
            throw SidecarAPIError::httpError(401);
            co_return;
        }, E::failWith<LoadFailed>());
    }
    if (std::holds_alternative<LoadUnhandled>(action)) {
        return E::run([](Send<Action>, EffectContext) -> QCoro::Task<> {
            throw SidecarAPIError::httpError(503);
            co_return;
        });
    }
    if (std::holds_alternative<LoadAndLogOnly>(action)) {
        return E::run([](Send<Action>, EffectContext) -> QCoro::Task<> {
            throw SidecarAPIError::httpError(404);
            // Returning nullopt handles the failure without sending any action.
            co_return;
        }, [](const EffectFailure&) -> std::optional<Action> { return std::nullopt; });
    }
    if (std::holds_alternative<LoadSlowly>(action)) {
        // An aborted request fails with its own transport error rather than a CancellationError.
        return E::run([](Send<Action>, EffectContext context) -> QCoro::Task<> {
                   try {
                       co_await context.sleep(1000);
                   } catch (const CancellationError&) {
                       // When the sleep is cancelled, the coroutine rethrows a transport error.
                       // The store must still send nothing for a cancelled effect.
                       throw SidecarAPIError::transport(QNetworkReply::OperationCanceledError,
                                                        QString::fromLatin1("Operation canceled"));
                   }
                   // Reached only when the full 1000 ms pass, which gives LoadFailed with status
                   // 500.
                   throw SidecarAPIError::httpError(500);
               }, loadFailed)
            .cancellable(WorkCancelID::work, CancelInFlight::yes);
    }
    if (std::holds_alternative<StopLoading>(action))
        return E::cancel(WorkCancelID::work);
    if (const auto* failed = std::get_if<LoadFailed>(&action))
        state.lastError = failed->message;
    return E::none();
}

} // namespace

TEST(EffectFailure, AFailingEffectSendsItsFailureAction)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.send(Load{502});
    // The description reads "Sidecar returned HTTP 502", and the custom handler copies the thrown
    // status 502.
    store.receive(LoadFailed{QStringLiteral("Sidecar returned HTTP 502"), 502},
                  [](State& s) { s.lastError = QStringLiteral("Sidecar returned HTTP 502"); });
}

TEST(EffectFailure, TheUsualHandlerSendsTheDescriptionAsTheCasePayload)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.send(LoadUsual{});
    // The status is 0 although 401 was thrown, because the stock handler sets only the message.
    store.receive(LoadFailed{QStringLiteral("Sidecar returned HTTP 401"), 0},
                  [](State& s) { s.lastError = QStringLiteral("Sidecar returned HTTP 401"); });
}

TEST(EffectFailure, AFailureAfterCancellationSendsNothing)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.send(LoadSlowly{});
    store.send(StopLoading{});
    // Advancing well past the 1000 ms sleep shows that no late failure action appears and no
    // effect is left running.
    clock.advance(5000);
    EXPECT_EQ(store.pendingReceived(), 0u);
    EXPECT_EQ(store.runningEffects(), 0);
}

TEST(EffectFailure, AFailureWhoseTimeCameSendsItsActionOnTheTestClock)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.send(LoadSlowly{});
    // Exactly the sleep's length is enough for the HTTP 500 to be thrown and its action delivered.
    clock.advance(1000);
    store.receive<LoadFailed>([](State& s) { s.lastError = QStringLiteral("Sidecar returned HTTP 500"); });
}

TEST(EffectFailure, AHandlerMayOnlyLogAndSendNothing)
{
    TestClock clock;
    TestStore<State, Action> store(State{}, reduce, clock.clock());
    store.send(LoadAndLogOnly{});
    EXPECT_EQ(store.pendingReceived(), 0u);
}

TEST(EffectFailure, AnUnhandledErrorFailsATestStoreTestWithItsDescription)
{
    TestClock clock;
    auto unhandled = [&] {
        // The store lives inside the lambda, so its failure is reported while
        // EXPECT_NONFATAL_FAILURE is watching.
        TestStore<State, Action> store(State{}, reduce, clock.clock());
        store.send(LoadUnhandled{});
    };
    EXPECT_NONFATAL_FAILURE(unhandled(), "Effect failed with no failure action: Sidecar returned HTTP 503");
}

namespace {
// A global pointer, because a Qt message handler is a plain function that cannot capture the list.
QStringList* capturedLines = nullptr;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLines)
        capturedLines->append(message);
}
} // namespace

TEST(EffectFailure, TheLiveStoreLogsAnUnhandledErrorInOneTaggedLine)
{
    QStringList lines;
    capturedLines = &lines;
    // The handler is installed before the store exists and restored only after it is destroyed, so
    // any line written while the store lives or tears down is caught.
    const auto previous = qInstallMessageHandler(captureMessages);
    {
        TestClock clock;
        Store<State, Action> store(State{}, reduce, clock.clock());
        store.send(LoadUnhandled{});
        // The unhandled failure changes nothing, since no action is sent.
        EXPECT_EQ(store.state(), State{});
    }
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    // Exactly one line, tagged and carrying the error's description.
    EXPECT_EQ(lines, QStringList{QStringLiteral("[QueltCode] Effect failed with no failure action: Sidecar returned HTTP 503")});
}

} // namespace effect_failure_tests
