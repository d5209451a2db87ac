#pragma once

// Makes a write beyond the process's file-size limit (ulimit -f, RLIMIT_FSIZE) fail with EFBIG
// ("File too large") instead of killing the program with SIGXFSZ: the journal reports it as it
// reports a full disk, the answers stay in memory, and the sound client's shared-memory pool
// (64 MB, met at Go) falls back to what the limit allows. Called once, before any window opens.
void ignoreFileSizeSignal();
