/*
 * Words and compares devices by name and rate alone, ignoring reachability and error text.
 */
#include "outputdevice.h"

QString describeDevice(const OutputDevice &device)
{
    return QString("%1 at %2 Hz").arg(device.name).arg(device.sampleRate);
}

bool sameDevice(const OutputDevice &a, const OutputDevice &b)
{
    return a.name == b.name && a.sampleRate == b.sampleRate;
}
