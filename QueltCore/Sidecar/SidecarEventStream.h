#pragma once

#include "Models/SidecarEvent.h"
#include "Models/SidecarRuntimeDescriptor.h"
#include "Async/AsyncStream.h"
#include "Networking/EventStreamClient.h"
#include "Sidecar/DeltaCoalescer.h"
#include "Async/CancellationToken.h"

#include <QNetworkRequest>

#include <functional>

// The engine's global event stream: GET "global/event" with the engine's Authorization value and no
// timeout, each data line parsed into a SidecarEvent (lines that give none are dropped). The stream
// ends when the engine closes the connection and fails with the reader's EventStreamError when the
// connection fails; it never reconnects (the reducer does, 2 seconds later). Cancelling `token`, or
// letting go of the stream, drops the connection. Like the reader, it holds at most
// eventStreamCapacity parsed events for a slow consumer and meanwhile takes no more from the reader.
//
// The reducer reads it as coalescedDeltas(connect(descriptor, token), 150, clock, token).
struct SidecarEventStream {
    std::function<AsyncStream<SidecarEvent>(SidecarRuntimeDescriptor descriptor, CancellationToken token)> connect;

    static SidecarEventStream live(EventStreamClient reader = EventStreamClient::live());
    // The request `connect` sends.
    static QNetworkRequest request(const SidecarRuntimeDescriptor& descriptor);
};
