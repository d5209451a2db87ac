#pragma once

#include "experimenter/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QString>
#include <QtTest>

#include <memory>

// One window for all the rows of a test function whose rows each start from the start-up panel: a
// window (its panel and five charts) costs more than most rows' own work. Before each row its fields
// and ticks are brought back to what they showed at start-up, through the widgets as the
// experimenter would; the selections must still be as they were (a function whose rows change them
// makes a window of its own). Each test function has its own window, so no row sees what another
// function's rows did: the first row of another function drops the window, and clear()
// (cleanupTestCase) the last.
class ReusedWindows
{
public:
    MainWindow &fresh()
    {
        const QString current = QString::fromLatin1(QTest::currentTestFunction());
        if (current != function)
            kept.reset();
        function = current;
        if (!kept) {
            kept.reset(new Kept);
            kept->window.reset(new MainWindow);
            for (QLineEdit *edit : kept->window->findChildren<QLineEdit *>())
                kept->texts.insert(edit, edit->text());
            for (QCheckBox *box : kept->window->findChildren<QCheckBox *>())
                kept->ticks.insert(box, box->isChecked());
            for (QComboBox *box : kept->window->findChildren<QComboBox *>())
                kept->selections.insert(box, box->currentIndex());
        }
        for (auto it = kept->texts.constBegin(); it != kept->texts.constEnd(); ++it)
            it.key()->setText(it.value());
        for (auto it = kept->ticks.constBegin(); it != kept->ticks.constEnd(); ++it)
            it.key()->setChecked(it.value());
        for (auto it = kept->selections.constBegin(); it != kept->selections.constEnd(); ++it) {
            if (it.key()->currentIndex() != it.value())
                qFatal("a reused window's selection %s was changed", qPrintable(it.key()->objectName()));
        }
        return *kept->window;
    }
    void clear() { kept.reset(); }

private:
    struct Kept
    {
        std::unique_ptr<MainWindow> window;
        QHash<QLineEdit *, QString> texts;
        QHash<QCheckBox *, bool> ticks;
        QHash<QComboBox *, int> selections;
    };
    QString function;   // the test function the kept window is for
    std::unique_ptr<Kept> kept;
};
