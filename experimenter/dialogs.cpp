#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <algorithm>

namespace {
struct Watched
{
    QPointer<QObject> window;
    Dialogs::BoxWatch watch;
};

QVector<Watched> &watchers()
{
    static QVector<Watched> all;
    return all;
}

// For as long as it lives (one box or dialog), every watching window is told that a box is up
// (a run in progress pauses), and names the parent the box stacks over.
class RunPause
{
public:
    explicit RunPause(QWidget *asked)
        : parent(asked)
    {
        QVector<Watched> &all = watchers();
        all.erase(std::remove_if(all.begin(), all.end(), [](const Watched &w) { return !w.window; }), all.end());
        for (const Watched &w : all) {
            if (w.watch.boxOpening)
                w.watch.boxOpening();
            told.append(w);
            if (w.watch.stackOver)
                parent = w.watch.stackOver(parent);
        }
    }
    ~RunPause()
    {
        for (const Watched &w : told)
            if (w.window && w.watch.boxClosed)
                w.watch.boxClosed();
    }
    RunPause(const RunPause &) = delete;
    RunPause &operator=(const RunPause &) = delete;

    QWidget *parent;

private:
    QVector<Watched> told;
};

struct Asker
{
    QVector<Dialogs::Answer> answers;
    std::function<void(const Dialogs::Shown &)> record;
    std::function<void(const Dialogs::Shown &)> unanswered;
};

Asker &asker()
{
    static Asker one;
    return one;
}

void noteShown(const Dialogs::Shown &shown)
{
    if (asker().record)
        asker().record(shown);
}

// The next answer, taken from the queue, when it is one for this kind of box or dialog; else why not.
bool takeAnswer(bool fileDialog, Dialogs::Answer *answer, Dialogs::Shown *shown)
{
    QVector<Dialogs::Answer> &answers = asker().answers;
    shown->answered = false;
    shown->unanswered.clear();
    if (answers.isEmpty()) {
        shown->unanswered = "no answer was given for it";
        return false;
    }
    if (answers.first().fileDialog != fileDialog) {
        shown->unanswered =
            fileDialog ? "the next answer given is a box's" : "the next answer given is a file dialog's";
        return false;
    }
    *answer = answers.takeFirst();
    shown->answered = true;
    return true;
}

// The button Escape presses in a QMessageBox with these buttons and no escape button set: Cancel;
// else the only button; else the one button of the reject role (Cancel, Close, Abort), else the one
// of the no role (No, No to All); else none.
QMessageBox::StandardButton detectedEscape(QMessageBox::StandardButtons buttons)
{
    if (buttons & QMessageBox::Cancel)
        return QMessageBox::Cancel;
    QVector<QMessageBox::StandardButton> all;
    for (unsigned mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1)
        if (buttons & mask)
            all.append(QMessageBox::StandardButton(mask));
    if (all.size() == 1)
        return all.first();
    for (const QVector<QMessageBox::StandardButton> &role :
         {QVector<QMessageBox::StandardButton>{QMessageBox::Close, QMessageBox::Abort},
          QVector<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::NoToAll}}) {
        QMessageBox::StandardButton found = QMessageBox::NoButton;
        int count = 0;
        for (QMessageBox::StandardButton button : role)
            if (buttons & button) {
                found = button;
                ++count;
            }
        if (count == 1)
            return found;
    }
    return QMessageBox::NoButton;
}

// A standard button's name as the Qt documentation spells it ("Retry"), or its value.
QString buttonName(QMessageBox::StandardButton button)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const char *name = meta.enumerator(meta.indexOfEnumerator("StandardButtons")).valueToKey(button);
    return name ? QString(name) : QString::number(unsigned(button));
}

