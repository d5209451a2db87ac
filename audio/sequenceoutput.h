#pragma once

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

// The run's output as the trial sequence watches it while a trial plays: the output pulls the
// sequence's stream itself; the sequence only asks whether it still runs and whether its server
// went away. PulseOutput is one; a test's model device is another.
class SequenceOutput
{
public:
    virtual ~SequenceOutput() = default;
    virtual bool outputStopped() const = 0;   // stopped: it takes nothing more from the stream
    // When the connection to the sound server was lost (monotonic ns), 0 while it holds.
    virtual qint64 lostAtNs() const = 0;
};
