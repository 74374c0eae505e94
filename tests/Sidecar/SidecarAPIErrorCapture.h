#pragma once

#include "Sidecar/SidecarAPIError.h"

#include <gtest/gtest.h>

// The SidecarAPIError a call throws; a test failure when it throws none.
template <class F>
SidecarAPIError apiErrorOf(F&& call)
{
    try {
        call();
    } catch (const SidecarAPIError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a SidecarAPIError";
    return SidecarAPIError::invalidIdentifier();
}
