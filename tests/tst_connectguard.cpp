#include "coretestsupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

// Connections are made by string signature, so a misspelt one only shows as a warning at run
// time. This proves that such a warning fails a test: the test runs its own binary as a child,
// once asked to make one bad connection and once not.
class ConnectGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void connectsWhenAsked();
    void aBadConnectionFailsTheTest();

private:
    struct Child
    {
        int exitCode;
        QString output;
    };
    Child runChild(bool badConnection);
};

namespace {
const char *const badConnectionVariable = "PELMORA_MAKE_BAD_CONNECTION";
}

// The child's test function: one connection, misspelt only when the variable is set.
void ConnectGuardTest::connectsWhenAsked()
{
    QObject sender;
    QObject receiver;
    if (qEnvironmentVariableIsSet(badConnectionVariable))
        connect(&sender, SIGNAL(destroyedd()), &receiver, SLOT(deleteLater()));
    else
        connect(&sender, SIGNAL(destroyed()), &receiver, SLOT(deleteLater()));
}

ConnectGuardTest::Child ConnectGuardTest::runChild(bool badConnection)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(badConnectionVariable);
    if (badConnection)
        environment.insert(badConnectionVariable, "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"connectsWhenAsked"});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return {-1, "the child did not finish"};
    }
    const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return {code, QString::fromLocal8Bit(child.readAll())};
}

void ConnectGuardTest::aBadConnectionFailsTheTest()
{
    const Child good = runChild(false);
    QVERIFY2(good.exitCode == 0, qPrintable(good.output));

    const Child bad = runChild(true);
    // The output is not printed on success: the suite's own filter would take its text for a
    // warning of this test.
    QVERIFY2(bad.exitCode != 0, "a misspelt connection did not fail the child");
    QVERIFY(bad.output.contains("FAIL!  : ConnectGuardTest::connectsWhenAsked()"));
    QVERIFY(bad.output.contains("destroyedd()"));
    // The line the suite's output filter looks for is there too.
    QVERIFY(bad.output.contains(QString("QObject::") + "connect"));
}

PELMORA_CORE_TEST_MAIN(ConnectGuardTest)
#include "tst_connectguard.moc"
