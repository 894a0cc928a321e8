#pragma once

#include "emr/emrpanel.h"
#include "emr/examrules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TTable;

// Structured HPI, review of systems and physical exam written against exam templates, one
// note per system, and the same panel as a word list for other panels' memos (its pick-list
// mode). The exam form (examform.h) is a larger view of the same lists; the rules are in
// examrules.h.
class TExamPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TExamPanel(TEMRVisitContext &form);
    // The visit whose exam items are shown (0: the patient's history, no visit).
    qint64 ShownExamVisit() const;

    void Prepare() override { PanelExamDefault(); }
    bool Save() override
    {
        PanelExamSave();
        return true;
    }

    // The grids and memo one exam view works on: the panel's own or an exam form's.
    struct TExamView
    {
        QTableWidget *Systems;
        QTableWidget *Words;
        QPlainTextEdit *Memo;
    };
    TExamView PanelExamView() const { return {StringGridExam, StringGridExam1, MemoExam}; }
    void PanelExamDefault();
    void PanelExamSetup();
    // Stores the notes (the target field in pick-list mode); saving nothing on a read-only
    // visit row.
    void PanelExamSave();
    void LoadExamItems(const QString &code, qint64 visit);
    void SetExamCode(const QString &code);
    QString ExamCode() const;
    void FillExamCombo();
    void ShowExamMenu(int left, const QString &kind);
    void ExamMenuPicked(const QString &caption);
    void PatientHistory();
    void SpeedButtonExamTypeClick();
    void ComboBoxExamPicked();
    void ExamSectionClick(int mode);
    void ButtonPhysicalExamClick();
    void ExamNavButtonClick(const QString &examCode);
    // Pick-list mode for another panel's memo: code the word list, memo the caller's memo
    // (its text taken whole), targetField and targetTable where the text goes back,
    // targetRecNo the record to return to (0 none, -1 the target's row after the switch).
    void OpenExamPickList(const QString &code, QPlainTextEdit *memo, const QString &targetField,
                          TTable *targetTable, qint64 targetRecNo = 0);
    void ButtonExamOKClick();
    // The view's steps, shared by the panel and the exam form.
    void ExamSelectRow(const TExamView &view, int row);
    void ExamWordClick(const TExamView &view, int row, int column);
    void ExamMemoExit(const TExamView &view);
    void ExamSetNormal(const TExamView &view);
    void ExamClearItem(const TExamView &view);
    void ExamClearForm(const TExamView &view);
    // clearBetween empties the memo display between rows, as the panel does.
    void ExamAllNormal(const TExamView &view, bool clearBetween = true);
    void ExamSpelling(const TExamView &view);
    // "From Previous": the notes of the last other visit with findings of the exam code.
    void ExamFromPrevious(const TExamView &view, const QString &code);
    void ButtonLastExamClick();
    void ExamFormButtonDictateClick();
    void Button14Click();
    // Fills the view's word grid for the system row.
    void LoadExamWords(const TExamView &view, int row);
    TExamTemplates &ExamTemplates();
    // The patient whose findings the panel shows: the visit's, or the screen's patient when
    // it serves one without a visit.
    QString ExamPatient();
    QStringList ExamNotes;
    QStringList ExamCodes;
    QList<bool> RequiredSystems;
    int ExamMode = 1;
    QString ExamTargetField;
    TTable *ExamTargetTable = nullptr; // not owned
    qint64 ExamTargetRecNo = 0;
    bool ExamWholeText = false;
    QComboBox *ComboBoxExam;
    QLabel *LabelExamCode;
    QLabel *LabelExamType;
    QToolButton *SpeedButtonExamType;
    QToolButton *SpeedButtonHPI;
    QToolButton *SpeedButtonROS;
    QToolButton *SpeedButtonExam;
    QToolButton *SpeedButtonHPIDrop;
    QToolButton *SpeedButtonROSDrop;
    QToolButton *SpeedButtonExamDrop;
    QMenu *PopupMenuExams;
    QTableWidget *StringGridExam;
    QTableWidget *StringGridExam1;
    QPlainTextEdit *MemoExam;
    QPushButton *ButtonExamOK;
    QPushButton *Button3; // "Set Normal"
    QPushButton *ButtonExamAllNormal;
    QPushButton *ButtonLastExam;
    QPushButton *ButtonExamClearItem;
    QPushButton *ButtonExamClearForm;
    QPushButton *BitBtnExamSpell;
    QPushButton *Button14; // "Zoom"
    QPushButton *ExamFormButtonDictate;
    // Set while OK (or Close) runs the leave hook a pick list left, which then goes back to
    // the panel it was called from.
    bool m_examOkRunning = false;

private:
    std::unique_ptr<TExamTemplates> m_examTemplates;
    bool m_examLoading = false;
};
