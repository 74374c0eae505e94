#pragma once

#include <QString>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <variant>

// The name of an action's case, for test failures and log lines. Each alternative of an action
// variant declares it:
//
//   struct SessionsLoaded { static constexpr const char* caseName = "sessionsLoaded"; ... };
//
// A type that declares none is named after its C++ type (without namespaces).
template <class T>
QString caseNameOf()
{
    if constexpr (requires { T::caseName; }) {
        return QString::fromUtf8(T::caseName);
    } else {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        QString name = QString::fromUtf8(status == 0 && demangled ? demangled : typeid(T).name());
        std::free(demangled);
        // The last component outside template arguments: "(anonymous namespace)::Tick" is "Tick".
        int depth = 0;
        for (qsizetype i = name.size() - 1; i > 0; --i) {
            const QChar c = name.at(i);
            if (c == QLatin1Char('>'))
                ++depth;
            else if (c == QLatin1Char('<'))
                --depth;
            else if (depth == 0 && c == QLatin1Char(':') && name.at(i - 1) == QLatin1Char(':'))
                return name.mid(i + 1);
        }
        return name;
    }
}

template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

// For an action type with a caseName(action) of its own or a variant, the case it holds; for any
// other action, the name of its type.
template <class V>
QString actionCaseName(const V& action)
{
    if constexpr (requires { caseName(action); }) // an action type that names its own cases
        return QString::fromUtf8(caseName(action));
    else if constexpr (IsVariant<V>::value)
        return std::visit([](const auto& alternative) { return caseNameOf<std::decay_t<decltype(alternative)>>(); },
                          action);
    else
        return caseNameOf<V>();
}
