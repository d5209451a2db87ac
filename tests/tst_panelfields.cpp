#include "testsupport.h"
#include "reusedwindow.h"

#include "experimenter/mainwindow.h"
#include "experimenter/panelfields.h"
#include "experimenter/panelkeys.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

// Every row of the panel's field table, through the real window: a field's text is read into the
// record, written back into the field and read again without any change, and the values just
// outside its accepted range are refused while its ends are not.
class PanelFieldsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void cleanupTestCase() { reused.clear(); }
    void init();
    void cleanup();

    void placedAndNamedByItsRow_data();
    void placedAndNamedByItsRow();
    void readWriteRead_data();
    void readWriteRead();
    void refusesJustOutsideItsRange_data();
    void refusesJustOutsideItsRange();

private:
    TestSupport::ModalAnswerer *answerer = nullptr;
    ReusedWindows reused;   // one window for each function's rows, its panel as at start-up
};

namespace {

// One row per table row; the rows' own ranges and notation give the values tried.
void addRowPerField()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < panelFields().size(); ++i)
        QTest::newRow(qPrintable(fieldName(panelFields()[i]))) << i;
}

// A value as the field shows it: its decimals, or 6 significant digits, or a whole number.
QString asTyped(const PanelField &field, double value)
{
    if (field.range.integral)
        return QString::number(qRound(value));
    return field.decimals < 0 ? QString::number(value, 'g', 6) : QString::number(value, 'f', field.decimals);
}

// The smallest step the field can show.
double step(const PanelField &field)
{
    if (field.range.integral)
        return 1.0;
    return field.decimals > 0 ? std::pow(10.0, -field.decimals) : 1.0;
}

QLineEdit *editOf(MainWindow &window, const PanelField &field)
{
    return window.*field.edit;
}

// The warning's lines that name a field ("<field>: ...").
QStringList namedLines(const TestSupport::ModalAnswerer &answerer)
{
    return answerer.seen.isEmpty() ? QStringList() : answerer.seen.last().text.split('\n').filter(": ");
}

} // namespace

void PanelFieldsTest::init()
{
    answerer = new TestSupport::ModalAnswerer;
}

void PanelFieldsTest::cleanup()
{
    TestSupport::releaseAnswerer(answerer);
}

void PanelFieldsTest::placedAndNamedByItsRow_data()
{
    addRowPerField();
}

// The grid row, the label and the names the tests use all come from the row.
void PanelFieldsTest::placedAndNamedByItsRow()
{
    QFETCH(int, row);
    const PanelField &field = panelFields()[row];

    MainWindow &window = reused.fresh();
    QLineEdit *edit = editOf(window, field);
    QLabel *label = window.*field.label;
    QCOMPARE(label->text(), field.caption);
    QCOMPARE(TestSupport::panelWidget(window, field.editName), static_cast<QWidget *>(edit));
    QCOMPARE(TestSupport::panelWidget(window, field.labelName), static_cast<QWidget *>(label));

    auto position = [&window](QWidget *widget) {
        int gridRow = -1, column = -1, rowSpan = 0, columnSpan = 0;
        const int index = window.gridLayoutPanel->indexOf(widget);
        if (index >= 0)
            window.gridLayoutPanel->getItemPosition(index, &gridRow, &column, &rowSpan, &columnSpan);
        return QPoint(column, gridRow);
    };
    const QPoint at = position(edit);
    QCOMPARE(position(label), QPoint(0, at.y()));
    QCOMPARE(at.x(), field.column == deviantColumn ? 2 : 1);
    // Under the buttons, or above them with the other fields centred.
    int buttonsRow = -1, unused = 0;
    for (int i = 0; i < window.gridLayoutPanel->count(); ++i) {
        if (window.gridLayoutPanel->itemAt(i)->layout() == window.hBoxLayoutButtons)
            window.gridLayoutPanel->getItemPosition(i, &buttonsRow, &unused, &unused, &unused);
    }
    QVERIFY(buttonsRow > 0);
    QCOMPARE(at.y() > buttonsRow, field.place != PanelPlace::AboveButtons);
    QCOMPARE(edit->alignment() == Qt::AlignHCenter, field.place == PanelPlace::AboveButtons);
}

