/*
 * Reads and sleeps against the same clock, so a deadline needs no conversion.
 */
#include "monotonicclock.h"

#include <cerrno>
#include <time.h>

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void waitUntilMonotonicNs(qint64 ns)
{
    if (ns <= monotonicNs())
        return;
    timespec until;
    until.tv_sec = time_t(ns / 1'000'000'000);
    until.tv_nsec = long(ns % 1'000'000'000);
    // The deadline is absolute, so a signal's interruption adds no drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
