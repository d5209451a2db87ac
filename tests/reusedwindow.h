#pragma once

#include "experimenter/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QtTest>

#include <memory>

// One window for all the rows of a test function whose rows each start from the start-up panel: a
// window (its panel and five charts) costs more than most rows' own work. Before each row its
// fields, ticks and selections are brought back to what they showed at start-up, through the
// widgets as the experimenter would (a box on the way fails the row, as every unanswered box does).
// What a row sets in the record itself is the next row's to set again. Each test function has its
// own window, so no row sees what another function's rows did: the first row of another function
// drops the window, and clear() (cleanupTestCase) the last.
class ReusedWindows
{
public:
    // goAsAtStartUp: the row checks that "Go" stays disabled, so a window on which a View was
    // taken (Go enabled) is made again.
    MainWindow &fresh(bool goAsAtStartUp = false)
    {
        const QString current = QString::fromLatin1(QTest::currentTestFunction());
        if (current != function || (kept && goAsAtStartUp && kept->window->pushButtonGo->isEnabled()))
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
        // The selections before the fields: choosing a sound or a parameter may rewrite fields.
        // The main parameter first: back at its start-up choice, no sound type conflicts with it.
        MainWindow &window = *kept->window;
        window.comboBoxMainParameter->setCurrentIndex(kept->selections.value(window.comboBoxMainParameter));
        for (auto it = kept->selections.constBegin(); it != kept->selections.constEnd(); ++it)
            it.key()->setCurrentIndex(it.value());
        for (auto it = kept->selections.constBegin(); it != kept->selections.constEnd(); ++it) {
            if (it.key()->currentIndex() != it.value())
                qFatal("a reused window's selection %s could not be brought back", qPrintable(it.key()->objectName()));
        }
        for (auto it = kept->texts.constBegin(); it != kept->texts.constEnd(); ++it)
            it.key()->setText(it.value());
        for (auto it = kept->ticks.constBegin(); it != kept->ticks.constEnd(); ++it)
            it.key()->setChecked(it.value());
        return window;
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
