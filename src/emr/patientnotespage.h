#pragma once

#include "patients/patientpage.h"

#include <QDate>
#include <QList>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TMaskEdit;
class TPatientForm;
class TTable;

// Shows the current note of notes in the note dialog, read-only from its third day on or when
// readOnly, and stores the answer: a blank text deletes the note, another text replaces it.
// Error holds the message of a refusal (the note changed elsewhere, the table's error).
struct TNoteEditResult
{
    bool Changed = false;
    QString Error;
};
TNoteEditResult EditNoteInDialog(QWidget *parent, TTable &notes, const QString &patientCode,
                                 bool readOnly);

// The "Not&es" tab of the patient file: the patient's dated notes with their filters, the
// narrative and administrative memos, and the commands that lock memo text into the history,
// insert templates, dictate and copy a note into the problem or allergy list.
class TPatientNotesPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientNotesPage(TPatientForm *form, QWidget *parent = nullptr);
    ~TPatientNotesPage() override;

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;
    void PatientFormClosing() override;

    // The change handler of the four filter edits.
    void MaskEditHistoryDate1Change();
    void PageControlNotesChange();
    void ButtonNewNoteClick();
    void DBGridNotesDblClick();
    void MenuDeleteNoteClick();
    void MenuProblemClick() { AddToProblemList(false); }
    void MenuAllergyClick() { AddToProblemList(true); }
    void GotoMedicationsList1Click();
    void InsertTemplate1Click();
    void MenuLocktoHistoryClick();
    void SpeedButtonDictateClick();
    // The memo tools: text files into and out of the memo shown, its spelling, and the
    // print of the memo or of the history note.
    void MenuImportClick(const QString &fileName);
    void MenuExportClick(const QString &fileName);
    void ButtonSpellingClick();
    QStringList PrintLines() const;
    void BitBtnPrintClick();
    // Where "F&ile..." opens its menu: above the button, by the menu's items.
    QPoint MenuPosition() const;

    TTable *TableNotesHistory; // owned, a cursor over NotesHistory

    QTabWidget *PageControlNotes;
    QWidget *TabSheetNotesHistory;
    QWidget *TabSheetProgress;
    QWidget *TabSheetAdmin;
    TMaskEdit *MaskEditHistoryDate1;
    TMaskEdit *MaskEditHistoryDate2;
    TMaskEdit *MaskEditHistoryProvider;
    TMaskEdit *MaskEditNotesCategory;
    QTableWidget *DBGridNotes;
    QPlainTextEdit *DBMemoRecord;
    QPlainTextEdit *DBMemo_Progress;
    QPlainTextEdit *DBMemo_Admin;
    QPushButton *ButtonNewNote;
    QPushButton *ButtonNotesMenu;
    QPushButton *ButtonSpelling;
    QPushButton *BitBtnPrint;
    QToolButton *SpeedButtonDictate;
    QMenu *PopupMenuNotes;
    QAction *MenuEditNote;
    QAction *MenuDeleteNote;
    QAction *MenuProblem;
    QAction *MenuAllergy;
    QAction *GotoMedicationsList1;
    QAction *MenuImport;
    QAction *MenuExport;
    QAction *InsertTemplate1;
    QAction *MenuLocktoHistory;

private:
    QString PatientCode() const;
    QPlainTextEdit *ShownMemo() const;
    bool TableNotesHistoryFilterRecord(TTable &table);
    void TableNotesHistoryCalcFields(TTable &table);
    void TableNotesHistoryNewRecord(TTable &table);
    void ApplyRange(const QDate &from, const QDate &to);
    void LoadGrid();
    void ShowCurrent();
    bool PostPendingNote();
    bool MayChangeNote();
    void AddToProblemList(bool allergy);
    void Fail(const QString &message);
    // The patient into edit unless it is already; a refusal is shown.
    bool EditPatient();

    TPatientForm *m_form; // not owned: the window holding the page
    QPointer<TTable> m_patient; // not owned
    std::unique_ptr<TTable> m_employee;
    QList<qint64> m_recnos;
    QDate m_from;
    QDate m_to;
    bool m_loading = false;
};
