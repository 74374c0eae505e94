#pragma once

#include "Json.h"

// A JSON field whose value is a secret (a token, a password, an authorization header):
//
//   json::secret(json::field("authHeader", &D::authHeader))
//
// It is coded exactly like the field it wraps; only descriptions (dumps, diffs, test failures)
// print "<redacted>" in its place.
namespace json {

template <class F>
struct SecretField : F {};

template <class F>
constexpr SecretField<F> secret(F field)
{
    return SecretField<F>{field};
}

template <class F>
inline constexpr bool isSecretField = false;
template <class F>
inline constexpr bool isSecretField<SecretField<F>> = true;

} // namespace json
