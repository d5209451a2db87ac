#include "mainwindow.h"

#include "dialogs.h"
#include "panelfields.h"
#include "panelformats.h"
#include "procedure/testedquantity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace PanelFormats;

double PanelReading::fieldValue(QLineEdit *MainWindow::*edit) const
{
    return values.value(panelFieldIndex(edit));
}

bool PanelReading::accepted(QLineEdit *MainWindow::*edit) const
{
    return rangeRefusal(panelField(edit), fieldValue(edit), fieldValue(&MainWindow::lineEditCarrierFreqStd)).isEmpty();
}

namespace {

QString hz(double frequency)
{
    return QString::number(frequency, 'g', 12);
}

// Sounds that reach or pass half the sampling rate, one line per sound; only sounds whose values
// are all accepted are judged (the others are refused already).
// With deviceRate > 0 the limit is half the rate the sound device runs at (Hz) instead.
QStringList aliasRefusals(const PanelReading &r, double deviceRate = 0.0)
{
    using W = MainWindow;
    if (!r.accepted(&W::lineEditSamplingRate))
        return {};
    const double rate = deviceRate > 0.0 ? deviceRate : r.fieldValue(&W::lineEditSamplingRate);
    const QString limit = deviceRate > 0.0 ? "less than half the rate the sound device runs at (" +
                                                 hz(nyquistLimit(rate)) + " Hz of " + hz(rate) + " Hz)"
                                           : "less than half the sampling rate (" + hz(nyquistLimit(rate)) + " Hz)";
    QStringList refused;
    // Noise is white up to half the panel's rate: a device slower than that loses its top band.
    if (deviceRate > 0.0 && r.soundType == NoiseCarrier && r.fieldValue(&W::lineEditSamplingRate) > deviceRate)
        refused << fieldName(panelField(&W::lineEditSamplingRate)) + ": at most the rate the sound device runs at (" +
                       hz(deviceRate) + " Hz) with a noise carrier, which is white up to half the sampling rate; now " +
                       hz(r.fieldValue(&W::lineEditSamplingRate));
    for (int k = 0; k < 2; ++k) {
        QLineEdit *W::*const modFreqEdit = k == 0 ? &W::lineEditModFreqStd : &W::lineEditModFreqDev;
        const double modFreq = r.fieldValue(modFreqEdit);
        if (!r.accepted(modFreqEdit))
            continue;
        if (r.soundType == NoiseCarrier) {
            if (!belowNyquist(modFreq, rate))
                refused << fieldName(panelField(modFreqEdit)) + ": " + limit + " with a noise carrier";
            continue;
        }
        // The standard's carrier, or the deviant's as it starts: typed, or the reset's.
        QLineEdit *W::*carrierEdit = &W::lineEditCarrierFreqStd;
        if (!r.accepted(carrierEdit))
            continue;
        const double carrierStd = r.fieldValue(carrierEdit);
        double carrier = carrierStd;
        QString note;
        const TestedQuantity *tested = testedQuantity(r.mainParameter);
        if (k == 1 && tested && tested->deviantIsLowerTone) {
            // The deviant is the lower tone and comes up toward the standard.
            note = ", as the deviant's carrier comes up to the standard's";
        } else if (k == 1) {
            if (r.resetMdFd) {
                carrier = resetValue(panelField(&W::lineEditCarrierFreqDev), r.mainParameter, carrierStd);
            } else {
                carrierEdit = &W::lineEditCarrierFreqDev;
                if (!r.accepted(carrierEdit))
                    continue;
                carrier = r.fieldValue(carrierEdit);
            }
        }
        if (std::isnan(carrier) || belowNyquist(carrier + modFreq, rate))
            continue;
        const PanelField &carrierField = panelField(carrierEdit);
        const PanelField &modFreqField = panelField(modFreqEdit);
        const QString names = carrierField.column == modFreqField.column
                                  ? carrierField.caption + " + " + fieldName(modFreqField)
                                  : fieldName(carrierField) + " + " + fieldName(modFreqField);
        refused << names + ": " + limit + " together" + note + "; now " + hz(carrier + modFreq);
    }
    return refused;
}

} // namespace

