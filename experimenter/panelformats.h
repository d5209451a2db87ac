#pragma once

#include <QString>
#include <QStringList>

// How record values are written into the parameter panel and how the panel's texts are read, how
// an accepted range is checked and described, the sounds' limit, and the results file's name.
namespace PanelFormats {

// Written forms of a record value.
QString fixed(double value, int decimals);   // 'f' notation with the given number of decimals
QString shortest(double value);              // 'g' notation, 6 significant digits
QString integer(int value);                  // base 10

// Read forms of a panel text; a text that does not parse reads as 0. A point is the decimal
// separator whatever the system language; "nan" and "inf" parse, so ranges must catch them.
double number(const QString &text);
int wholeNumber(const QString &text);
// True when the text is a whole number of 0 or more (blanks around it allowed).
bool isCount(const QString &text);

// A results folder as typed: "~" and "~/..." mean the home folder; anything else as it stands.
// Empty for an empty text. A folder that is then not absolute cannot be meant (it would land
// wherever the program was started).
QString resolveFolder(const QString &text);

// Samples of a sound: floor(samplingRate × duration) for Hz and seconds, rounded down, not to
// nearest (44100 Hz × 0.7 s gives 30869).
int sampleCount(double samplingRate, double duration);

// Results file name: subCode "_" sesTypeName sesNum (zero-padded to at least 3 characters, a minus
// sign counting toward the width) "_" soundTypeName "_" mainParameterName ".txt", made safe by
// safeFileName().
// A run of a session of several (run 1 or more) has "_run" and its number after the session number.
QString resultsFilename(const QString &subCode, const QString &sesTypeName, int sesNum,
                        const QString &soundTypeName, const QString &mainParameterName, int run = 0);

// A name that stays one file inside its folder: every path separator ('/' and '\\'), NUL and other
// control character (U+0000..U+001F, U+007F) becomes '_', and so does each leading '.' (a name
// starting with a dot is hidden, and "." or ".." would name a folder); an empty name becomes "_".
QString safeFileName(const QString &name);

// The longest file name the file system takes (Linux: 255 bytes, counted in UTF-8).
const int maxFileNameBytes = 255;

// UTF-8 bytes of the longer of the results file name and the parameters file name beside it
// (".json" in place of its extension); both fit when this is at most maxFileNameBytes.
int fileNameBytes(const QString &resultsName);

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

// Half the sampling rate (Hz): every frequency of a sound must stay below it, or it is heard as
// an alias. The sounds' highest frequencies: carrier + modulation frequency for the sinusoid
// carrier, the modulation frequency for the noise carrier (whose band always ends at the limit).
double nyquistLimit(double samplingRate);
bool belowNyquist(double frequency, double samplingRate);   // also false for NaN

} // namespace PanelFormats