// A box that nobody answers in advance while unanswered boxes are not shown: its escape button, else
// its default one, else what closing it returns.
QMessageBox::StandardButton unansweredButton(const Dialogs::Shown &shown, QMessageBox::StandardButton closedAs)
{
    if (shown.escapeButton != QMessageBox::NoButton)
        return shown.escapeButton;
    if (shown.defaultButton != QMessageBox::NoButton)
        return shown.defaultButton;
    return closedAs;
}

// Every box: answered in advance, or shown. closedAs is what a box closed without a button returns.
QMessageBox::StandardButton ask(QMessageBox::Icon icon, QWidget *asked, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                QMessageBox::StandardButton escapeButton,
                                const QMap<QMessageBox::StandardButton, QString> &renamed,
                                QMessageBox::StandardButton closedAs)
{
    RunPause pause(asked);
    Dialogs::Shown shown;
    shown.kind = "box";
    shown.title = title;
    shown.text = text;
    shown.icon = icon;
    shown.buttons = buttons;
    shown.defaultButton = defaultButton;
    shown.escapeButton = escapeButton != QMessageBox::NoButton ? escapeButton : detectedEscape(buttons);
    shown.renamed = renamed;
    shown.parent = pause.parent;

    auto exec = [&](const std::function<void(QMessageBox &)> &arm) {
        QMessageBox box(icon, title, text, buttons, pause.parent);
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        if (escapeButton != QMessageBox::NoButton)
            box.setEscapeButton(escapeButton);
        for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
            if (QAbstractButton *button = box.button(it.key()))
                button->setText(it.value());
        if (arm)
            arm(box);
        box.exec();
        const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
        return pressed == QMessageBox::NoButton ? closedAs : pressed;
    };

    Dialogs::Answer answer;
    if (!takeAnswer(false, &answer, &shown)) {
        noteShown(shown);
        if (!asker().unanswered)
            return exec({});
        asker().unanswered(shown);
        return unansweredButton(shown, closedAs);
    }
    noteShown(shown);
    // The answer given, when the box offers it.
    auto given = [&]() {
        if (answer.whileUp)
            answer.whileUp();
        const QMessageBox::StandardButton button = answer.choose ? answer.choose(shown) : answer.button;
        if (button != QMessageBox::NoButton && (buttons & button))
            return button;
        if (asker().unanswered) {
            Dialogs::Shown refused = shown;
            refused.answered = false;
            refused.unanswered =
                QString("the answer given for it (%1) is not one of its buttons").arg(buttonName(button));
            asker().unanswered(refused);
        }
        return QMessageBox::NoButton;
    };
    if (answer.delayMs <= 0) {
        const QMessageBox::StandardButton button = given();
        if (button != QMessageBox::NoButton)
            return button;
        return asker().unanswered ? unansweredButton(shown, closedAs) : exec({});
    }
    return exec([&](QMessageBox &box) {
        QTimer::singleShot(answer.delayMs, &box, [&]() {
            QMessageBox::StandardButton button = given();
            if (button == QMessageBox::NoButton && asker().unanswered)
                button = unansweredButton(shown, closedAs);
            if (QAbstractButton *pressed = box.button(button))
                pressed->click();
            else if (asker().unanswered)
                box.reject();
        });
    });
}

// The real dialog, answered from within by the answer given for it; the file chosen, or empty.
QString inRealDialog(const Dialogs::Answer &answer, QFileDialog &dialog)
{
    QTimer::singleShot(0, &dialog, [&]() { answer.inDialog(&dialog); });
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString absolute(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}
} // namespace

