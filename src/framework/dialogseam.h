#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

// Every modal dialog of the platform (printer set-up, print dialog with its page range,
// file and folder dialogs) and every dialog box of our own that asks the user a choice is
// shown through ExecModalDialog, so that tests can answer it without a window through
// TDialogRecorder, as TMessageRecorder answers the message boxes. File and folder dialogs are
// TFileDialog (framework/filedialog.h), never Qt's own.

// Shows the dialog modally and returns its result (QDialog::Rejected, 0, when it is closed
// without a choice). While a TDialogRecorder lives, the recorder answers instead and the
// dialog is never shown. A TFileDialog goes through its own overload (framework/filedialog.h),
// which also refuses a file the data engine holds.
int ExecModalDialog(QDialog &dialog);

// Shows a folder dialog (a TFileDialog, framework/filedialog.h); the folder chosen, or empty
// when the user cancels.
QString BrowseForFolder(const QString &title, const QString &startFolder,
                        QWidget *parent = nullptr);

struct TRecordedDialog
{
    QString className;  // the dialog's class, "QPrintDialog" say
    QString objectName;
    QString title;      // the window title when it was shown
    int result = 0;
    bool scripted = false; // false when no answer was queued
};

// The dialog seam for tests: records every dialog ExecModalDialog would show and answers
// it from the queued answers; with none queued the dialog is answered 0 (closed), or by
// the function AnswerEvery gave, for as many dialogs as come. An answer may be a function
// that fills the dialog first (a page range, a chosen folder) and returns the result.
// Recorders nest; the latest answers. GUI thread only.
//
// A window of our own that a test drives while it is up (types, clicks OK) is answered by
// AnswerEach: every window of that class, however many are shown, goes to that function,
// whichever recorder holds it and however recorders nest, and its result is what the
// window's buttons set. A recorder made with OnlyEach answers those windows alone and lets
// every other dialog through to the recorder around it, or to the screen.
class TDialogRecorder
{
public:
    using TAnswer = std::function<int(QDialog &dialog)>;
    enum TScope { EveryDialog, OnlyEach };

    explicit TDialogRecorder(TScope scope = EveryDialog);
    ~TDialogRecorder();
    TDialogRecorder(const TDialogRecorder &) = delete;
    TDialogRecorder &operator=(const TDialogRecorder &) = delete;

    void Answer(int result);
    void Answer(TAnswer answer);
    // Answers every dialog that finds no queued answer; a later call replaces it. A
    // recorder made with OnlyEach answers no such dialog, so never calls it.
    void AnswerEvery(TAnswer answer);

    template <typename TWindow>
    void AnswerEach(std::function<void(TWindow &window)> act)
    {
        static_assert(QtPrivate::HasQ_OBJECT_Macro<TWindow>::Value,
                      "the window class needs Q_OBJECT to be told apart");
        AddEach(&TWindow::staticMetaObject, [act = std::move(act)](QDialog &dialog) {
            act(static_cast<TWindow &>(dialog));
            return dialog.result();
        });
    }

    const QList<TRecordedDialog> &Dialogs() const { return m_dialogs; }
    int Count() const { return int(m_dialogs.size()); }
    int Pending() const { return int(m_answers.size()); }

private:
    struct TEach
    {
        const QMetaObject *windowClass; // not owned
        TAnswer answer;
    };

    friend int ExecModalDialog(QDialog &dialog);
    void AddEach(const QMetaObject *windowClass, TAnswer answer);
    const TEach *EachFor(const QDialog &dialog) const;
    int Record(QDialog &dialog, const TAnswer *answer);

    TDialogRecorder *m_outer; // not owned
    TScope m_scope;
    QList<TEach> m_each;
    QList<TAnswer> m_answers;
    TAnswer m_every; // empty: closed
    QList<TRecordedDialog> m_dialogs;
};
