#include "trialstream.h"

#include <QTimer>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <time.h>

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
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void TrialStream::waitUntilNs(qint64 ns)
{
    if (ns <= nowNs())
        return;
    timespec until;
    until.tv_sec = time_t(ns / 1'000'000'000);
    until.tv_nsec = long(ns % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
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
// A late look only makes the moment seem later (see clockOffsetNs()): the moment is read after the
// room, so that a wait between the two cannot make it seem earlier.
void TrialStream::watchRoom()
{
    if (!room)
        return;
    const qint64 bytes = room();
    const qint64 now = clock();
    if (bytes < 0 || bytes > capacity) {
        lastRoom = -1;
        return;
    }
    // Room that grows before anything was played (the server asking in parts while it fills up)
    // ties nothing.
    const qint64 played = handed - (capacity - bytes) / frameBytes();
    if (lastRoom >= 0 && bytes > lastRoom && played > 0)
        note(now, played);
    lastRoom = bytes;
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
    // A read also ties the stream to the clock: the device holds at most capacity - room bytes beyond
    // what it played (it may have played on since it made that room, so the tie can only seem late).
    // When the device asks for more the moment each write arrives, these are the only ties there are.
    // While the device is still filling up after the start it plays nothing yet: no tie then. It
    // then holds all that was handed out, and a tie would put the first sample's playing at this
    // moment, before the device has started (some 20 to 30 ms too early, and kept as the low end).
    if (room) {
        const qint64 bytes = room();
        const qint64 played = handed - (capacity - bytes) / frameBytes();
        if (bytes >= 0 && bytes <= capacity / 4 && played > 0)
            note(clock(), played);
    } else {
        note(clock(), handed);
    }
    // What the output takes now leaves less room: the next growth is measured from here.
    lastRoom = -1;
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
        const qint64 held = room ? capacity / frameBytes() : 0;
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
    if (room && reads.empty())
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
