#pragma once

#include "Async/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Several requests at once, their results in the order they were given.
//
//   const auto health = [api](CancellationToken t) { return api.health(t); };
//   const auto plans = [api](CancellationToken t) { return api.plans(t); };
//   auto [h, p] = co_await fanOut(token, health, plans);
//
// Name the callables: GCC 12 destroys a lambda temporary of a co_await expression twice.
//
// Each request is a callable taking a CancellationToken and returning a QCoro::Task; every one is
// started at once, in the given order, under its own child token of `parent`. Results are taken
// in that order. When a request fails, the failure reported is that of the first failed request in
// the given order, not the first to fail in time: a later request that fails early is noticed only
// once every request before it has finished. Then every request after it is cancelled (their I/O
// is aborted through their tokens), waited for until it has ended, and the failure is rethrown;
// their results are dropped. Nothing outlives the call. Cancelling `parent` cancels every request,
// and the first cancellation in the given order is what the caller sees.
//
// Callables are copied into the running requests, so a lambda's captures stay alive for as long
// as its request runs. A request returning QCoro::Task<void> gives std::monostate. Main thread only.

namespace fan_out_detail {

template <class F>
using TaskValue = typename std::invoke_result_t<F&, CancellationToken>::value_type;

template <class T>
using Slot = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class F>
using ResultOf = Slot<TaskValue<F>>;

// Runs one request to its end and keeps its value in `slot`.
template <class F, class Store>
QCoro::Task<> run(F request, CancellationToken token, Store store)
{
    auto pending = request(std::move(token));
    if constexpr (std::is_void_v<TaskValue<F>>) {
        co_await std::move(pending);
        store(std::monostate{});
    } else {
        TaskValue<F> value = co_await std::move(pending);
        store(std::move(value));
    }
}

// Waits for the started requests in order; on the first failure cancels and drains the rest.
inline QCoro::Task<> awaitInOrder(std::vector<QCoro::Task<>> tasks, std::vector<CancellationToken> tokens)
{
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        std::exception_ptr failure;
        try {
            co_await std::move(tasks[i]);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        for (std::size_t j = i + 1; j < tasks.size(); ++j)
            tokens[j].cancel();
        for (std::size_t j = i + 1; j < tasks.size(); ++j) {
            try {
                co_await std::move(tasks[j]);
            } catch (...) {
                // Dropped: only the first failure in order is reported.
            }
        }
        std::rethrow_exception(failure);
    }
}

template <class Slots, std::size_t... I, class... F>
void startEach(const std::shared_ptr<Slots>& slots, const CancellationToken& parent,
               std::vector<CancellationToken>& tokens, std::vector<QCoro::Task<>>& tasks,
               std::index_sequence<I...>, F... requests)
{
    (
        [&] {
            tokens.push_back(parent.child());
            auto store = [slots](ResultOf<F> value) { std::get<I>(*slots).emplace(std::move(value)); };
            tasks.push_back(run(std::move(requests), tokens.back(), std::move(store)));
        }(),
        ...);
}

template <class... T>
std::tuple<T...> takeAll(std::tuple<std::optional<T>...>& slots)
{
    return std::apply([](auto&... slot) { return std::tuple<T...>(std::move(*slot)...); }, slots);
}

} // namespace fan_out_detail

// The variadic form: one result per request, as a tuple in the given order.
template <class... F>
    requires(sizeof...(F) > 0 && (std::invocable<F&, CancellationToken> && ...))
QCoro::Task<std::tuple<fan_out_detail::ResultOf<F>...>> fanOut(CancellationToken parent, F... requests)
{
    using Slots = std::tuple<std::optional<fan_out_detail::ResultOf<F>>...>;
    auto slots = std::make_shared<Slots>();
    std::vector<CancellationToken> tokens;
    std::vector<QCoro::Task<>> tasks;
    tokens.reserve(sizeof...(F));
    tasks.reserve(sizeof...(F));
    fan_out_detail::startEach(slots, parent, tokens, tasks, std::index_sequence_for<F...>{}, std::move(requests)...);
    co_await fan_out_detail::awaitInOrder(std::move(tasks), std::move(tokens));
    co_return fan_out_detail::takeAll(*slots);
}

// The homogeneous form: one result per request, as a vector in the given order.
template <class F>
    requires std::invocable<F&, CancellationToken>
QCoro::Task<std::vector<fan_out_detail::ResultOf<F>>> fanOut(CancellationToken parent, std::vector<F> requests)
{
    using T = fan_out_detail::ResultOf<F>;
    auto slots = std::make_shared<std::vector<std::optional<T>>>(requests.size());
    std::vector<CancellationToken> tokens;
    std::vector<QCoro::Task<>> tasks;
    tokens.reserve(requests.size());
    tasks.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        tokens.push_back(parent.child());
        auto store = [slots, i](T value) { (*slots)[i].emplace(std::move(value)); };
        tasks.push_back(fan_out_detail::run(std::move(requests[i]), tokens.back(), std::move(store)));
    }
    co_await fan_out_detail::awaitInOrder(std::move(tasks), std::move(tokens));
    std::vector<T> results;
    results.reserve(slots->size());
    for (auto& slot : *slots)
        results.push_back(std::move(*slot));
    co_return results;
}
