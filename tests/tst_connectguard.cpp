#include "coretestsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTimer>

// Connections and queued calls go by name, so a misspelt one only shows as a warning at run time.
// This proves that each such warning fails a test: the test runs its own binary as a child, once
// asked to misspell one name and once not.
class ConnectGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void usesANameWhenAsked();
    void aMisspeltNameFailsTheTest_data();
    void aMisspeltNameFailsTheTest();

private:
    struct Child
    {
        int exitCode;
        QString output;
    };
    Child runChild(const QString &misspelt);
};

namespace {
const char *const misspeltVariable = "PELMORA_MISSPELL";
}

// The child's test function: one use of a name, misspelt only for the use the variable names.
void ConnectGuardTest::usesANameWhenAsked()
{
    const QString misspelt = qEnvironmentVariable(misspeltVariable);
    QObject sender;
    QObject receiver;
    if (misspelt == "connect")
        connect(&sender, SIGNAL(destroyedd()), &receiver, SLOT(deleteLater()));
    else
        connect(&sender, SIGNAL(destroyed()), &receiver, SLOT(deleteLater()));
    if (misspelt == "queued call")
        QMetaObject::invokeMethod(&receiver, "deleteLaterr", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(&receiver, "deleteLater", Qt::QueuedConnection);
    if (misspelt == "single shot")
        QTimer::singleShot(0, &receiver, SLOT(deleteLaterr()));
    if (misspelt == "signal spy")
        QSignalSpy spy(&sender, SIGNAL(destroyedd()));
    QCoreApplication::processEvents();
}

ConnectGuardTest::Child ConnectGuardTest::runChild(const QString &misspelt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(misspeltVariable);
    if (!misspelt.isEmpty())
        environment.insert(misspeltVariable, misspelt);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"usesANameWhenAsked"});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return {-1, "the child did not finish"};
    }
    const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return {code, QString::fromLocal8Bit(child.readAll())};
}

void ConnectGuardTest::aMisspeltNameFailsTheTest_data()
{
    QTest::addColumn<QString>("misspelt");
    QTest::addColumn<QString>("name");   // the misspelt name, as the warning gives it

    QTest::newRow("a connection") << "connect" << "destroyedd()";
    QTest::newRow("a queued call") << "queued call" << "deleteLaterr()";
    QTest::newRow("a single shot") << "single shot" << "deleteLaterr()";
    QTest::newRow("a signal spy") << "signal spy" << "destroyedd()";
}

void ConnectGuardTest::aMisspeltNameFailsTheTest()
{
    QFETCH(QString, misspelt);
    QFETCH(QString, name);

    const Child good = runChild(QString());
    QVERIFY2(good.exitCode == 0, qPrintable(good.output));

    const Child bad = runChild(misspelt);
    // The output is not printed on success: the suite's own filter would take its text for a
    // warning of this test.
    QVERIFY2(bad.exitCode != 0, "a misspelt name did not fail the child");
    QVERIFY(bad.output.contains("FAIL!  : ConnectGuardTest::usesANameWhenAsked()"));
    QVERIFY(bad.output.contains(name));
}

PELMORA_CORE_TEST_MAIN(ConnectGuardTest)
#include "tst_connectguard.moc"
