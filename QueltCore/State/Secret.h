#pragma once

#include <type_traits>
#include <utility>

// Secrets by type. A type that is always secret (a key map, a password) says so once and every
// dump, diff and test failure prints "<redacted>" in its place, wherever it appears:
//
//   struct ProviderKeys { ...; static constexpr bool isSecret = true; };
//   template <> struct IsSecret<QByteArray> : std::true_type {};   // or specialize the trait
//   Secret<QString> password;                                      // or wrap one value
//
// Field lists (FieldList.h) and JSON field lists (Models/JsonSecret.h) mark single fields instead.
template <class T>
struct IsSecret : std::bool_constant<requires { requires T::isSecret; }> {};

template <class T>
concept SecretType = IsSecret<std::remove_cvref_t<T>>::value;

// One value that is always redacted when described; otherwise it behaves like the value it holds.
template <class T>
struct Secret {
    T value{};

    Secret() = default;
    Secret(T v) : value(std::move(v)) {}

    const T& operator*() const { return value; }
    T& operator*() { return value; }
    const T* operator->() const { return &value; }
    T* operator->() { return &value; }

    bool operator==(const Secret&) const = default;
};

template <class T>
struct IsSecret<Secret<T>> : std::true_type {};

inline constexpr const char* redactedText = "<redacted>";
