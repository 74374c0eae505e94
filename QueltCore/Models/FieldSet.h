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
    // Calls fn(field...) with every field in declaration order.
    template <class Fn>
    constexpr decltype(auto) apply(Fn&& fn) const
    {
        return std::forward<Fn>(fn)(static_cast<const FieldSlot<I, Fs>&>(*this).field...);
    }
};

// An aggregate: FieldSet{json::field(...), ...} builds each field in its slot. A constructor taking
// the fields would copy them, and for fields that carry a fallback value that copy is real code,
// emitted once per record.
template <class... Fs>
struct FieldSet : FieldSetBase<std::index_sequence_for<Fs...>, Fs...> {};

template <class... Fs>
FieldSet(Fs...) -> FieldSet<Fs...>;
