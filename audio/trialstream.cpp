#include "trialstream.h"

#include <QTimer>

#include <algorithm>
#include <vector>

#include <time.h>

namespace {
// Reads older than this no longer count for the clock (ns): a device whose clock drifts against
// the processor's by 100 ppm moves by 1 ms in 10 s.
const qint64 clockWindowNs = 10'000'000'000;

// Sample counts and nanoseconds at `rate` Hz, divided first so that days of samples cannot overflow.
qint64 samplesToNs(qint64 samples, qint64 rate)
{
    return samples / rate * 1'000'000'000 + samples % rate * 1'000'000'000 / rate;
}

qint64 nsToSamplesRoundedUp(qint64 ns, qint64 rate)
{
    const qint64 seconds = ns / 1'000'000'000;
    const qint64 rest = ns % 1'000'000'000;
    return seconds * rate + (rest * rate + 999'999'999) / 1'000'000'000;
}
} // namespace

qint64 TrialStream::nowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

TrialStream::TrialStream(int sampleRate, QObject *parent)
    : QIODevice(parent), rate(sampleRate > 0 ? sampleRate : 1)
{
}

bool TrialStream::isSequential() const
{
    return true;
}

// Endless: the output never finds its end and never goes idle on its own.
qint64 TrialStream::bytesAvailable() const
{
    return (qint64(1) << 40) + QIODevice::bytesAvailable();
}

void TrialStream::note(qint64 atNs, qint64 playedSamples)
{
    while (!reads.empty() && reads.front().atNs < atNs - clockWindowNs)
        reads.pop_front();
    reads.push_back({atNs, atNs - samplesToNs(playedSamples, rate)});
}

void TrialStream::setRoomProbe(std::function<qint64()> probe, qint64 capacityBytes)
{
    room = std::move(probe);
    capacity = capacityBytes;
    lastRoom = -1;
    reads.clear();
    if (!roomWatch) {
        roomWatch = new QTimer(this);
        roomWatch->setTimerType(Qt::PreciseTimer);
        connect(roomWatch, SIGNAL(timeout()), this, SLOT(watchRoom()));
    }
    roomWatch->start(1);
}

// The device asked for more: at this moment it holds capacity - room bytes beyond what it played.
// A late look only makes the moment seem later (see clockOffsetNs()).
void TrialStream::watchRoom()
{
    if (!room)
        return;
    const qint64 now = nowNs();
    const qint64 bytes = room();
    if (bytes < 0 || bytes > capacity) {
        lastRoom = -1;
        return;
    }
    if (lastRoom >= 0 && bytes > lastRoom)
        note(now, handed - (capacity - bytes) / 4);
    lastRoom = bytes;
}

qint64 TrialStream::readData(char *data, qint64 maxSize)
{
    const qint64 count = maxSize / 4;
    if (count <= 0)
        return 0;
    // A read also ties the stream to the clock: the device holds at most capacity - room bytes beyond
    // what it played (it may have played on since it made that room, so the tie can only seem late).
    // When the device asks for more the moment each write arrives, these are the only ties there are.
    // While the device is still filling up after the start it plays nothing yet: no tie then. It
    // then holds all that was handed out, and a tie would put the first sample's playing at this
    // moment, before the device has started (some 20 to 30 ms too early, and kept as the low end).
    if (room) {
        const qint64 bytes = room();
        const qint64 played = handed - (capacity - bytes) / 4;
        if (bytes >= 0 && bytes <= capacity / 4 && played > 0)
            note(nowNs(), played);
    } else {
        note(nowNs(), handed);
    }
    // What the output takes now leaves less room: the next growth is measured from here.
    lastRoom = -1;
    // Until its first sample is handed out, the trial follows the clock as it gets better (just
    // after the output started it has not heard the device yet).
    if (start > handed) {
        start = std::max(handed, sampleHeardAt(wanted));
        end = start + length;
    }

    uchar *out = reinterpret_cast<uchar *>(data);
    if (start >= 0 && handed + count > start && handed < end)
        mixTrialBlock(out, handed - start, count, trial);
    else
        std::fill(out, out + 4 * count, uchar(0));
    handed += count;
    if (start >= 0 && handed >= end) {
        // Played out of the stream: what is left is silence.
        trial.clear();
    }
    return 4 * count;
}

qint64 TrialStream::writeData(const char *, qint64)
{
    return -1;
}

qint64 TrialStream::clockOffsetNs() const
{
    if (reads.empty()) {
        // Nothing heard yet: the device is taken to be full, holding everything not yet played.
        const qint64 held = room ? capacity / 4 : 0;
        return nowNs() - samplesToNs(std::max<qint64>(handed - held, 0), rate);
    }
    // Looks that came late (a busy moment) only make the offset larger, and they are the common
    // fault; a rare look that seems early is not trusted alone. So the offset is the low end of the
    // window's values, not its very least: the twentieth part from the bottom.
    std::vector<qint64> offsets;
    offsets.reserve(reads.size());
    for (const Read &read : reads)
        offsets.push_back(read.offsetNs);
    const size_t rank = offsets.size() / 20;
    std::nth_element(offsets.begin(), offsets.begin() + rank, offsets.end());
    return offsets[rank];
}

qint64 TrialStream::heardAtNs(qint64 sample) const
{
    return clockOffsetNs() + samplesToNs(sample, rate);
}

qint64 TrialStream::sampleHeardAt(qint64 ns) const
{
    // Rounded up: the sample heard at or just after `ns`.
    return nsToSamplesRoundedUp(ns - clockOffsetNs(), rate);
}

qint64 TrialStream::placeTrial(const QVector<PlacedSound> &sounds, qint64 wantedNs)
{
    length = 0;
    for (const PlacedSound &sound : sounds)
        length = std::max(length, sound.onset + sound.pcm.size() / 4);
    trial = sounds;
    wanted = wantedNs;
    start = std::max(handed, sampleHeardAt(wantedNs));
    end = start + length;
    return start;
}

void TrialStream::clearTrial()
{
    trial.clear();
    start = end = -1;
    length = 0;
}

void TrialStream::resetClock()
{
    reads.clear();
}
