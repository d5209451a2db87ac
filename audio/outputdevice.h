#pragma once

#include <QString>

// What the sound server says about an output device: whether it could be reached at all, the
// device's name and the rate (Hz) it runs at.
struct OutputDevice
{
    bool reachable = false;
    QString name;          // the sink's name, e.g. alsa_output.pci-0000_00_1f.3.analog-stereo
    int sampleRate = 0;    // Hz, 0 when unknown
    QString error;         // why the server or its device could not be asked
};

// "name at rate Hz", as the experimenter is told a device.
QString describeDevice(const OutputDevice &device);
// The same device at the same rate.
bool sameDevice(const OutputDevice &a, const OutputDevice &b);