namespace Dialogs {

void warning(QWidget *parent, const QString &title, const QString &text)
{
    ask(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton,
        {}, QMessageBox::Ok);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton,
                                     const QMap<QMessageBox::StandardButton, QString> &renamed)
{
    return ask(QMessageBox::Question, parent, title, text, buttons, defaultButton, QMessageBox::NoButton, renamed,
               QMessageBox::Cancel);
}

QMessageBox::StandardButton warningQuestion(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            QMessageBox::StandardButton escapeButton,
                                            const QMap<QMessageBox::StandardButton, QString> &renamed)
{
    // A box closed by other means than a button (none here: Escape and its close control press the
    // escape button) counts as that button too.
    return ask(QMessageBox::Warning, parent, title, text, buttons, defaultButton, escapeButton, renamed,
               escapeButton);
}

namespace {
// A file dialog's answer given in advance; false when none was: the real dialog is then to be
// shown, unless the tests' hook took it (*reported: the dialog counts as cancelled).
bool takeFileAnswer(Answer *answer, Shown *shown, bool *reported)
{
    const bool taken = takeAnswer(true, answer, shown);
    noteShown(*shown);
    *reported = !taken && asker().unanswered;
    if (*reported)
        asker().unanswered(*shown);
    return taken;
}
} // namespace

QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                     const QString &filter, const QString &selectedFilter)
{
    RunPause pause(parent);
    Shown shown;
    shown.kind = "save";
    shown.title = caption;
    shown.text = absolute(proposed);
    shown.parent = pause.parent;
    for (;;) {
        Answer answer;
        bool reported = false;
        if (!takeFileAnswer(&answer, &shown, &reported)) {
            if (reported)
                return QString();
            QString selected = selectedFilter;
            return QFileDialog::getSaveFileName(pause.parent, caption, proposed, filter, &selected);
        }
        if (answer.inDialog) {
            // As QFileDialog::getSaveFileName makes it.
            QFileDialog dialog(pause.parent, caption, proposed, filter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            if (!selectedFilter.isEmpty())
                dialog.selectNameFilter(selectedFilter);
            return inRealDialog(answer, dialog);
        }
        // A name given in advance stands for the dialog's answer, and the dialog's own checks hold
        // for it: a folder opens in the dialog, an existing file is replaced only after a question.
        const QString chosen = answer.asProposed ? shown.text : answer.fileName;
        if (chosen.isEmpty())
            return QString();
        const QFileInfo info(chosen);
        if (!info.exists())
            return chosen;
        shown.text = absolute(chosen);
        if (info.isDir())
            continue;
        if (ask(QMessageBox::Warning, pause.parent, caption,
                QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::NoButton, {},
                QMessageBox::Cancel) == QMessageBox::Yes)
            return chosen;
    }
}

QString openFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    RunPause pause(parent);
    Shown shown;
    shown.kind = "open";
    shown.title = caption;
    shown.text = folder;
    shown.parent = pause.parent;
    Answer answer;
    bool reported = false;
    if (!takeFileAnswer(&answer, &shown, &reported))
        return reported ? QString() : QFileDialog::getOpenFileName(pause.parent, caption, folder, filter);
    if (answer.inDialog) {
        QFileDialog dialog(pause.parent, caption, folder, filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return inRealDialog(answer, dialog);
    }
    return answer.fileName;
}

void setNextAnswer(QMessageBox::StandardButton button)
{
    Answer answer;
    answer.button = button;
    setNextAnswer(answer);
}

void setNextFileName(const QString &path)
{
    Answer answer;
    answer.fileDialog = true;
    answer.fileName = path;
    setNextAnswer(answer);
}

void setNextAnswer(const Answer &answer)
{
    asker().answers.append(answer);
}

int pendingAnswers()
{
    return asker().answers.size();
}

void clearAnswers()
{
    asker().answers.clear();
}

void watchBoxes(QObject *window, const BoxWatch &watch)
{
    watchers().append({window, watch});
}

void unwatchBoxes(QObject *window)
{
    QVector<Watched> &all = watchers();
    all.erase(std::remove_if(all.begin(), all.end(), [window](const Watched &w) { return w.window == window; }),
              all.end());
}

void setRecorder(const std::function<void(const Shown &)> &record)
{
    asker().record = record;
}

void setUnanswered(const std::function<void(const Shown &)> &handler)
{
    asker().unanswered = handler;
}

} // namespace Dialogs