QStringList panelRefusals(const PanelReading &r)
{
    QStringList refused;
    const double carrierStd = r.fieldValue(&MainWindow::lineEditCarrierFreqStd);
    for (int i = 0; i < panelFields().size(); ++i) {
        const PanelField &field = panelFields()[i];
        // With "Reset md/fd" ticked the deviant's carrier, depth and difference are replaced by the
        // test's starting deviant, so what those fields hold is never used.
        if (r.resetMdFd && field.reset.kind != DeviantReset::None)
            continue;
        // In a frequency run the deviant's carrier is always made from the difference.
        const TestedQuantity *tested = testedQuantity(r.mainParameter);
        if (tested && tested->deviantIsLowerTone && field.reset.kind == DeviantReset::LowerTone)
            continue;
        const QString line = rangeRefusal(field, r.values[i], carrierStd, r.mainParameter);
        if (!line.isEmpty())
            refused << line;
    }
    refused << aliasRefusals(r);
    // Both ramps lie inside each sound, so they must fit in the shorter one.
    using W = MainWindow;
    if (r.accepted(&W::lineEditRamp) && r.accepted(&W::lineEditDurationStd) && r.accepted(&W::lineEditDurationDev)) {
        const double shorter = std::min(r.fieldValue(&W::lineEditDurationStd), r.fieldValue(&W::lineEditDurationDev));
        const double ramp = r.fieldValue(&W::lineEditRamp);
        if (2.0 * ramp > shorter)
            refused << QString("%1: at most half the shorter sound's duration (%2 ms), so that its onset and offset "
                               "ramps fit inside it; now %3")
                           .arg(fieldName(panelField(&W::lineEditRamp)), hz(shorter / 2.0), hz(ramp));
    }
    const int bytes = fileNameBytes(r.filename);
    if (bytes > maxFileNameBytes)
        refused << QString("Subject code: short enough that the results file name and its .json fit in %1 bytes "
                           "(UTF-8); now %2")
                       .arg(maxFileNameBytes)
                       .arg(bytes);
    if (r.subCode.trimmed().isEmpty())
        refused << "Subject code: not empty";
    if (!isCount(r.session))
        refused << "Session: a whole number, 0 or more; now \"" + r.session + "\"";
    if (r.folder.isEmpty() || QDir::isRelativePath(r.folder))
        refused << "Filepath: a whole folder path, beginning with / (or ~ for the home folder); now \"" + r.folder +
                       "\"";
    return refused;
}

namespace {

// A checked reading into a record. The deviant's reset fields are left alone while "Reset md/fd" is
// ticked (the reset replaces them). True when "Reversals to calculate" had to be lowered.
bool storeReading(const PanelReading &reading, SessionParameters &p)
{
    const QVector<PanelField> &fields = panelFields();
    p.soundType = reading.soundType;
    p.mainParameter = reading.mainParameter;
    p.noise = reading.noise;
    p.ear = reading.ear;
    p.rule = reading.rule;
    // In panel order, so the differences are taken against the standard carrier just stored.
    for (int i = 0; i < fields.size(); ++i) {
        if (!reading.resetMdFd || fields[i].reset.kind == DeviantReset::None)
            setRecordValue(fields[i], p, reading.values[i] / scaleFactor(fields[i].scale, p.carrierFreq[0]));
    }
    p.resetMdFd = reading.resetMdFd;
    const bool lowered = p.nReversalsToCalc > p.nReversals;
    if (lowered)
        p.nReversalsToCalc = p.nReversals;
    for (int k = 0; k < 2; ++k)
        p.nSamples[k] = sampleCount(p.samplingRate, p.duration[k]);
    p.filename = reading.filename;
    return lowered;
}

} // namespace

PanelReading MainWindow::panelReading() const
{
    PanelReading reading;
    for (const PanelField &field : panelFields())
        reading.values << readPanelValue(field, (this->*field.edit)->text());
    reading.resetMdFd = checkBoxResetMdFd->isChecked();
    reading.soundType = comboBoxSoundType->currentIndex();
    reading.mainParameter = comboBoxMainParameter->currentIndex();
    reading.noise = comboBoxNoise->currentIndex();
    reading.ear = comboBoxEar->currentIndex();
    reading.rule = comboBoxRule->currentIndex();
    reading.filename = lineEditFilename->text();
    reading.subCode = lineEditSubCode->text();
    reading.session = lineEditSesNum->text();
    reading.folder = resolveFolder(lineEditFilepath->text());
    return reading;
}

QStringList MainWindow::deviceRateRefusals(int deviceRate) const
{
    return aliasRefusals(panelReading(), deviceRate);
}

bool MainWindow::soundsFitRate(int rate) const
{
    PanelReading reading = panelReading();
    const PanelField &field = panelField(&MainWindow::lineEditSamplingRate);
    reading.values[panelFieldIndex(&MainWindow::lineEditSamplingRate)] = rate;
    return rangeRefusal(field, rate, 0.0).isEmpty() && aliasRefusals(reading).isEmpty();
}

CalibrationFigure MainWindow::tableCalibration(const PanelReading &reading, double *frequencyHz) const
{
    *frequencyHz = calibrationFrequencyOf(reading.soundType, reading.fieldValue(&MainWindow::lineEditCarrierFreqStd));
    return calibrationAt(calibrationTable, *frequencyHz, reading.ear);
}

