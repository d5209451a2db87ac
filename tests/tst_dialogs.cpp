#include "testsupport.h"

#include "experimenter/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>

// The program's one asker: answers given in advance are taken in order, each by the box or dialog
// of its kind; one that comes up with no answer fails the running test at once, naming it, and
// never waits.
class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void cleanup()
    {
        Dialogs::clearAnswers();
        TestSupport::failOnUnansweredBoxes();
    }
    void answersTakenInOrder();
    void unansweredBoxTakesItsEscapeButton_data();
    void unansweredBoxTakesItsEscapeButton();
    void asksBeforeReplacingAGivenFile();
    void delayedAnswerWithTheBoxUp();
    void unansweredBoxWhenAsked();
    void anUnansweredBoxFailsTheTestNamingIt_data();
    void anUnansweredBoxFailsTheTestNamingIt();
    void watchingWindowsAreToldAroundEveryBox();
};

namespace {
const char *const childVariable = "PELMORA_UNANSWERED";

void writeFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("earlier\n");
}
} // namespace

// Boxes and dialogs of every kind, mixed: each takes the next answer, in the order given, and what
// each showed is recorded.
void DialogsTest::answersTakenInOrder()
{
    QWidget parent;
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::No);
    answerer.answerSave("/tmp/first.txt");
    answerer.answerBox(QMessageBox::Yes);
    answerer.answerBoxWith([](const TestSupport::ModalAnswerer::Seen &box) {
        return box.text == "Which one?" ? QMessageBox::Abort : QMessageBox::Retry;
    });
    answerer.answerSave(QString());
    answerer.answerBox(QMessageBox::Ok);
    QCOMPARE(answerer.pending(), 6);

    QCOMPARE(Dialogs::question(&parent, "First", "Yes or no?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
             QMessageBox::No);
    QCOMPARE(Dialogs::saveFileName(&parent, "Save a file", "/tmp/proposed.txt", "All files (*.*)", ""),
             QString("/tmp/first.txt"));
    QCOMPARE(Dialogs::question(&parent, "Second", "Again?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                               {{QMessageBox::Yes, "Go on"}}),
             QMessageBox::Yes);
    QCOMPARE(Dialogs::warningQuestion(&parent, "Third", "Which one?", QMessageBox::Retry | QMessageBox::Abort,
                                      QMessageBox::Retry, QMessageBox::Retry),
             QMessageBox::Abort);
    QCOMPARE(Dialogs::saveFileName(&parent, "Save a file", "/tmp/proposed.txt", "All files (*.*)", ""), QString());
    Dialogs::warning(&parent, "Warning", "Last");
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);

    QCOMPARE(answerer.seen.size(), 6);
    const QStringList kinds{"box", "save", "box", "box", "save", "box"};
    const QStringList titles{"First", "Save a file", "Second", "Third", "Save a file", "Warning"};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(answerer.seen[i].kind, kinds[i]);
        QCOMPARE(answerer.seen[i].title, titles[i]);
        QVERIFY(answerer.seen[i].answered);
        QCOMPARE(answerer.seen[i].parent.data(), &parent);
    }
    QCOMPARE(answerer.seen[1].text, QString("/tmp/proposed.txt"));
    QCOMPARE(answerer.seen[2].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(answerer.seen[2].defaultButton, QMessageBox::No);
    QCOMPARE(answerer.seen[2].renamed.value(QMessageBox::Yes), QString("Go on"));
    QCOMPARE(answerer.seen[3].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen[3].escapeButton, QMessageBox::Retry);
    QCOMPARE(answerer.seen[5].text, QString("Last"));
    QCOMPARE(answerer.seen[5].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void DialogsTest::unansweredBoxTakesItsEscapeButton_data()
{
    QTest::addColumn<bool>("wrongAnswer");   // a button the box does not offer given, else nothing
    QTest::newRow("no answer") << false;
    QTest::newRow("an answer it does not offer") << true;
}

// What a box that had no answer returns, so that the program goes on as after Escape: its escape
// button (Cancel, else the one reject or no button, else the one the program named), else its
// default one. Each would fail the test; here they are collected instead.
void DialogsTest::unansweredBoxTakesItsEscapeButton()
{
    QFETCH(bool, wrongAnswer);
    TestSupport::ModalAnswerer answerer;
    QStringList failures;
    Dialogs::setUnanswered([&](const Dialogs::Shown &shown) { failures << TestSupport::unansweredMessage(shown); });
    // Each box: its buttons, its default and escape buttons (NoButton: none set), what it returns.
    using B = QMessageBox;
    const struct
    {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton escapeButton;
        QMessageBox::StandardButton returned;
    } boxes[] = {
        {B::Yes | B::No | B::Cancel, B::Yes, B::NoButton, B::Cancel},
        {B::Yes | B::No, B::Yes, B::NoButton, B::No},
        {B::Retry | B::Abort, B::Retry, B::NoButton, B::Abort},
        {B::Retry | B::Abort, B::Abort, B::Retry, B::Retry},
        {B::Yes | B::Retry, B::Retry, B::NoButton, B::Retry},
    };
    for (const auto &box : boxes) {
        if (wrongAnswer)
            answerer.answerBox(QMessageBox::Help);
        const QMessageBox::StandardButton returned =
            box.escapeButton == QMessageBox::NoButton
                ? Dialogs::question(nullptr, "Q", "Which?", box.buttons, box.defaultButton)
                : Dialogs::warningQuestion(nullptr, "W", "Which?", box.buttons, box.defaultButton, box.escapeButton);
        QCOMPARE(returned, box.returned);
    }
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(failures.size(), 5);
    const QString why =
        wrongAnswer ? "the answer given for it (Help) is not one of its buttons" : "no answer was given for it";
    for (int i = 0; i < 5; ++i)
        QCOMPARE(failures[i], QString("A box came up, and %1: \"%2\": Which?").arg(why, i == 3 ? "W" : "Q"));
    for (const TestSupport::ModalAnswerer::Seen &box : answerer.seen)
        QCOMPARE(box.answered, wrongAnswer);
    // A dialog with no answer is cancelled; a box's answer is not taken by a dialog.
    answerer.answerBox(QMessageBox::Ok);
    QCOMPARE(Dialogs::saveFileName(nullptr, "Save a file", "/tmp/x.txt", "", ""), QString());
    QCOMPARE(failures.value(5),
             QString("A save dialog came up, and the next answer given is a box's: \"Save a file\": /tmp/x.txt"));
    QCOMPARE(answerer.pending(), 1);
    Dialogs::warning(nullptr, "Warning", "Takes it");
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(failures.size(), 6);
}

// A name given in advance for a file that exists is asked about as the dialog itself asks; No keeps
// the dialog, which takes the next name.
void DialogsTest::asksBeforeReplacingAGivenFile()
{
    QTemporaryDir folder;
    const QString existing = folder.filePath("existing.txt");
    writeFile(existing);
    TestSupport::ModalAnswerer answerer;
    answerer.answerSave(existing);
    answerer.answerBox(QMessageBox::No);
    answerer.answerSave(existing);
    answerer.answerBox(QMessageBox::Yes);
    QCOMPARE(Dialogs::saveFileName(nullptr, "Save a file", folder.filePath("proposed.txt"), "", ""), existing);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(answerer.seen.size(), 4);
    QCOMPARE(answerer.seen[1].title, QString("Save a file"));
    QCOMPARE(answerer.seen[1].text, QString("existing.txt already exists.\nDo you want to replace it?"));
    QCOMPARE(answerer.seen[1].defaultButton, QMessageBox::No);
    QCOMPARE(answerer.seen[2].kind, QString("save"));
    QCOMPARE(answerer.seen[2].text, existing);   // the dialog still open on the name given
}

// An answer given after a delay: the box is up for real meanwhile (modal, its text shown), and the
// answer is pressed on it.
void DialogsTest::delayedAnswerWithTheBoxUp()
{
    TestSupport::ModalAnswerer answerer;
    QString upText;
    answerer.answerBoxAfter(QMessageBox::Abort, 50, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        upText = box && box->isVisible() ? box->text() : QString();
    });
    QCOMPARE(Dialogs::warningQuestion(nullptr, "Warning", "Up for a while", QMessageBox::Retry | QMessageBox::Abort,
                                      QMessageBox::Retry, QMessageBox::Retry),
             QMessageBox::Abort);
    QCOMPARE(upText, QString("Up for a while"));
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
}

// The child's test function: a box that the variable asks to leave unanswered, else answered.
void DialogsTest::unansweredBoxWhenAsked()
{
    const QString asked = qEnvironmentVariable(childVariable);
    TestSupport::ModalAnswerer answerer;
    if (asked == "save") {
        QCOMPARE(Dialogs::saveFileName(nullptr, "Save the run", "/tmp/run.txt", "", ""), QString());
        return;
    }
    if (asked.isEmpty())
        answerer.answerBox(QMessageBox::Yes);
    QCOMPARE(Dialogs::question(nullptr, "Nobody's question", "Is anyone\nthere?", QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes),
             asked.isEmpty() ? QMessageBox::Yes : QMessageBox::No);
}

void DialogsTest::anUnansweredBoxFailsTheTestNamingIt_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("named");   // what the failure must say
    QTest::newRow("a box") << "box"
                           << "A box came up, and no answer was given for it: \"Nobody's question\": Is anyone\n";
    QTest::newRow("a save dialog")
        << "save" << "A save dialog came up, and no answer was given for it: \"Save the run\": /tmp/run.txt";
}

