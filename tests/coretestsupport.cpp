#include "coretestsupport.h"

namespace TestSupport {

namespace {
QtMessageHandler previousHandler = nullptr;

void connectGuard(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    if (message.contains("QObject::connect") || message.contains("QObject::disconnect"))
        QTest::qFail(qPrintable("connection warning: " + message), __FILE__, __LINE__);
}
} // namespace

void failOnConnectWarnings()
{
    QtMessageHandler current = qInstallMessageHandler(connectGuard);
    if (current != connectGuard)
        previousHandler = current;
}

} // namespace TestSupport
