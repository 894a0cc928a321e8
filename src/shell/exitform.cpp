/*
 * Builds a modal prompt of two warnings, a read-only reminder and three buttons, and turns the
 * user's choice into a result code. The buttons' clicks all run through Finish, which stores the
 * code in ModalResult and then closes the dialog. ShowModal resets that code before the window
 * runs and returns it afterwards, so callers get the code and not Qt's accepted or rejected value.
 */
#include "shell/exitform.h"
#include "framework/dialogseam.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TExitForm *ExitForm = nullptr;

TExitForm::TExitForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExitForm"));
    setWindowTitle(QStringLiteral("Exit Quillomar"));

    QFont heading(QStringLiteral("Arial"), 9);
    heading.setBold(true);
    Label1 = new QLabel(QStringLiteral("*** MAKE FREQUENT BACKUPS OF YOUR DATA FILES ***"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("*** CYCLE THE MEDIA THAT YOU USE ***"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *label : {Label1, Label2}) {
        label->setFont(heading);
        label->setAlignment(Qt::AlignCenter);
    }
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(QFont(QStringLiteral("Arial"), 8));
    Memo1->setFrameShape(QFrame::NoFrame);
    // The stored lines break where the old window's width did; shown, they flow as one.
    Memo1->setPlainText(ReminderLines().join(QLatin1Char(' ')));
    // Without this filter the class's eventFilter would never see the memo gain focus.
    Memo1->installEventFilter(this);
    ButtonBackup = new QPushButton(QStringLiteral("&Backup Data Files..."), this);
    ButtonBackup->setObjectName(QStringLiteral("ButtonBackup"));
    ButtonExit = new QPushButton(QStringLiteral("E&xit Quillomar"), this);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    connect(ButtonBackup, &QPushButton::clicked, this, [this] { Finish(ResultBackup); });
    connect(ButtonExit, &QPushButton::clicked, this, [this] { Finish(ResultExit); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { Finish(ResultCancel); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonBackup);
    buttons->addStretch();
    buttons->addWidget(ButtonExit);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    // The stretch factor gives the memo the spare height when the window grows; the labels and
    // buttons keep theirs.
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
}

int TExitForm::ShowModal()
{
    // The window is reused, so the previous answer must go first. Escape closes the dialog without
    // passing through Finish, and this value then makes it count as Cancel.
    ModalResult = ResultCancel;
    ExecModalDialog(*this);
    return ModalResult;
}

// The list is built once and returned by reference. Its lines carry no trailing space: the
// constructor's join supplies it, so "We also" and "strongly" become "We also strongly".
const QStringList &TExitForm::ReminderLines()
{
    static const QStringList lines{
        QStringLiteral("We strongly recommend that you back up your data files each day.  We also"),
        QStringLiteral("strongly recommend that you cycle the media that you use for your backups."),
        QStringLiteral("Maintain a different set of disks (or tapes) for each day of the week.  "
                       "Maintain"),
        QStringLiteral("an extra set of disks (or tapes) for each month end.  By cycling the media "
                       "you"),
        QStringLiteral("use in this manner, you lessen the risk that you will inadvertently copy a"),
        QStringLiteral("damaged set of data over your only good backup."),
    };
    return lines;
}

bool TExitForm::eventFilter(QObject *watched, QEvent *event)
{
    // The text is there to be read, not entered.
    if (watched == Memo1 && event->type() == QEvent::FocusIn)
        ButtonBackup->setFocus();
    // The focus event is still passed on after the focus has moved, so the memo finishes its own
    // handling of it.
    return QDialog::eventFilter(watched, event);
}

// Both 13 (exit) and 113 (backup) close the dialog as Accepted, and only 0 as Rejected;
// ModalResult alone tells the first two apart.
void TExitForm::Finish(int result)
{
    ModalResult = result;
    done(result == ResultCancel ? QDialog::Rejected : QDialog::Accepted);
}
