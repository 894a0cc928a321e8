#pragma once

#include "emr/emrpanel.h"

#include <QDate>
#include <QList>
#include <QStringList>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QTableWidget;
class TTable;

// The patient's dated notes, searched by date, provider and category. The past-visit panel
// lists the same notes of one visit; both lists are read here.
class TNotesPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TNotesPanel(TEMRVisitContext &form);

    bool Save() override;

    void SpeedButtonNotesClick();
    // The search of the notes panel, run on every change of its four edits.
    void MaskEditHistoryDate1Change();
    bool TableNotesHistoryFilterRecord(TTable &table);
    void TableNotesHistoryCalcFields(TTable &table);
    void TableNotesHistoryNewRecord(TTable &table);
    void TableNotesHistoryBeforePost(TTable &table);
    void ButtonNewNoteClick();
    void ButtonEditNoteClick();
    void ButtonWordListClick();
    void ButtonNotesOKClick();
    void ButtonNotesCancelClick();
    void SpeedButtonHistoryProviderClick();
    void SpeedButtonHistoryCategoryClick();
    // The notes list and the past visit's notes list read again.
    void LoadNotesGrids();
    QTableWidget *DBGridNotes;
    QPlainTextEdit *DBMemoRecord;
    QLineEdit *MaskEditHistoryDate1;
    QLineEdit *MaskEditHistoryDate2;
    QLineEdit *MaskEditHistoryProvider;
    QLineEdit *MaskEditHistoryCategory;
    QPushButton *ButtonNewNote;
    QPushButton *ButtonEditNote;
    QPushButton *ButtonWordList;
    QPushButton *ButtonNotesOK;
    QPushButton *ButtonNotesCancel;

private:
    QList<qint64> m_notesGridRecnos;
    // The dates of the last search applied; a date still being typed keeps its last one.
    QDate m_notesFrom;
    QDate m_notesTo;
};

// What the notes, reminder and past-visit panels share.
namespace NotesPanels {

// The panel's title over a captioned list and, below it, a captioned read-only memo.
QVBoxLayout *ListPanel(QWidget *panel, const char *title, const char *listCaption,
                       QTableWidget *grid, const char *memoCaption, QPlainTextEdit *memo);
// Choosing a row of the grid moves the table to it; then shown runs.
void FollowGrid(QWidget *panel, QTableWidget *grid, TTable *table, QList<qint64> *recnos,
                const std::function<void()> &shown);
// A note row of a list: date, time, provider and the note's text.
QStringList NoteRow(TTable &t);
// A list's provider name through the screen's employee look-up; the code itself while the
// screen has none open.
QString ProviderNameOf(TTable *employee, const QString &code);
// Shows the note under the notes cursor in the note dialog and stores what comes back: a
// text replaces the note (with the dialog's category when withCategory), a blank text
// deletes it. An aged note, a cursor that may not be written, or !mayWrite, is only shown.
void EditCurrentNote(TEMRVisitContext &form, bool withCategory, bool mayWrite = true);
// OK and Cancel of the notes and reminder panels: back to the history for a patient
// served without a visit, else to the current visit.
void ReturnFromPanel(TEMRVisitContext &form);

} // namespace NotesPanels
