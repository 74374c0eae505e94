#pragma once

#include <functional>
#include <type_traits>
#include <typeindex>

// Names a long-running effect: any enumeration value, e.g. CancelID(SidecarCancelID::eventStream).
// Values of different enumerations never collide, whatever their numbers.
class CancelID {
public:
    template <class E>
        requires std::is_enum_v<E>
    CancelID(E value) : m_type(typeid(E)), m_value(static_cast<long long>(value)) {}

    bool operator==(const CancelID&) const = default;
    std::size_t hash() const { return m_type.hash_code() * 31u + std::hash<long long>()(m_value); }

private:
    std::type_index m_type;
    long long m_value;
};

template <>
struct std::hash<CancelID> {
    std::size_t operator()(const CancelID& id) const { return id.hash(); }
};
