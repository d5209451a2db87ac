// Start-up time of the experimenter window: from the start of the process (the moment this program
// re-runs itself, before the dynamic loader and Qt start) to the first paint of the shown window.
//   pelmora-startup [--repeat N]

#include "audio/monotonicclock.h"
#include "experimenter/mainwindow.h"
#include "listenerstudy.h"

#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QTextStream>

namespace {

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(qint64 start) : startNs(start) {}
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !done) {
            done = true;
            QTextStream(stdout) << (monotonicNs() - startNs) / 1e6 << "\n";
            QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
        }
        return QObject::eventFilter(object, event);
    }

private:
    qint64 startNs;
    bool done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray start = qgetenv("PELMORA_STARTUP_T0");
    if (!start.isEmpty()) {
        QApplication application(argc, argv);
        MainWindow window;
        FirstPaint firstPaint(start.toLongLong());
        window.installEventFilter(&firstPaint);
        window.show();
        return application.exec();
    }

    // The measuring parent: runs this program again as a fresh process, N times.
    int repeat = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--repeat")
            repeat = QByteArray(argv[i + 1]).toInt();
    QVector<double> times;
    for (int i = 0; i < repeat; ++i) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PELMORA_STARTUP_T0", QString::number(monotonicNs()));
        child.setProcessEnvironment(environment);
        child.start(argv[0], QStringList());
        child.waitForFinished(30000);
        times.append(child.readAllStandardOutput().trimmed().toDouble());
    }
    QTextStream(stdout) << QString("start-up to first paint of the experimenter window: median %1 ms, max %2 ms (%3 starts)\n")
                               .arg(percentile(times, 50), 0, 'f', 1)
                               .arg(percentile(times, 100), 0, 'f', 1)
                               .arg(times.size());
    return 0;
}
