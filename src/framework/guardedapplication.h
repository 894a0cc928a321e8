#pragma once

#include <QApplication>
#include <QString>

#include <exception>

// The program's application object. Qt cannot carry an exception through its event loop: one
// that a rule lets out of a button's slot, a key handler or a timer would end the program with
// the user's work. Every event is delivered here, so an exception ends at this one place
// instead: its message is shown (through TranslatedMessageDlg, which a test's
// TMessageRecorder answers), the event counts as handled and the program goes on. Windows
// still catch what they expect and answer it themselves; this is the net under them.
class TGuardedApplication : public QApplication
{
    Q_OBJECT

public:
    TGuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows what the exception says; the silent abort (EAbort), whose thrower has said why,
    // shows nothing. Never throws. Outside the GUI thread the message is only logged.
    static void ReportEscapedException(std::exception_ptr error);
};

// The text an exception stands for: a table or conversion error's message, what() of any
// other standard exception, a fixed text for anything else; empty for the silent abort.
QString EscapedExceptionText(std::exception_ptr error);
