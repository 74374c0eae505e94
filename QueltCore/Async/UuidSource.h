#pragma once

#include <QUuid>

#include <functional>

// Where new identifiers come from, injected beside the clock so a reducer's ids are exact in tests.
struct UuidSource {
    std::function<QUuid()> next;

    QUuid operator()() const { return next(); }

    // Random (version 4) identifiers.
    static UuidSource live();
    // 00000000-0000-0000-0000-000000000001, …002, …: copies share one count.
    static UuidSource counting();
};
