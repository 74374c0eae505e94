#pragma once

#include "Json.h"

// A report of the engine's health state. Nothing creates or shows one yet; it keeps its JSON form.
struct SidecarHealthSnapshot {
    enum class Status { starting, ready, degraded, failed, stopped };

    Status status = Status::starting;
    QString detail;
    std::optional<qint64> port;
    qint64 retryBudgetRemaining = 0;

    bool operator==(const SidecarHealthSnapshot&) const = default;

    // Defined below, once the status names are known.
    static auto jsonFields();
};

template <>
struct json::EnumNames<SidecarHealthSnapshot::Status> {
    using S = SidecarHealthSnapshot::Status;
    static constexpr std::array<std::pair<S, std::string_view>, 5> table{{
        {S::starting, "starting"},
        {S::ready, "ready"},
        {S::degraded, "degraded"},
        {S::failed, "failed"},
        {S::stopped, "stopped"},
    }};
};

inline auto SidecarHealthSnapshot::jsonFields()
{
    return FieldSet{
        json::field("status", &SidecarHealthSnapshot::status),
        json::field("detail", &SidecarHealthSnapshot::detail),
        json::field("port", &SidecarHealthSnapshot::port),
        json::field("retryBudgetRemaining", &SidecarHealthSnapshot::retryBudgetRemaining),
    };
}

QUELT_JSON_EXTERN_RECORD(SidecarHealthSnapshot);
