#pragma once

#include <cstddef>
#include <utility>

// The declared fields of a record, as jsonFields() and fieldList() return them:
//
//   static auto jsonFields() { return FieldSet{json::field("id", &OCSession::id), ...}; }
//   T::jsonFields().apply([&](const auto&... field) { ... });
//
// A std::tuple would serve, but its constructors' constraints cost every unit that includes a
// record: with a hundred records and a state of 58 fields, they were most of the compile time of a
// unit that only included the headers.
template <std::size_t I, class F>
struct FieldSlot {
    F field;
};

template <class Indices, class... Fs>
struct FieldSetBase;

template <std::size_t... I, class... Fs>
struct FieldSetBase<std::index_sequence<I...>, Fs...> : FieldSlot<I, Fs>... {
    constexpr explicit FieldSetBase(Fs... fields) : FieldSlot<I, Fs>{fields}... {}

    // Calls fn(field...) with every field in declaration order.
    template <class Fn>
    constexpr decltype(auto) apply(Fn&& fn) const
    {
        return std::forward<Fn>(fn)(static_cast<const FieldSlot<I, Fs>&>(*this).field...);
    }
};

template <class... Fs>
struct FieldSet : FieldSetBase<std::index_sequence_for<Fs...>, Fs...> {
    constexpr FieldSet(Fs... fields) : FieldSetBase<std::index_sequence_for<Fs...>, Fs...>(fields...) {}
};

template <class... Fs>
FieldSet(Fs...) -> FieldSet<Fs...>;
