/*
 * Constructs and shows the main window, then compares its whole title, so a changed version number
 * must be updated here too.
 */
#include "testsupport.h"

#include "experimenter/mainwindow.h"

#include <QApplication>

class SmokeTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void constructs()
    {
        MainWindow window;
        window.show();
        QCOMPARE(window.windowTitle(), QString("Zorvik Lab | Pelmora (v062) | Main Window"));
    }
};

PELMORA_TEST_MAIN(SmokeTest)
#include "tst_smoke.moc"
