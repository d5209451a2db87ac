#include "experimenter/mainwindow.h"
#include "procedure/filesizelimit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ignoreFileSizeSignal();
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    // Once the window is on the screen: runs a crash or power cut left unsaved are offered first.
    QMetaObject::invokeMethod(&window, "offerUnfinishedRuns", Qt::QueuedConnection);
    return application.exec();
}
