#pragma once

#include "panelformats.h"
#include "procedure/sessionparameters.h"

#include <QString>
#include <QStringList>
#include <QVector>

class MainWindow;
class QLabel;
class QLineEdit;

// The numeric fields of the parameter panel, one row each: its widgets, how it is captioned and
// where it sits, its key in settings and parameters files, where its value lives in the session
// record and in which unit, how it is written and what it accepts. Making the widgets and laying
// them out, reading the panel, writing record values back into it, the start-up fill, the deviant's
// reset, the refusal warning and the files' panel keys all work from this one table. A new field is
// a row here, its record member and its widget members.

// Column captions of the two-column rows.
extern const char *const standardColumn;   // "Standard"
extern const char *const deviantColumn;    // "Deviant"

// Where a field's value is kept: one element of a standard/deviant pair, a number or a count.
struct RecordMember
{
    RecordMember(QVector<double> SessionParameters::*pairMember, int element) : pair(pairMember), index(element) {}
    RecordMember(double SessionParameters::*realMember) : real(realMember) {}
    RecordMember(int SessionParameters::*countMember) : count(countMember) {}

    QVector<double> SessionParameters::*pair = nullptr;
    int index = 0;   // 0 standard, 1 deviant
    double SessionParameters::*real = nullptr;
    int SessionParameters::*count = nullptr;
};

// Panel value = record value × scale: Hz and counts as they are, ms of seconds, % of fractions,
// Hz of a fraction of the standard carrier frequency.
enum class PanelScale { One, Thousand, Hundred, StandardCarrier };

// What "Reset md/fd" (and a change of the test) puts into a deviant field: Start, the deviant of a
// tested quantity, gets that quantity's reset (its start when it is the one tested, else 0). The
// deviant's carrier (LowerTone) has no start of its own: it is the standard carrier lowered by the
// deviant of the quantity whose deviant is the lower tone.
struct DeviantReset
{
    enum Kind { None, Start, LowerTone } kind = None;
};

// The blocks of the panel's grid a field's row can be in: above "View", "Go", "Quit" (the sounds'
// and the run's rows, centred), under them beside "Save data to file" and "Reset md/fd", or under the
// file name among the session's rows.
enum class PanelPlace { AboveButtons, UnderButtons, Session };

// One row, written member by member in the table (a row leaves out what it does not have: a column,
// a range up to the standard carrier, a reset, being optional).
struct PanelField
{
    QLineEdit *MainWindow::*edit = nullptr;   // the field's widget
    const char *editName = nullptr;           // its member's name ("lineEditCarrierFreqStd"), as the tests find it
    QLabel *MainWindow::*label = nullptr;     // its row's label, shared by the two columns of a row
    const char *labelName = nullptr;          // the label member's name ("labelCarrierFreq")
    QString caption{};                        // its row's caption, as the label shows it
    QString column{};                         // standardColumn, deviantColumn or empty for a one-column row
    PanelPlace place = PanelPlace::AboveButtons;   // which block of the panel's grid its row is in
    QString key{};                            // its key in settings and parameters files (its unit at the end)
    RecordMember member;
    PanelScale scale = PanelScale::One;
    int decimals = 2;                         // written with this many decimals; -1: 6 significant digits
    PanelFormats::Range range{};              // accepted panel values; see upToStandardCarrier
    bool upToStandardCarrier = false;         // the range ends at the standard carrier frequency just read
    DeviantReset reset{};                     // a field with a reset is not read while "Reset md/fd" is ticked
    bool optional = false;                    // may be left empty: not given, NaN in the record
};

// The rows in panel order, the standard carrier first (the differences are read against it).
const QVector<PanelField> &panelFields();
// The row of a widget, and its index (-1 for a widget without a row, whose row is then the first).
int panelFieldIndex(QLineEdit *MainWindow::*edit);
const PanelField &panelField(QLineEdit *MainWindow::*edit);

// "Carrier frequency (Hz), Standard", "Number of reversals": how warnings name the field.
QString fieldName(const PanelField &field);

double scaleFactor(PanelScale scale, double carrierFreqStd);

// A panel text as a number in the panel's unit (wholeNumber() for whole-number fields).
double readPanelValue(const PanelField &field, const QString &text);
// True for the deviant's field that starts the staircase of the test (MainParameter): the one whose
// start ("Reset md/fd") is not 0 in it, the deviant's modulation depth or frequency difference.
bool isStaircaseStart(const PanelField &field, int mainParameter);
// The accepted range, the frequency differences' ending at carrierFreqStd (Hz, as just read). The
// staircase's start (isStaircaseStart) is more than 0, which no step could move, and at most the
// staircase's cap: 100 % or 99.99 % of the standard carrier.
PanelFormats::Range acceptedRange(const PanelField &field, double carrierFreqStd, int mainParameter = -1);
// "<field name>: <accepted range>" for a value outside it; empty when it is accepted.
QString rangeRefusal(const PanelField &field, double value, double carrierFreqStd, int mainParameter = -1);

// The record's value of a field in record units, and storing one.
double recordValue(const PanelField &field, const SessionParameters &params);
void setRecordValue(const PanelField &field, SessionParameters &params, double value);
// A record value as its field shows it.
QString panelText(const PanelField &field, const SessionParameters &params);

// The panel as read, before anything of it is stored.
struct PanelReading
{
    QVector<double> values;   // one per row of panelFields(), in the panel's units
    bool resetMdFd = false;
    int soundType = SinusoidCarrier;
    int mainParameter = ModulationDepth;
    int noise = RunningNoise;
    int ear = BothEars;
    int rule = WeightedUpDownRule;   // the staircase's (trackRules())
    QString filename;
    QString subCode;
    QString session;
    QString folder;   // the results folder, "~" resolved

    double fieldValue(QLineEdit *MainWindow::*edit) const;
    bool accepted(QLineEdit *MainWindow::*edit) const;
};

// Every value of a reading that cannot make a valid run, one line each ("<field>: <accepted>").
QStringList panelRefusals(const PanelReading &reading);

// Puts the deviant of a record to the starting point of its test ("Reset md/fd"); an unknown test
// changes nothing.
void resetDeviantRecord(SessionParameters &p);

// The reset value of a deviant field for a test (MainParameter) and standard carrier (Hz); NaN for a
// field without reset or an unknown test.
double resetValue(const PanelField &field, int mainParameter, double carrierFreqStd);
