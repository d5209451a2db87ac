/*
 * Turns an OutputFault into fixed text for the experimenter through a single switch.
 */
#include "sequenceoutput.h"

QString outputFaultText(OutputFault fault)
{
    switch (fault) {
    case OutputFault::OpenFailed:
        return "the audio device could not be opened";
    case OutputFault::WriteFailed:
        return "writing to the audio device failed";
    case OutputFault::Underrun:
        return "the audio output ran out of data (an underrun)";
    case OutputFault::ServerGone:
        return "the audio device or the sound server went away";
    case OutputFault::Stopped:
        break;
    }
    // Stopped breaks out to here, as would a value that matches no enumerator.
    return "the audio output stopped";
}
