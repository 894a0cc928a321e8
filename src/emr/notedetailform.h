#pragma once

#include "framework/autofill.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The lines a printed note starts with: the patient, the note's date and the provider,
// each label followed by a tab, then an empty line and the memo's lines.
QStringList NotePrintLines(const QString &patientCode, const QString &providerCode,
                           const QDateTime &noteDate, const QStringList &memoLines);

// "Notes": one patient note or other memo text, with a diagnosis and a summary that can
// go onto the patient's problem or allergy list. A fresh dialog per use: set the fields,
// optionally ShowDXPanel, ShowModal, read ResultCode (13 accepted), the memo, the category
// and MedsRequested, then free it.
class TNoteDetailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNoteDetailForm(QWidget *parent = nullptr);

    void FormCreate();
    void FormShow();
    // FormShow, then the dialog modally (through the dialog seam); answers ResultCode.
    int ShowModal();
    // false gives the memo the diagnosis panel's room; answers the memo's height.
    qint16 ShowDXPanel(bool show);

    void MaskEditDxChange();
    void MaskEditDxExit();
    void ButtonDxListClick();
    void MaskEditCategoryChange();
    void MaskEditCategoryExit();
    void ButtonCategoryListClick();
    void BitBtnOKClick();
    void ButtonMedsClick();
    void BitBtnCancelClick();
    void BitBtnDeleteClick();
    void BitBtnSpellingClick();
    void BitBtnPrintClick();
    void SpeedButtonDictateClick();
    void SelectAllClick();

    QString NoteText;
    QString PatientCode;
    QString ProviderCode;
    QDateTime NoteDate;
    int ResultCode = 0;
    int MedsRequested = 0;
    int MemoHeight = 0;

    QPlainTextEdit *Memo1; // the note's text
    QFrame *PanelDx;
    QLineEdit *MaskEditDx;
    QToolButton *ButtonDxList;
    QLineEdit *EditSummary;
    QLineEdit *MaskEditCategory;
    QToolButton *ButtonCategoryList;
    QFrame *PanelEMR;
    QCheckBox *CheckBoxProblem;
    QCheckBox *CheckBoxAllergy;
    QCheckBox *CheckBoxCritical;
    QPushButton *ButtonMeds;
    TAutoFillPanel AutoFill;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnSpelling;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *SpeedButtonDictate;
    QAction *ActionPaste;

private:
    // A known diagnosis fills a blank summary and a blank memo with its description.
    void FillFromDiagnosis(const QString &code);
    bool Accept();
};

// Gives the patient file's notes tab this dialog.
void RegisterNoteDetailForm();