// Run as a child of this test, a box or dialog with no answer fails the test function it comes up
// in, with its title and text.
void DialogsTest::anUnansweredBoxFailsTheTestNamingIt()
{
    QFETCH(QString, asked);
    QFETCH(QString, named);
    auto run = [](const QString &variable) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(childVariable);
        if (!variable.isEmpty())
            environment.insert(childVariable, variable);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"unansweredBoxWhenAsked"});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return qMakePair(-1, QString("the child did not finish"));
        }
        return qMakePair(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
                         QString::fromLocal8Bit(child.readAll()));
    };
    const auto answered = run(QString());
    QVERIFY2(answered.first == 0, qPrintable(answered.second));
    const auto unanswered = run(asked);
    QCOMPARE(unanswered.first, 1);   // one test function failed
    QVERIFY2(unanswered.second.contains("FAIL!  : DialogsTest::unansweredBoxWhenAsked() " + named),
             qPrintable(unanswered.second));
}

PELMORA_TEST_MAIN(DialogsTest)

// Every watching window is told before the box comes up and after it is answered, in the order they
// were watched, each choosing the parent from the last one's choice; a window gone, or no longer
// watching, is told nothing.
void DialogsTest::watchingWindowsAreToldAroundEveryBox()
{
    QWidget first, second, third;
    QStringList told;
    auto watch = [&told](const QString &name, QWidget *stackOn) {
        return Dialogs::BoxWatch{[&told, name] { told << name + " opening"; },
                                 [&told, name, stackOn](QWidget *asked) {
                                     told << name + (asked ? " over a parent" : " over none");
                                     return stackOn ? stackOn : asked;
                                 },
                                 [&told, name] { told << name + " closed"; }};
    };
    Dialogs::watchBoxes(&first, watch("first", &second));
    Dialogs::watchBoxes(&second, watch("second", nullptr));
    auto *gone = new QObject;
    Dialogs::watchBoxes(gone, watch("gone", nullptr));
    Dialogs::watchBoxes(&third, watch("third", nullptr));
    delete gone;
    Dialogs::unwatchBoxes(&third);

    QStringList parents;
    Dialogs::setRecorder([&parents](const Dialogs::Shown &shown) {
        parents << (shown.parent ? shown.parent->objectName() : QString("none"));
    });
    second.setObjectName("second");
    Dialogs::setNextAnswer(QMessageBox::Ok);
    Dialogs::warning(nullptr, "Warning", "text");
    Dialogs::setRecorder(nullptr);
    Dialogs::unwatchBoxes(&first);
    Dialogs::unwatchBoxes(&second);

    QCOMPARE(told, (QStringList{"first opening", "first over none", "second opening", "second over a parent",
                                "first closed", "second closed"}));
    QCOMPARE(parents, QStringList{"second"});

    // Nobody watching any more: a box tells no one.
    told.clear();
    Dialogs::setNextAnswer(QMessageBox::Ok);
    Dialogs::warning(nullptr, "Warning", "text");
    QVERIFY(told.isEmpty());
}

#include "tst_dialogs.moc"
