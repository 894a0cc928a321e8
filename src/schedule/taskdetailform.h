#pragma once

#include "framework/autofill.h"

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QSpinBox;
class TTable;

// "Edit Task Detail": one task on its own clone of the task table. Fresh windows serve
// NewTask and EditTask for one call; the registered window (63) opens the current task of
// SourceTable each time it is shown.
class TTaskDetailForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOK = 13;
    static constexpr int ResultCancelled = 0;
    static constexpr int ResultReview = 113;

    explicit TTaskDetailForm(QWidget *parent = nullptr);
    ~TTaskDetailForm() override;

    void FormCreate();
    // A new task with the text, employee, notes (when given) and patient, shown modally.
    void NewTask(const QString &text, const QString &employee, const QStringList *notes,
                 const QString &patient);
    // The task of the record number, in edit, shown modally; "&Review" then follows the
    // task's reference. A task another workstation holds is refused with its lock message.
    void EditTask(qint64 recordNumber);
    // Shows the window modally and answers ResultCode.
    int ShowModal();

    void FormShow();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnReviewClick();
    void BitBtnDeleteClick();
    void BitBtnSpellingClick();
    void SpeedButtonEmployeeClick();
    void SpeedButtonPatientClick();

    // Writes the edits into the row and posts it; false (the row still in edit, the
    // reason shown) when the post is refused.
    bool PostTask();

    // The caller's task table whose current row the registered window opens (not owned).
    QPointer<TTable> SourceTable;
    int ResultCode = 0;
    QString AssignedEmployee;
    // The due date a new task gets in place of today, set by callers that have their own
    // (the task list's due-date filter); an invalid date gives no due date.
    std::optional<QDate> NewDueDate;

    // The lab review of a patient and the lab detail of a Labs record number belong to
    // the clinical windows, which install them.
    static std::function<void(const QString &patient)> OpenLabReview;
    static std::function<void(qint64 labRecordNumber)> OpenLabDetail;

    std::unique_ptr<TTable> TableTask; // the window's own clone

    QLineEdit *EditTaskText;
    QLineEdit *MaskEditDate;
    QToolButton *SpeedButtonPrevDay;
    QToolButton *SpeedButtonNextDay;
    QToolButton *SpeedButtonDate;
    QComboBox *ComboBoxPriority;
    QLineEdit *MaskEditEmployee;
    QPushButton *SpeedButtonEmployee;
    QLineEdit *MaskEditPatient;
    QPushButton *SpeedButtonPatient;
    QCheckBox *CheckBoxDone;
    QCheckBox *CheckBoxReminder;
    QSpinBox *SpinEditRemindDays;
    QPlainTextEdit *MemoNotes;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnReview;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSpelling;
    TAutoFillPanel AutoFill;

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TableNewRecord(TTable &table);
    void TableBeforePost(TTable &table);
    void LoadEdits();
    void WriteEdits();
    void SetCaption();
    void FollowReference();
    bool Editing() const;
    void Refuse(const QString &message, QWidget *focus);

    bool m_followReference = false; // EditTask follows "&Review"
    bool m_closing = false;
};

extern TTaskDetailForm *TaskDetailForm; // the registered window (63); null until created
