/*
 * Turns by-name connection warnings into test failures through a Qt message handler, and splits a
 * recording into its sounds by the zeros between them.
 */
#include "coretestsupport.h"

#include "misspeltnames.h"

#include <QRegularExpression>

namespace TestSupport {

namespace {
QtMessageHandler previousHandler = nullptr;

void connectGuard(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    // The pattern is tests/CMakeLists.txt's, which CTest also looks for in the output.
    static const QRegularExpression misspeltName(PELMORA_MISSPELT_NAME_WARNINGS);
    if (misspeltName.match(message).hasMatch())
        QTest::qFail(qPrintable("connection warning: " + message), __FILE__, __LINE__);
}
} // namespace

void failOnConnectWarnings()
{
    // A second call gets connectGuard itself back; kept as the previous handler, it would call
    // itself without end.
    QtMessageHandler current = qInstallMessageHandler(connectGuard);
    if (current != connectGuard)
        previousHandler = current;
}

QVector<SoundRun> soundRunsIn(const QVector<float> &recording, int gap)
{
    QVector<SoundRun> runs;
    int i = 0;
    const int n = recording.size();
    while (i < n) {
        while (i < n && recording[i] == 0.0f)
            ++i;
        if (i == n)
            break;
        const int start = i;
        int lastNonZero = i;
        // With gap 2, the samples 0 5 0 6 0 0 7 give {1, 3} and {6, 1}: one zero stays inside a
        // run, two end it.
        while (i < n && i - lastNonZero <= gap) {
            if (recording[i] != 0.0f)
                lastNonZero = i;
            ++i;
        }
        runs.append({start, lastNonZero - start + 1});
        i = lastNonZero + 1;
    }
    return runs;
}

} // namespace TestSupport
