#pragma once

#include <QString>
#include <QStringList>

// How record values are written into the parameter panel and how the panel's texts are read,
// and the ranges within which a panel value can make a valid run.
namespace PanelFormats {

// Written forms of a record value.
QString fixed(double value, int decimals);   // 'f' notation with the given number of decimals
QString shortest(double value);              // 'g' notation, 6 significant digits
QString integer(int value);                  // base 10

// Read forms of a panel text; a text that does not parse reads as 0. A point is the decimal
// separator whatever the system language; "nan" and "inf" parse, so ranges must catch them.
double number(const QString &text);
int wholeNumber(const QString &text);

// Samples of a sound: floor(samplingRate × duration) for Hz and seconds, rounded down, not to
// nearest (44100 Hz × 0.7 s gives 30869).
int sampleCount(double samplingRate, double duration);

// Results file name: subCode "_" sesTypeName sesNum (zero-padded to at least 3 characters, a minus
// sign counting toward the width) "_" soundTypeName "_" mainParameterName ".txt".
QString resultsFilename(const QString &subCode, const QString &sesTypeName, int sesNum,
                        const QString &soundTypeName, const QString &mainParameterName);

// The accepted range of a panel value, in the panel's own unit (Hz, %, ms, counts). The low end
// is excluded when lowIncluded is false. NaN is inside no range.
struct Range
{
    double low;
    double high;
    bool lowIncluded;
    bool integral;      // the field is read as an integer
};

bool inRange(double value, const Range &range);
QString describe(const Range &range);   // "from 1 to 1000", "more than 0, at most 1000000"

// The message of a refused panel reading: one line per refused field ("<field>: <range>").
QString refusalMessage(const QStringList &refusedFields);

// Ranges of the numeric panel fields. Together they guarantee at least one sample per sound
// (1000 Hz × 1 ms) and an interval period of at least 1 ms, and keep sample counts and
// frequency ratios finite and far inside int.
const Range carrierFreqStdRange{0.0, 1000000.0, false, false};   // Hz; 0 would divide by zero
const Range carrierFreqDevRange{0.0, 1000000.0, true, false};    // Hz
const Range modFreqRange{0.0, 1000000.0, true, false};           // Hz
const Range modDepthRange{0.0, 100.0, true, false};              // %
const Range durationRange{1.0, 10000.0, true, false};            // ms
const Range nReversalsRange{1.0, 1000.0, true, true};
const Range nReversalsToCalcRange{1.0, 1000.0, true, true};      // then limited to nReversals
const Range silentIntervalRange{0.0, 60000.0, true, false};      // ms
const Range samplingRateRange{1000.0, 192000.0, true, false};    // Hz
// Frequency difference (Hz): from 0 to the standard carrier frequency just read.
Range freqDiffRange(double carrierFreqStd);

} // namespace PanelFormats
