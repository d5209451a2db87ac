#pragma once

#include <QtGlobal>

// The monotonic clock (CLOCK_MONOTONIC, as QElapsedTimer uses), in ns: the one clock the output's
// words from the server, the trial stream's moments and the lights are read on.
qint64 monotonicNs();
// Sleeps until monotonicNs() reaches `ns` (at once if it has).
void waitUntilMonotonicNs(qint64 ns);
