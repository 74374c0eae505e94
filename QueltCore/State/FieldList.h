#pragma once

#include "Describe.h"

#include <QStringList>

#include <tuple>

// Fields by declaration: a record lists its fields once, and equality, change reports, dumps and
// test diffs all follow that list.
//
//   struct State {
//       QString email;
//       QString password;
//       static constexpr auto fieldList()
//       {
//           return FieldSet{fieldlist::field("email", &State::email),
//                             fieldlist::secret("password", &State::password)};
//       }
//   };
//
// A secret field prints "<redacted>" in dumps and diffs; it still counts for equality and changes.
namespace fieldlist {

template <class T, class M>
struct Field {
    const char* name;
    M T::*member;
    bool secret;
};

template <class T, class M>
constexpr Field<T, M> field(const char* name, M T::*member)
{
    return Field<T, M>{name, member, false};
}

template <class T, class M>
constexpr Field<T, M> secret(const char* name, M T::*member)
{
    return Field<T, M>{name, member, true};
}

// The field names, in declaration order.
template <class T>
QStringList names()
{
    QStringList out;
    T::fieldList().apply([&](const auto&... f) { (out.append(QString::fromUtf8(f.name)), ...); });
    return out;
}

// The names of the fields whose values differ, in declaration order.
template <class T>
QStringList changed(const T& before, const T& after)
{
    QStringList out;
    T::fieldList().apply([&](const auto&... f) {
        ((before.*(f.member) == after.*(f.member) ? void() : out.append(QString::fromUtf8(f.name))), ...);
    });
    return out;
}

template <class T>
bool equal(const T& a, const T& b)
{
    return T::fieldList().apply([&](const auto&... f) { return ((a.*(f.member) == b.*(f.member)) && ...); });
}

// One "name: value" line per field; secret fields print "<redacted>".
template <class T>
QString dump(const T& value)
{
    QStringList lines;
    describing::forEachField(value, [&](const QString& name, bool isSecret, const auto& member) {
        lines << name + QStringLiteral(": ") + (isSecret ? QString::fromLatin1(redactedText) : describeValue(member));
    });
    return lines.join(QLatin1Char('\n'));
}

} // namespace fieldlist