bool MainWindow::readParameters()
{
    // Everything is read and checked before anything is stored, so a refused panel leaves the
    // record (and the panel) exactly as they were.
    const PanelReading reading = panelReading();
    const QStringList refused = panelRefusals(reading);
    if (!refused.isEmpty()) {
        Dialogs::warning(this, "Warning", refusalMessage(refused));
        return false;
    }
    // With a calibration table the run's figure is the table's at its carrier and ear, never one
    // extrapolated beyond it.
    double calibrationHz = std::numeric_limits<double>::quiet_NaN();
    const CalibrationFigure tableFigure =
        calibrationTable.isEmpty() ? CalibrationFigure() : tableCalibration(reading, &calibrationHz);
    if (!tableFigure.refusal.isEmpty()) {
        Dialogs::warning(this, "Warning",
                         "The calibration table gives no figure for this run:\n\n" + tableFigure.refusal +
                             ".\n\nPlay the calibration tone at that frequency and enter its figure in the table, or "
                             "clear the table.");
        return false;
    }

    // A sound that would clip is only found once the sounds are made from the stored values: what is
    // stored (and rewritten in the panel) is put back if they are refused.
    const QVector<PanelField> &fields = panelFields();
    const SessionParameters before = params;
    QStringList textsBefore;
    for (const PanelField &field : fields)
        textsBefore << (this->*field.edit)->text();

    params.sesType = comboBoxSesType->currentIndex();
    const bool lowered = storeReading(reading, params);
    params.calibrationTable = calibrationTable;
    params.calibrationFrequency = calibrationHz;
    if (!calibrationTable.isEmpty())
        params.calibration = tableFigure.dbSplAt0DbFs;
    if (params.resetMdFd) {
        resetDeviant();
    } else if (const TestedQuantity *tested = testedQuantity(params.mainParameter);
               tested && tested->deviantIsLowerTone) {
        // What the first trial plays is what its row records: the lower tone by the difference just
        // read, whatever the deviant's carrier field held.
        setDeviantValue(*tested, params, deviantValue(*tested, params));
        writeField(&MainWindow::lineEditCarrierFreqDev);
    }
    params.saveData = checkBoxSaveData->isChecked();
    params.feedback = checkBoxFeedback->isChecked();
    if (lowered)
        writeField(&MainWindow::lineEditReversalsToCalc);
    params.subCode = lineEditSubCode->text();
    params.sesNum = wholeNumber(lineEditSesNum->text());
    params.filepath = reading.folder;

    updateDisplaySampleCounts();

    const QString clipping = clippingRefusal();
    if (!clipping.isEmpty()) {
        params = before;
        for (int i = 0; i < fields.size(); ++i)
            (this->*fields[i].edit)->setText(textsBefore[i]);
        Dialogs::warning(this, "Warning", clipping);
        return false;
    }
    // The next sounds made are a new run's: its standard is made afresh.
    liveRun.track.trialCount = 0;
    return true;
}

bool MainWindow::panelRecord(SessionParameters *record)
{
    const PanelReading reading = panelReading();
    const QStringList refused = panelRefusals(reading);
    if (!refused.isEmpty()) {
        Dialogs::warning(this, "Warning", refusalMessage(refused));
        return false;
    }
    SessionParameters p = params;
    p.sesType = comboBoxSesType->currentIndex();
    storeReading(reading, p);
    if (p.resetMdFd)
        resetDeviantRecord(p);
    p.saveData = checkBoxSaveData->isChecked();
    p.feedback = checkBoxFeedback->isChecked();
    p.subCode = lineEditSubCode->text();
    p.sesNum = wholeNumber(lineEditSesNum->text());
    p.filepath = reading.folder;
    *record = p;
    return true;
}

void MainWindow::writeField(QLineEdit *MainWindow::*edit)
{
    (this->*edit)->setText(panelText(panelField(edit), params));
}

void resetDeviantRecord(SessionParameters &p)
{
    // An unknown test leaves the record alone.
    for (const PanelField &field : panelFields()) {
        const double start = resetValue(field, p.mainParameter, p.carrierFreq[0]);
        if (!std::isnan(start))
            setRecordValue(field, p, start);
    }
}

void MainWindow::resetDeviant()
{
    // The fields show the reset either way.
    resetDeviantRecord(params);
    for (const PanelField &field : panelFields()) {
        if (field.reset.kind != DeviantReset::None)
            writeField(field.edit);
    }
}

void MainWindow::advanceSessionNumber()
{
    const int current = wholeNumber(lineEditSesNum->text());
    if (current < std::numeric_limits<int>::max())
        lineEditSesNum->setText(integer(current + 1));   // its slot composes the new name
}

void MainWindow::composeFilename()
{
    // value() gives an empty word for an index outside the lists (a combo box without a
    // selection reports -1) instead of reading past them.
    params.filename = resultsFilename(params.subCode, params.sesTypeNames.value(params.sesType), params.sesNum,
                                      params.soundTypeNames.value(params.soundType),
                                      params.mainParameterNames.value(params.mainParameter), session.run());
    lineEditFilename->setText(params.filename);
}
