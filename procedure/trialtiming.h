#pragma once

// Period of the interval timer in ms: trunc(1000 × silentInterval + 1000 × D), D the longer of the
// two durations (the deviant's on a tie); silent interval and durations in seconds. The sum is
// formed in double precision in that order. A sum below 0 or not a number gives 0, one beyond
// INT_MAX gives INT_MAX, so the timer always receives a period it can run.
int intervalPeriodMs(double silentInterval, double durationStd, double durationDev);

// How long (ms) the answer's feedback shows: at most 500 ms, and ending at least 100 ms before the
// next trial's first sound, one period (ms) after the answer; 0 (none) when that leaves under 50 ms.
int feedbackDurationMs(int periodMs);
