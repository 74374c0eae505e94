#pragma once

#include "Async/DescribedError.h"

#include <QString>

#include <exception>
#include <optional>

// A failure an effect's operation threw (never a cancellation, never after its effect was
// cancelled), as the failure handler given to Effect::run receives it.
struct EffectFailure {
    QString description; // describeFailure(error): our errors' own fixed text
    std::exception_ptr error;

    // The failure as `E` when it is one (a copy), e.g. failure.as<SidecarAPIError>().
    template <class E>
    std::optional<E> as() const
    {
        try {
            std::rethrow_exception(error);
        } catch (const E& typed) {
            return typed;
        } catch (...) {
            return std::nullopt;
        }
    }
};
