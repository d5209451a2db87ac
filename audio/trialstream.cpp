#include "trialstream.h"

#include "monotonicclock.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
// Reads older than this no longer count for the clock (ns): a device whose clock drifts against
// the processor's by 100 ppm moves by 1 ms in 10 s.
const qint64 clockWindowNs = 10'000'000'000;

// The server may change how far ahead of the listener it takes the stream (another program, or a
// recorder, asking the device for another latency): the ties from before then tell of another
// device. When every tie of the last half second lies this much later than the clock, the older
// ones are dropped (ns). A busy moment makes some ties late, not all of them for so long.
const qint64 recentSpanNs = 500'000'000;
const qint64 staleTiesNs = 5'000'000;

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
    return monotonicNs();
}

void TrialStream::waitUntilNs(qint64 ns)
{
    waitUntilMonotonicNs(ns);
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
    if (reads.front().atNs < atNs - recentSpanNs) {
        qint64 recentLowest = reads.back().offsetNs;
        for (auto read = reads.rbegin(); read != reads.rend() && read->atNs >= atNs - recentSpanNs; ++read)
            recentLowest = std::min(recentLowest, read->offsetNs);
        if (recentLowest > clockOffsetNs() + staleTiesNs) {
            while (reads.front().atNs < atNs - recentSpanNs)
                reads.pop_front();
        }
    }
}

void TrialStream::setClock(std::function<qint64()> source)
{
    clock = source ? std::move(source) : std::function<qint64()>(&TrialStream::nowNs);
    reads.clear();
}

void TrialStream::setCapacity(qint64 capacityBytes)
{
    capacity = std::max<qint64>(capacityBytes, 0);
    reads.clear();
}

void TrialStream::setHeardProbe(HeardProbe probe)
{
    heard = std::move(probe);
    reads.clear();
    if (!deviceWatch) {
        deviceWatch = new QTimer(this);
        deviceWatch->setTimerType(Qt::PreciseTimer);
        connect(deviceWatch, SIGNAL(timeout()), this, SLOT(watchDevice()));
    }
    deviceWatch->start(1);
}

// A word on what is heard. It comes a little after the moment it tells of, so it can only make the
// moment seem later (see clockOffsetNs()). Before the first frame is heard it ties nothing.
void TrialStream::watchDevice()
{
    qint64 atNs = 0;
    qint64 frame = 0;
    if (heard && heard(&atNs, &frame) && frame > 0)
        note(atNs, frame);
}

void TrialStream::setChannels(const QVector<bool> &playing)
{
    channelsOn = playing.isEmpty() ? QVector<bool>{true} : playing;
}

qint64 TrialStream::readData(char *data, qint64 maxSize)
{
    const qint64 count = maxSize / frameBytes();
    if (count <= 0)
        return 0;
    // Without word from the device, a read is the only tie there is: the device is taken to be full.
    if (!heard && capacity == 0)
        note(clock(), handed);
    // Until its first sample is handed out, the trial follows the clock as it gets better (just
    // after the output started it has not heard the device yet).
    if (start > handed) {
        start = earliestStart(wanted);
        end = start + length;
    }

    // The trial's samples are mixed in mono, then spread over the channels.
    const bool spread = channelsOn.size() > 1;
    if (spread && mono.size() < 4 * count)
        mono.resize(int(4 * count));
    uchar *out = spread ? reinterpret_cast<uchar *>(mono.data()) : reinterpret_cast<uchar *>(data);
    if (start >= 0 && handed + count > start && handed < end)
        mixTrialBlock(out, handed - start, count, trial);
    else
        std::fill(out, out + 4 * count, uchar(0));
    if (spread)
        spreadToChannels(out, count, channelsOn, reinterpret_cast<uchar *>(data));
    handed += count;
    if (start >= 0 && handed >= end) {
        // Played out of the stream: what is left is silence.
        trial.clear();
    }
    return frameBytes() * count;
}

qint64 TrialStream::writeData(const char *, qint64)
{
    return -1;
}

qint64 TrialStream::clockOffsetNs() const
{
    if (reads.empty()) {
        // Nothing heard yet: the device is taken to be full, holding everything not yet played.
        const qint64 held = capacity / frameBytes();
        return clock() - samplesToNs(std::max<qint64>(handed - held, 0), rate);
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

// The stream position heard at `ns`, or the next one handed out when that has gone. Before the
// device has been heard at all (the output just started, or ran dry) it may still be filling up
// and is handed a device's worth before it plays, so a trial goes no nearer than that: it can then
// still follow the clock once the device is heard.
qint64 TrialStream::earliestStart(qint64 ns) const
{
    qint64 first = std::max(handed, sampleHeardAt(ns));
    if (capacity > 0 && reads.empty())
        first = std::max(first, handed + capacity / frameBytes());
    return first;
}

qint64 TrialStream::placeTrial(const QVector<PlacedSound> &sounds, qint64 wantedNs)
{
    length = 0;
    for (const PlacedSound &sound : sounds)
        length = std::max(length, sound.onset + sound.pcm.size() / 4);
    trial = sounds;
    start = earliestStart(wantedNs);
    end = start + length;
    // From now on the trial keeps to the moment its first sample is to be heard as placed (later
    // than wanted when the stream could not start it sooner): that is when its lights are set for.
    wanted = std::max(wantedNs, heardAtNs(start));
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
