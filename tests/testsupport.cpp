#include "testsupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstring>

namespace TestSupport {

ModalAnswerer::ModalAnswerer()
{
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start();
}

void ModalAnswerer::answerBox(QMessageBox::StandardButton button)
{
    answers.append({false, button, QString()});
}

void ModalAnswerer::answerSave(const QString &path)
{
    answers.append({true, QMessageBox::NoButton, path});
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.append({"box", box->windowTitle(), box->text()});
        QAbstractButton *button = nullptr;
        if (!answers.isEmpty() && !answers.first().save)
            button = box->button(answers.takeFirst().button);
        else
            ++unexpected;
        if (!button)
            button = box->escapeButton() ? box->escapeButton() : static_cast<QAbstractButton *>(box->defaultButton());
        if (button)
            button->click();
        else
            box->reject();
        return;
    }
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        seen.append({"save", dialog->windowTitle(),
                     dialog->selectedFiles().isEmpty() ? QString() : dialog->selectedFiles().first()});
        if (answers.isEmpty() || !answers.first().save) {
            ++unexpected;
            dialog->reject();
            return;
        }
        const QString path = answers.takeFirst().path;
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }
}

void releaseAnswerer(ModalAnswerer *&answerer)
{
    const int unexpected = answerer->unexpected;
    const int pending = answerer->pending();
    delete answerer;
    answerer = nullptr;
    QCOMPARE(unexpected, 0);
    QCOMPARE(pending, 0);
}

QString requireAudioSink()
{
    const QString sink = qEnvironmentVariable("PELMORA_TEST_SINK");
    if (sink.isEmpty() || qEnvironmentVariable("PULSE_SERVER").isEmpty()) {
        QTest::qFail("no audio server: run the suite through scripts/test.sh, which starts one", __FILE__,
                     __LINE__);
        return QString();
    }
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sinks"});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0 ||
        !QString::fromLocal8Bit(pactl.readAllStandardOutput()).contains(sink)) {
        QTest::qFail(qPrintable("the audio server has no sink " + sink), __FILE__, __LINE__);
        return QString();
    }
    return sink;
}

MonitorRecorder::MonitorRecorder(int rate) : rate(rate) {}

MonitorRecorder::~MonitorRecorder()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool MonitorRecorder::start()
{
    const QString sink = qEnvironmentVariable("PELMORA_TEST_SINK");
    process.start("parec", {"-d", sink + ".monitor", "--raw", "--format=float32le",
                            QString("--rate=%1").arg(rate), "--channels=1", "--latency-msec=1"});
    if (!process.waitForStarted(5000))
        return false;
    QTest::qWait(300);   // let the stream connect before anything plays
    return process.state() == QProcess::Running;
}

QVector<float> MonitorRecorder::stop()
{
    QTest::qWait(200);   // the last milliseconds still in the server's buffers
    process.terminate();
    process.waitForFinished(5000);
    const QByteArray bytes = process.readAllStandardOutput();
    QVector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 4);
    return samples;
}

bool runEventLoopUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}

bool fontsAvailable()
{
    if (QFontDatabase().families().isEmpty()) {
        std::fprintf(stderr, "FAIL: no font is installed, so every text of the windows would be invisible "
                             "(install fonts-dejavu-core)\n");
        return false;
    }
    return true;
}

void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace TestSupport
