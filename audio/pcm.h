#pragma once

#include <QByteArray>
#include <QVector>

// Pure helpers of the playback path: the PCM bytes of a sound and the numbers of its format.

// The first `count` samples as 32-bit IEEE 754 floats, little-endian, no header: 4 bytes per
// sample, each the nearest single-precision value, no scaling or clipping. `count` is limited to
// 0..samples.size(), so nothing beyond the vector is read. A sample that is not a finite number
// within the float range (NaN, infinity, |x| > FLT_MAX) becomes 0, so it cannot reach the device.
QByteArray float32LittleEndian(const QVector<double> &samples, int count);

// The sample rate of the playback format: `samplingRate` (Hz) truncated toward zero to an int;
// 0 (an invalid format) when it is not a finite number from 1 to INT_MAX.
int playbackSampleRate(double samplingRate);

// Duration in whole milliseconds, rounded up, of `sampleCount` samples at `sampleRate` Hz;
// 0 when either is not positive.
int soundDurationMs(qint64 sampleCount, int sampleRate);

// First sample (0-based, from the trial's start) of interval `k` (0..3) of a trial whose intervals
// start `periodMs` ms apart at `sampleRate` Hz: round(k × periodMs × sampleRate / 1000). 0 for a
// negative k, period or rate.
qint64 intervalOnsetSample(int k, int periodMs, int sampleRate);

// Which of the output's two channels (left, right) play for an ear choice (Ear: 0 both, 1 left,
// 2 right); both for any other value.
QVector<bool> earChannels(int ear);

// Spreads `frames` mono float32 samples over interleaved channels, one frame per sample: a channel
// that is on gets the sample's 4 bytes bit for bit, one that is off exact zeros. `out` holds
// frames × on.size() × 4 bytes.
void spreadToChannels(const uchar *mono, qint64 frames, const QVector<bool> &on, uchar *out);

// One sound of a trial as the stream plays it: float32 little-endian PCM placed at `onset`
// (samples from the trial's start).
struct PlacedSound
{
    qint64 onset = 0;
    QByteArray pcm;
};

// Writes the samples [from, from + count) of a trial (0 = the trial's first sample; negative
// positions lie before it) into `out` as float32 little-endian bytes (4 × count): every sound at its
// onset, exact zeros where none plays. A sample that two sounds cover (a period shorter than a
// sound) is their sum; every other sample is copied bit for bit.
void mixTrialBlock(uchar *out, qint64 from, qint64 count, const QVector<PlacedSound> &sounds);

// The cos² ramps of the output's own starts and stops, frame by frame, as a sound's ramps are
// (rampGain(), sample for sample). A rise of r frames has the gain sin²(π i / 2r) at frame i: 0 at
// frame 0, 1 from frame r on (and 0 before frame 0). A fall of r frames begun at frame 0 has
// sin²(π (r − 1 − j) / 2r) at frame j: the rise read backwards, 1 before frame 0, 0 from frame r − 1
// on. With r ≤ 0 (abrupt) a rise is 1 from frame 0 and a fall 0 from frame 0.
double riseGain(qint64 i, qint64 r);
double fallGain(qint64 j, qint64 r);

// Multiplies `frames` interleaved float32 little-endian frames of `channels` channels in place by
// fallGain(first + f, r) for frame f (`first`: the block's first frame counted from the fall's
// start, negative before it). A gain of 0 writes exact (positive) zeros.
void applyFall(uchar *pcm, qint64 frames, int channels, qint64 first, qint64 r);

// The fall (frames) that ends the output where no ramp was asked for (End run, a sound failure, a
// calibration tone cut short at Go): 5 ms at `sampleRate` Hz, floor(rate × 5 / 1000); 0 for a rate
// that is not positive.
qint64 stopFadeFrames(int sampleRate);
// How far past the frame the server said it was reading that fall is written (ms): the server
// takes the stream in blocks, and on a loaded machine it may be a block further on when the fall
// arrives. A trial taken back under a box must begin later than this (and the question's round
// trip, and the device's hold), or its onset would sound before the fall.
const int stopFadeLeadMs = 20;