void PanelFieldsTest::readWriteRead_data()
{
    addRowPerField();
}

void PanelFieldsTest::readWriteRead()
{
    QFETCH(int, row);
    const PanelField &field = panelFields()[row];

    MainWindow &window = reused.fresh();
    // The deviant's own fields are read only with "Reset md/fd" unticked.
    window.checkBoxResetMdFd->setChecked(false);
    window.lineEditRamp->setText("0");   // short durations leave no room for ramps
    // A value with every decimal the field shows, a little above the low end of its range (and far
    // below the sampling rate's half, for the frequencies).
    const QString typed = asTyped(field, field.range.low + (field.range.integral ? 7.0 : 12.3456789));
    editOf(window, field)->setText(typed);
    window.pushButtonView->click();
    QCOMPARE(answerer->seen.size(), 0);
    const double read = recordValue(field, window.params);
    // Settings and parameters files have it under the row's key, in the panel's unit.
    QCOMPARE(asTyped(field, panelObject(window.params).value(field.key).toDouble()), typed);

    // Written back as the program writes it (start-up, reset, staircase), the field shows what was
    // typed; read again, the record holds the same value.
    editOf(window, field)->clear();
    window.writeField(field.edit);
    QCOMPARE(editOf(window, field)->text(), typed);
    window.pushButtonView->click();
    QCOMPARE(answerer->seen.size(), 0);
    const double again = recordValue(field, window.params);
    QVERIFY2(again == read, qPrintable(QString("%1 then %2").arg(read, 0, 'g', 17).arg(again, 0, 'g', 17)));
}

void PanelFieldsTest::refusesJustOutsideItsRange_data()
{
    addRowPerField();
}

void PanelFieldsTest::refusesJustOutsideItsRange()
{
    QFETCH(int, row);
    const PanelField &field = panelFields()[row];

    MainWindow &window = reused.fresh();
    window.checkBoxResetMdFd->setChecked(false);
    window.pushButtonView->click();
    QCOMPARE(answerer->seen.size(), 0);
    const double carrierStd = window.params.carrierFreq[0];
    const PanelFormats::Range range = acceptedRange(field, carrierStd, window.params.mainParameter);
    const double before = recordValue(field, window.params);

    // Just outside: one step below an included low end (the low end itself when it is excluded),
    // one step above the high end.
    QString refusedLine;
    const double below = range.lowIncluded ? range.low - step(field) : range.low;
    for (double outside : {below, range.high + step(field)}) {
        const QString text = asTyped(field, outside);
        editOf(window, field)->setText(text);
        answerer->answerBox(QMessageBox::Ok);
        window.pushButtonView->click();
        QCOMPARE(answerer->pending(), 0);
        QCOMPARE(answerer->seen.last().title, QString("Warning"));
        QStringList lines;
        for (const QString &line : namedLines(*answerer)) {
            if (line.startsWith(fieldName(field) + ": "))
                lines << line;
        }
        QVERIFY2(lines.size() == 1, qPrintable(text + " gave " + answerer->seen.last().text));
        if (refusedLine.isEmpty())
            refusedLine = lines.first();
        QCOMPARE(lines.first(), refusedLine);
        QCOMPARE(recordValue(field, window.params), before);
    }

    // The ends themselves are not refused for their range (a frequency may still be refused as
    // too high for the sampling rate). Whether a box comes depends on that, so each end has an
    // answerer of its own.
    TestSupport::releaseAnswerer(answerer);
    for (double end : {range.low, range.high}) {
        if (end == range.low && !range.lowIncluded)
            continue;
        const QString text = asTyped(field, end);
        editOf(window, field)->setText(text);
        TestSupport::ModalAnswerer boxes;
        boxes.answerBox(QMessageBox::Ok);
        window.pushButtonView->click();
        QCOMPARE(boxes.unexpected, 0);
        if (!boxes.seen.isEmpty())
            QVERIFY2(!namedLines(boxes).contains(refusedLine), qPrintable(text + " gave " + boxes.seen.last().text));
    }
    answerer = new TestSupport::ModalAnswerer;
}

PELMORA_TEST_MAIN(PanelFieldsTest)
#include "tst_panelfields.moc"
