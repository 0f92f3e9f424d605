#pragma once
// Waiting for a client's socket without blocking the thread: poll() for at most kProgressWaitSlice, then
// the Progress's wait_slice(), so that the window keeps painting and a cancel ends the wait. Stateless.
// Lower-case name: free functions, no class to name the file after.
#include <chrono>

#include "common/Progress.h"
#include "db/access/socket_calls.h"

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or one slice has passed, then tells `progress`.
// Returns the ready events, 0 when the slice passed. Throws OperationCancelled from the progress and
// DatabaseError when there is no socket or poll() fails.
short wait_for_socket(NativeSocket fd, short events, Progress& progress);

// Lets `duration` pass, telling `progress` every slice as a wait on a socket does.
void wait_idle(std::chrono::milliseconds duration, Progress& progress);
