#pragma once

#include "outputdevice.h"

#include <QString>
#include <QtGlobal>

// What can go wrong with the run's output, as the experimenter is told it (outputFaultText()).
enum class OutputFault
{
    OpenFailed,    // the device could not be opened
    WriteFailed,   // writing to it failed
    Underrun,      // it ran out of data
    ServerGone,    // the device or the sound server went away
    Stopped,       // it stopped for another reason
};

// The one line the experimenter reads for `fault`, e.g. "the audio output ran out of data (an underrun)".
QString outputFaultText(OutputFault fault);

// The run's output as the trial sequence holds it: the output pulls the sequence's stream itself;
// the sequence asks whether it still runs, whether its server went away and which device it plays
// on, and ends it. PulseOutput is one; a test's model device is another.
class SequenceOutput
{
public:
    virtual ~SequenceOutput() = default;
    virtual bool outputStopped() const = 0;   // stopped: it takes nothing more from the stream
    // When the connection to the sound server was lost (monotonic ns), 0 while it holds.
    virtual qint64 lostAtNs() const = 0;
    // The device as the server last said, and whether it is suspended; refreshDevice() asks the
    // server again (true: the device, its rate or its suspension changed).
    virtual OutputDevice device() const = 0;
    virtual bool deviceSuspended() const = 0;
    virtual bool refreshDevice() = 0;
    // Ends the output without a click (what the server holds falls over `fadeFrames` frames) and
    // then deletes it; the stream it pulls goes with it.
    virtual void fadeOutAndDelete(qint64 fadeFrames) = 0;
};
