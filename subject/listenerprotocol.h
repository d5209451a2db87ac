#pragma once

// The codes the listener's window and the experimenter window exchange by their signals.
namespace ListenerProtocol {

// subjectResponded(int response): "I am ready"; any other response is the chosen interval, 1 to 4
// (the listener's window sends only 2 and 3).
constexpr int ReadyResponse = 0;

// soundPlaying(int index) and updateSubjectWindow(int index): 1 to 4 as that interval's sound starts;
// these once the last sound has ended and the answer is due, or when the trial's sound did not play
// in full (nothing to answer).
constexpr int LastSoundHeard = -1;
constexpr int SoundFailed = -2;

} // namespace ListenerProtocol
