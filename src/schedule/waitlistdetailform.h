#pragma once

#include "framework/autofill.h"
#include "framework/callback.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TTable;

// "Wait List Detail": edits one wait-list entry (or a new one) on its own clone of the
// wait-list table. Created fresh for each use and shown modeless; several may be open.
class TWaitListDetailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TWaitListDetailForm(QWidget *parent = nullptr);
    ~TWaitListDetailForm() override;

    void FormCreate();
    void FormShow();
    // The first failing code, in order, shown as an error with the focus on its edit.
    bool ValidateFields();
    // Inserts or edits the entry, posts it and hands its record number to CallBack.
    // False when the row could not be written (the reason shown).
    bool SaveRecord();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void MaskEditPatientExit();
    void PickPatient();
    void PickEmployee();
    void PickProcedure();

    qint64 EntryRecNo = 0; // the entry to edit; 0 or less for a new one
    TCallBack CallBack;
    bool ClosedByButton = false;

    std::unique_ptr<TTable> Table1; // the window's own clone
    QLineEdit *MaskEditPatient;
    QLineEdit *EditName;
    QLineEdit *MaskEditEmployee;
    QLineEdit *MaskEditProcedure;
    QPushButton *SpeedButtonPatient;
    QPushButton *SpeedButtonEmployee;
    QPushButton *SpeedButtonProcedure;
    QComboBox *ComboBoxPriority;
    QPlainTextEdit *MemoReason;
    QPlainTextEdit *MemoNotes;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    TAutoFillPanel AutoFill;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_shown = false;
};
