#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaEnum>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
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

// ---- Sizes: every box and file dialog within its screen's available geometry (a laptop at 200 %
// has 683 x 384 pixels) ----

// The screen a box or dialog over `parent` comes up on: the one under its centre once placed, else
// its parent window's, else the primary screen.
QScreen *screenFor(const QWidget *dialog, const QWidget *parent)
{
    if (dialog && dialog->isVisible())
        if (QScreen *under = QGuiApplication::screenAt(dialog->geometry().center()))
            return under;
    if (parent && parent->window()->windowHandle())
        return parent->window()->screen();
    return QGuiApplication::primaryScreen();
}

// The frame the window system gives a window: the parent window's, or where it has none (a full
// screen listener's window) another shown window's; none when no window has one.
QMargins frameMargins(const QWidget *parent)
{
    QList<QWidget *> windows = QApplication::topLevelWidgets();
    if (parent)
        windows.prepend(parent->window());
    for (const QWidget *window : windows) {
        if (!window->isVisible())
            continue;
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        if (frame != inner)
            return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                            frame.bottom() - inner.bottom());
    }
    return QMargins();
}

// Where the box or dialog may lie, its frame left out: the screen's available geometry less the
// frame the window system gives windows.
QRect roomFor(const QWidget *dialog, const QWidget *parent)
{
    const QScreen *screen = screenFor(dialog, parent);
    if (!screen)
        return QRect();
    return screen->availableGeometry() - frameMargins(parent);
}

// Moves `dialog` by as little as takes it into `room`, where it fits (a window not yet framed is
// placed by its inside, one framed by its frame's corner).
void moveInto(QWidget *dialog, const QRect &room)
{
    QRect placed = dialog->geometry();
    placed.moveLeft(qBound(room.left(), placed.left(), qMax(room.left(), room.right() - placed.width() + 1)));
    placed.moveTop(qBound(room.top(), placed.top(), qMax(room.top(), room.bottom() - placed.height() + 1)));
    if (placed.topLeft() != dialog->geometry().topLeft())
        dialog->move(placed.topLeft() - (dialog->geometry().topLeft() - dialog->pos()));
}

// A QMessageBox sizes itself to its text, whatever the screen, as it is shown and again at every
// new layout. Right after each, a box too wide gets its buttons one over another, and one still too
// wide or too tall its text in a scroll area, the box as large as the room allows (its buttons
// always in sight).
class BoxFit : public QObject
{
public:
    explicit BoxFit(QMessageBox *fitted, QWidget *over)
        : QObject(fitted), box(fitted), parent(over)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != box || (event->type() != QEvent::Show && event->type() != QEvent::LayoutRequest) || inside)
            return false;
        inside = true;
        QCoreApplication::sendEvent(box, event);   // the box's own sizing and placing first
        inside = false;
        fit();
        return true;
    }

private:
    void fit()
    {
        if (!box->isVisible())
            return;
        const QRect room = roomFor(box, parent);
        if (room.isEmpty())
            return;
        auto *buttons = box->findChild<QDialogButtonBox *>("qt_msgbox_buttonbox");
        if (!scrolled && box->width() > room.width() && buttons && buttons->orientation() == Qt::Horizontal) {
            buttons->setOrientation(Qt::Vertical);   // the box sizes itself anew at the next layout
            return;
        }
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        auto *grid = qobject_cast<QGridLayout *>(box->layout());
        if (!scrolled && (box->width() > room.width() || box->height() > room.height()) && label && grid) {
            auto *scroll = new QScrollArea(box);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            delete grid->replaceWidget(label, scroll);
            scroll->setWidget(label);
            scrolled = true;
        }
        if (!scrolled || !label) {
            moveInto(box, room);
            return;
        }
        // The box's own sizing, no longer seeing the text's width, unwraps it: wrapped again, at
        // words (a word wider than the box, a long path, scrolls across).
        label->setWordWrap(true);
        // Wide enough for lines of some 70 letters where the screen allows it, as tall as it allows.
        box->setFixedSize(qMin(qMax(box->width(), label->fontMetrics().averageCharWidth() * 70), room.width()),
                          room.height());
        moveInto(box, room);
    }

    QMessageBox *box;
    QPointer<QWidget> parent;
    bool inside = false;
    bool scrolled = false;
};

// Sized within its screen as it comes up.
void fitBoxToScreen(QMessageBox *box, QWidget *parent)
{
    new BoxFit(box, parent);
}

// A file dialog no larger than the room, its own size hint where that fits; short of room its
// sidebar of places gives way to the list of files. A native dialog (a desktop's own) sizes itself.
void fitFileDialogToScreen(QFileDialog *dialog, QWidget *parent)
{
    const QRect room = roomFor(nullptr, parent);
    if (room.isEmpty())
        return;
    const QSize minimum = dialog->minimumSizeHint();
    if (minimum.width() > room.width() || minimum.height() > room.height())
        if (QWidget *places = dialog->findChild<QWidget *>("sidebar"))
            places->hide();
    dialog->resize(dialog->sizeHint().expandedTo(dialog->size()).boundedTo(room.size()));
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
        fitBoxToScreen(&box, pause.parent);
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

// The dialog shown; the file chosen, or empty when cancelled.
QString chosenIn(QFileDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// The real dialog, answered from within by the answer given for it; the file chosen, or empty.
QString inRealDialog(const Dialogs::Answer &answer, QFileDialog &dialog)
{
    QTimer::singleShot(0, &dialog, [&]() { answer.inDialog(&dialog); });
    return chosenIn(dialog);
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
        const bool taken = takeFileAnswer(&answer, &shown, &reported);
        if (reported)
            return QString();
        if (!taken || answer.inDialog) {
            // As QFileDialog::getSaveFileName makes it.
            QFileDialog dialog(pause.parent, caption, proposed, filter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            if (!selectedFilter.isEmpty())
                dialog.selectNameFilter(selectedFilter);
            fitFileDialogToScreen(&dialog, pause.parent);
            return taken ? inRealDialog(answer, dialog) : chosenIn(dialog);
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
    const bool taken = takeFileAnswer(&answer, &shown, &reported);
    if (reported)
        return QString();
    if (!taken || answer.inDialog) {
        // As QFileDialog::getOpenFileName makes it.
        QFileDialog dialog(pause.parent, caption, folder, filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        fitFileDialogToScreen(&dialog, pause.parent);
        return taken ? inRealDialog(answer, dialog) : chosenIn(dialog);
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
