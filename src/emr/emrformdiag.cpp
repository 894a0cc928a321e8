/*
 * Builds the diagnostics panel and moves data between its widgets, the visit row and TableLabs.
 * The first tab is bound to the visit row through DSVisit; the others share TableLabs, which
 * PageControlDStudiesChange() narrows to the patient and the tab's type before LoadLabGrid() fills
 * the grid. Choosing a grid row moves the table's cursor, and TableLabsAfterScroll() shows that
 * row's notes. SaveLabNotes() writes to the current row, so it has to run before the cursor moves.
 * m_loadingLabGrid keeps changes made by code from counting as the user's, and m_labNotesChanged
 * marks a typed note that is not yet saved.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "clinical/formlabdetail.h"
#include "clinical/labchanges.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/diagnosticsrules.h"
#include "emr/emrbuttons.h"
#include "emr/emrclock.h"
#include "framework/clearance.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/rtftextdocument.h"
#include "framework/spellingform.h"
#include "framework/systemroutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

// The diagnostics panel: the visit's vision and hearing screen, the patient's results by kind
// in one list shared by the lab tabs, and the EKG and spirometry tabs with their order tasks.

std::function<qint64(TEMRForm &form, bool isNew, qint64 recordNumber)> TEMRForm::OpenLabDetail;

namespace {

using namespace EMRFormDetail;

// Columns of the shared lab list.
enum { LabDate, LabDescription, LabRecorded, LabReviewedBy, LabAbnormal, LabStatus };

QString DateCell(TTable &table, const char *field)
{
    const QDate date = Field(table, field).AsDate();
    return date.isValid() ? date.toString(ShortDateFormat) : QString();
}

// False gives a blank cell, so only the rows that are set stand out in the column.
QString YesCell(TTable &table, const char *field)
{
    return Field(table, field).AsBoolean() ? TranslateText(QStringLiteral("Yes")) : QString();
}

// The object name matters beyond styling: EnterDiagnosticsPanel() finds the first vision box by
// its name.
QComboBox *ChoiceCombo(QWidget *parent, const QString &name, const QStringList &choices)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(choices);
    return combo;
}

} // namespace

// Creates the widgets first and attaches the tab and table handlers last, since those handlers use
// widgets from every section.
void TEMRForm::BuildDiagnosticsPanel()
{
    QWidget *panel = PanelDiagStudies;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Diagnostic Studies"), panel);
    layout->addWidget(title);
    PageControlDStudies = Named<QTabWidget>(panel, "PageControlDStudies");
    layout->addWidget(PageControlDStudies, 1);

    // The order is fixed by other code. PageControlDStudiesChange() uses the tab index to look up
    // the type in DiagnosticTabTypes(), and the sheets are picked below by position, with 0 for
    // vision and hearing, 8 for EKG and 9 for spirometry.
    static const std::array<std::pair<const char *, const char *>, 10> tabs{{
        {"TabSheetVisionHearing", "Vision/Hearing"},
        {"TabSheetDxChem", "Chemistry"},
        {"TabSheetDxHem", "Hematology"},
        {"TabSheetDxMic", "Microbiology"},
        {"TabSheetDxPat", "Pathology"},
        {"TabSheetDxRad", "Radiology"},
        {"TabSheetDxOther", "Other Labs"},
        {"TabSheetDxConsult", "Consultant Reports"},
        {"TabSheetEKG", "EKG"},
        {"TabSheetSpiro", "Spiro"},
    }};
    QList<QWidget *> sheets;
    for (const auto &[name, caption] : tabs) {
        auto *sheet = new QWidget(PageControlDStudies);
        sheet->setObjectName(QLatin1String(name));
        new QVBoxLayout(sheet);
        PageControlDStudies->addTab(sheet, QLatin1String(caption));
        sheets << sheet;
    }
    TabSheetVisionHearing = sheets.at(0);

    // Vision and hearing, bound to the visit row.
    {
        QWidget *sheet = TabSheetVisionHearing;
        auto *grid = new QGridLayout;
        static_cast<QVBoxLayout *>(sheet->layout())->addLayout(grid);
        // Binding ties the widget to a visit field: PanelDiagSave() writes all bound widgets to
        // the row with WriteAll(), and cancelling refills them with LoadAll().
        const auto bind = [this](QWidget *widget, const QString &field) {
            DSVisit->Bind(widget, field);
        };
        // Headings and check boxes span the columns below them: in one column they would widen
        // it past what the hearing row's eight boxes leave of the panel's width.
        int row = 0;
        // The row counter advances with the last widget of each line: headings are in row 0, the
        // eyes in 1 and 2, glasses in 3, the hearing heading in 4, frequencies in 5, the ears in 6
        // and 7, the hearing aid in 8 and the notes in 9.
        grid->addWidget(new QLabel(QStringLiteral("Far Vision"), sheet), row, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Near Vision"), sheet), row++, 5, 1, 2);
        for (const auto &[eye, far, near] :
             {std::tuple{"Right Eye", "VISIONR", "VISIONRN"},
              std::tuple{"Left Eye", "VISIONL", "VISIONLN"}}) {
            grid->addWidget(new QLabel(QLatin1String(eye), sheet), row, 0);
            grid->addWidget(new QLabel(QStringLiteral("20/"), sheet), row, 1, Qt::AlignRight);
            QComboBox *farCombo = ChoiceCombo(
                sheet, QStringLiteral("DBComboBox") + QLatin1String(far), VisionChoices());
            grid->addWidget(farCombo, row, 2);
            bind(farCombo, QLatin1String(far));
            grid->addWidget(new QLabel(QStringLiteral("20/"), sheet), row, 5, Qt::AlignRight);
            QComboBox *nearCombo = ChoiceCombo(
                sheet, QStringLiteral("DBComboBox") + QLatin1String(near), VisionChoices());
            grid->addWidget(nearCombo, row++, 6);
            bind(nearCombo, QLatin1String(near));
        }
        auto *glasses = Named<QCheckBox>(sheet, "DBCheckBoxGlasses");
        glasses->setText(QStringLiteral("With Glasses/Contacts"));
        bind(glasses, QStringLiteral("GLASSES"));
        auto *glassesNear = Named<QCheckBox>(sheet, "DBCheckBoxGlassesN");
        glassesNear->setText(QStringLiteral("With Glasses/Contacts"));
        bind(glassesNear, QStringLiteral("GLASSESN"));
        grid->addWidget(glasses, row, 1, 1, 4);
        grid->addWidget(glassesNear, row++, 5, 1, 4);

        grid->addWidget(new QLabel(QStringLiteral("Hearing (Decibels)"), sheet), row++, 0, 1, 3);
        static const int frequencies[] = {250, 500, 1000, 2000, 3000, 4000, 5000, 6000};
        // Slots count from 0 here but columns from 1, so 250 stands over column 1 and 6000 over
        // column 8. Column 0 is left for the ear names.
        for (int slot = 0; slot < 8; ++slot)
            grid->addWidget(new QLabel(QString::number(frequencies[slot]), sheet), row,
                            slot + 1);
        grid->addWidget(new QLabel(QStringLiteral("(Hz/Sec)"), sheet), row++, 9);
        for (const auto &[ear, prefix] :
             {std::pair{"Right Ear", "RHEARING"}, std::pair{"Left Ear", "LHEARING"}}) {
            grid->addWidget(new QLabel(QLatin1String(ear), sheet), row, 0);
            // The slot is both the column and the field's suffix: slot 3 binds RHEARING3 in column
            // 3, under the 1000 heading. Reordering the frequencies would put values under the
            // wrong heading.
            for (int slot = 1; slot <= 8; ++slot) {
                const QString field = QLatin1String(prefix) + QString::number(slot);
                QComboBox *combo =
                    ChoiceCombo(sheet, QStringLiteral("DBComboBox") + field, HearingChoices());
                grid->addWidget(combo, row, slot);
                bind(combo, field);
            }
            ++row;
        }
        auto *aid = Named<QCheckBox>(sheet, "DBCheckBoxHearingAid");
        aid->setText(QStringLiteral("With Hearing Aid"));
        bind(aid, QStringLiteral("HEARINGAID"));
        grid->addWidget(aid, row++, 1, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Notes:"), sheet), row, 0);
        DBMemoLabs = Named<QPlainTextEdit>(sheet, "DBMemoLabs");
        bind(DBMemoLabs, QStringLiteral("LABS"));
        grid->addWidget(DBMemoLabs, row, 1, 1, 9);
    }

    // The lab list, moved onto whichever lab tab is shown.
    PanelLabList = Named<QWidget>(sheets.at(1), "PanelLabList");
    {
        auto *listLayout = new QVBoxLayout(PanelLabList);
        listLayout->setContentsMargins(0, 0, 0, 0);
        auto *splitter = new QSplitter(Qt::Vertical, PanelLabList);
        DBGridLabList = RowGrid(splitter, "DBGridLabList",
                                {QStringLiteral("Date"), QStringLiteral("Description"),
                                 QStringLiteral("Recorded"), QStringLiteral("Reviewed By"),
                                 QStringLiteral("Abnormal"), QStringLiteral("Status")});
        DBLabDetail = Named<QTextEdit>(splitter, "DBLabDetail");
        // Text pasted by the user arrives without formatting. Stored rich text can still be shown,
        // since that is set by code.
        DBLabDetail->setAcceptRichText(false);
        splitter->addWidget(DBGridLabList);
        splitter->addWidget(DBLabDetail);
        listLayout->addWidget(splitter, 1);
        auto *row = PanelButtonRow(
            PanelLabList,
            {{&ButtonDxNew, "ButtonDxNew", "&New Record...", [this] { ButtonDxNewClick(); }},
             {&ButtonDxEdit, "ButtonDxEdit", "E&dit Record...", [this] { ButtonDxEditClick(); }},
             {&PrintObsButton, "PrintObsButton", "&Print...", [this] { PrintObsButtonClick(); }},
             {&BitBtnDiagSpelling, "BitBtnDiagSpelling", "&Spelling...",
              [this] { BitBtnDiagSpellingClick(); }},
             {&BitBtnPDF, "BitBtnPDF", "Attachment", [this] { BitBtnPDFClick(); }}});
        CheckBoxWordWrap = Named<QCheckBox>(PanelLabList, "CheckBoxWordWrap");
        CheckBoxWordWrap->setText(QStringLiteral("Word Wrap"));
        row->addWidget(CheckBoxWordWrap);
        listLayout->addLayout(row);
        connect(CheckBoxWordWrap, &QCheckBox::clicked, this, [this] { CheckBoxWordWrapClick(); });
        // The signal also fires when code fills the editor, so the loading flag decides whether
        // the change was typed and needs saving.
        connect(DBLabDetail, &QTextEdit::textChanged, this, [this] {
            if (!m_loadingLabGrid)
                m_labNotesChanged = true;
        });
        // This signal is also sent while the grid is being filled; LabGridSelect() ignores it as
        // long as m_loadingLabGrid is set.
        connect(DBGridLabList, &QTableWidget::currentCellChanged, this,
                [this](int row) { LabGridSelect(DBGridLabList, row); });
    }

    // The EKG and spirometry tabs.
    const auto deviceTab = [this](QWidget *sheet, const char *gridName, const char *memoName,
                                  QTableWidget *&grid, QTextEdit *&memo) {
        auto *splitter = new QSplitter(Qt::Vertical, sheet);
        grid = RowGrid(splitter, gridName,
                       {QStringLiteral("Date"), QStringLiteral("Recorded"),
                        QStringLiteral("Reviewed"), QStringLiteral("Reviewed By"),
                        QStringLiteral("Reviewed On")});
        memo = Named<QTextEdit>(splitter, memoName);
        // The notes on these two tabs are for display only. SaveLabNotes() takes its text from
        // DBLabDetail alone.
        memo->setReadOnly(true);
        splitter->addWidget(grid);
        splitter->addWidget(memo);
        sheet->layout()->addWidget(splitter);
        QTableWidget *shown = grid;
        connect(grid, &QTableWidget::currentCellChanged, this,
                [this, shown](int row) { LabGridSelect(shown, row); });
    };
    // Passing the members by reference lets the helper fill in the grid and memo pointers that the
    // rest of the form uses.
    deviceTab(sheets.at(8), "DBGridEKG", "DBMemoEKG", DBGridEKG, DBMemoEKG);
    deviceTab(sheets.at(9), "DBGridSpiro", "DBMemoSpiro", DBGridSpiro, DBMemoSpiro);
    static_cast<QVBoxLayout *>(sheets.at(8)->layout())
        ->addLayout(PanelButtonRow(
            sheets.at(8),
            {{&ButtonEKGRecord, "ButtonEKGRecord", "Record EK&G",
              [this] { ButtonEKGRecordClick(); }},
             {&ButtonEKGReview, "ButtonEKGReview", "Review EK&G...",
              [this] { ButtonEKGReviewClick(); }},
             {&ButtonEKGCopy, "ButtonEKGCopy", "Import &Data for EKG",
              [this] { ButtonEKGCopyClick(); }},
             {&ButtonEkgOrder, "ButtonEkgOrder", "Order...", [this] { ButtonEkgOrderClick(); }}}));
    static_cast<QVBoxLayout *>(sheets.at(9)->layout())
        ->addLayout(PanelButtonRow(
            sheets.at(9),
            {{&ButtonSpiroRecord, "ButtonSpiroRecord", "Record S&pirometer Data",
              [this] { ButtonSpiroRecordClick(); }},
             {&ButtonSpiroReview, "ButtonSpiroReview", "Review &Spirometer Data...",
              [this] { ButtonSpiroReviewClick(); }},
             {&ButtonSpiroCopy, "ButtonSpiroCopy", "Copy &Data for Spirometer",
              [this] { ButtonEKGCopyClick(); }},
             {&ButtonSpiroOrder, "ButtonSpiroOrder", "Order...",
              [this] { ButtonSpiroOrderClick(); }}}));
    // A hidden carrier for the copy buttons, which send their text to the clipboard through it.
    EditECG = Named<QLineEdit>(panel, "EditECG");
    EditECG->hide();

    layout->addLayout(PanelButtonRow(
        panel, {{&Button16, "Button16", "Clear Visit Status", [this] { Button16Click(); }},
                {&ButtonDxOK, "ButtonDxOK", "&OK", [this] { ButtonDxOKClick(); }},
                {&ButtonDxCancel, "ButtonDxCancel", "&Cancel",
                 [this] { ButtonDxCancelClick(); }}}));

    // Connected only now because adding the first tab already sends currentChanged, at a point
    // when the lab list and the grids did not yet exist.
    connect(PageControlDStudies, &QTabWidget::currentChanged, this,
            [this] { PageControlDStudiesChange(); });
    TableLabs->OnNewRecord = [this](TTable &t) { TableLabsNewRecord(t); };
    TableLabs->AfterScroll = [this](TTable &t) { TableLabsAfterScroll(t); };
    // With the form as receiver, Qt drops the connection when the form is destroyed, although the
    // sender is a shared instance.
    connect(&TLabChanges::Instance(), &TLabChanges::LabsWritten, this,
            &TEMRForm::LabsWrittenElsewhere);
}

// Reloads only while the panel is shown and the table open. Otherwise nothing is lost, because
// entering the panel loads the list anyway.
void TEMRForm::LabsWrittenElsewhere()
{
    if (CurrentPanel != PanelDiagStudies || !TableLabs->Active())
        return;
    // A database error is shown here so that it does not escape from a slot into Qt's event
    // handling.
    try {
        LoadLabGrid();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TEMRForm::SpeedButtonDxClick()
{
    // Starts on the vision and hearing tab, or on the next one when that tab is hidden.
    const int first = PageControlDStudies->isTabVisible(0) ? 0 : 1;
    {
        // Without the blocker the tab change would load lab rows before the access right and the
        // selected patient have been checked.
        const QSignalBlocker blocker(PageControlDStudies);
        PageControlDStudies->setCurrentIndex(first);
    }
    if (!PanelActionAllowed(NavScreenRight(13)))
        return;
    SetNavButtonDown(13, true);
    if (!IsPatientSelected())
        return;
    // Entering the panel loads its tab already; staying on it has to reload the tab reset above.
    const bool staying = CurrentPanel == PanelDiagStudies;
    // SetPanel() stands first so that it is called in either case. Whether the user was already
    // here had to be worked out before it, since the switch can change CurrentPanel.
    if (SetPanel(PanelDiagStudies) && staying)
        PageControlDStudiesChange();
}

// Switches the panel to the type of the current tab: it saves the pending note, moves the shared
// list if the tab needs it, narrows the table and reloads the grid.
void TEMRForm::PageControlDStudiesChange()
{
    // Has to come before the new range is set, while TableLabs still stands on the row to which
    // the note belongs.
    SaveLabNotes();
    const int index = PageControlDStudies->currentIndex();
    // An index outside the list, such as -1 when no tab is current, falls back to "V", for which
    // LoadLabGrid() loads nothing.
    CurrentLabType = index >= 0 && index < DiagnosticTabTypes().size()
                         ? DiagnosticTabTypes().at(index)
                         : QStringLiteral("V");
    if (ShowsLabList(CurrentLabType)) {
        QWidget *sheet = PageControlDStudies->currentWidget();
        if (PanelLabList->parentWidget() != sheet) {
            PanelLabList->setParent(sheet);
            sheet->layout()->addWidget(PanelLabList);
        }
        // setParent() hides a widget, so the list has to be shown again after it has moved to
        // another sheet.
        PanelLabList->show();
    } else {
        PanelLabList->hide();
    }
    if (!TableLabs->Active())
        return;
    const QString patient = SelectedPatient.trimmed();
    // The lower bound leaves the date open and the upper one ends at the last day of 9999, so
    // every date of this patient and type falls inside. For patient P on the EKG tab the range
    // runs from {P, E} to {P, E, 9999-12-31}.
    TableLabs->SetRange({patient, CurrentLabType},
                        {patient, CurrentLabType, QDate(9999, 12, 31)});
    TableLabs->First();
    LoadLabGrid();
}

// Fills the grid of the current type, colours its rows and puts the table's cursor back on the
// selected row. m_labGridRecnos keeps the record number behind each grid row, for whichever grid
// was loaded last.
void TEMRForm::LoadLabGrid()
{
    m_loadingLabGrid = true;
    QTableWidget *grid = CurrentLabType == u"E"   ? DBGridEKG
                         : CurrentLabType == u"S" ? DBGridSpiro
                                                  : DBGridLabList;
    if (CurrentLabType == u"V") {
        // The flag must be lowered on this way out too, or later row selections and typed notes
        // would be ignored.
        m_loadingLabGrid = false;
        return;
    }
    // Results abnormal and not yet reviewed stand out in red.
    QList<bool> alerts;
    // Called once from each row's callback, so that the position in alerts matches the grid row
    // coloured afterwards.
    const auto alert = [&alerts](TTable &t) {
        alerts << LabRowAlerts(Field(t, "ABNORMAL").AsBoolean(), Field(t, "REVIEWED").AsBoolean());
    };
    if (grid == DBGridLabList) {
        LoadTableRows(grid, *TableLabs, m_labGridRecnos, [this, &alert](TTable &t) {
            alert(t);
            // DESC is read from the row on which IsBillingCode() left the lookup, so the test and
            // the read must stay together. A code that is not found gives a blank description.
            const QString code = Text(t, "CPT").trimmed();
            const QString description =
                IsBillingCode(code) ? Text(CodeLookup(), "DESC").trimmed() : QString();
            return QStringList{DateCell(t, "DATE"),           description,
                               Text(t, "RECORDED").trimmed(), Text(t, "REV_DR").trimmed(),
                               YesCell(t, "ABNORMAL"),         LabStatusText(Text(t, "STATUS"))};
        });
    } else {
        LoadTableRows(grid, *TableLabs, m_labGridRecnos, [&alert](TTable &t) {
            alert(t);
            return QStringList{DateCell(t, "DATE"), Text(t, "RECORDED").trimmed(),
                               YesCell(t, "REVIEWED"), Text(t, "REV_DR").trimmed(),
                               DateCell(t, "REV_DATE")};
        });
    }
    const QColor text = palette().color(QPalette::WindowText);
    for (int row = 0; row < alerts.size(); ++row) {
        // Rows without an alert get the normal text colour explicitly, so they do not depend on
        // the colour an item had before.
        const QColor colour = alerts.at(row) ? QColor(Qt::red) : text;
        for (int column = 0; column < grid->columnCount(); ++column)
            if (QTableWidgetItem *item = grid->item(row, column))
                item->setForeground(colour);
    }
    // Filling the grid walks through the table, so the cursor must be set again. With records 12
    // and 9 listed and no row selected, it goes to 12; with an empty list it is left alone.
    const int selected = grid->currentRow();
    if (selected >= 0 && selected < m_labGridRecnos.size())
        TableLabs->GotoRecord(m_labGridRecnos.at(selected));
    else if (!m_labGridRecnos.isEmpty())
        TableLabs->GotoRecord(m_labGridRecnos.first());
    // Lowered before TableLabsAfterScroll() is called, which would otherwise return without
    // showing the notes.
    m_loadingLabGrid = false;
    // A note being typed stays as typed until it is saved.
    if (!m_labNotesChanged)
        TableLabsAfterScroll(*TableLabs);
}

void TEMRForm::LabGridSelect(QTableWidget *, int row)
{
    // A row of -1 means that the grid has no current cell, for example after it was emptied.
    if (m_loadingLabGrid || row < 0 || row >= m_labGridRecnos.size())
        return;
    // The note belongs to the row being left, so it is saved before the cursor moves.
    SaveLabNotes();
    TableLabs->GotoRecord(m_labGridRecnos.at(row));
    TableLabsAfterScroll(*TableLabs);
}

// Fills in the defaults of a new lab row. The type follows the open tab, so the row falls inside
// the range currently shown; code that appends a row may overwrite these values, as
// StoreRecording() does.
void TEMRForm::TableLabsNewRecord(TTable &table)
{
    Field(table, "REVIEWED").SetAsBoolean(false);
    Field(table, "ABNORMAL").SetAsBoolean(false);
    Field(table, "RECORDED").SetAsString(CurrentEmployee);
    Field(table, "DATE").SetAsDate(EMRNow().date());
    Field(table, "PATIENT").SetAsString(SelectedPatient);
    Field(table, "TYPE").SetAsString(CurrentLabType);
    Field(table, "ORDERBY").SetAsString(CurrentEmployee);
    Field(table, "STATUS").SetAsString(QStringLiteral("N"));
}

// Shows the notes of the current row and decides whether they may be edited. It runs as the
// table's scroll handler and is also called directly wherever the scroll event was held back by
// the loading flag.
void TEMRForm::TableLabsAfterScroll(TTable &table)
{
    if (m_loadingLabGrid || CurrentPanel != PanelDiagStudies)
        return;
    const bool has = table.Active() && table.HasRecord() && !table.IsEmpty();
    const QString notes = has ? Text(table, "NOTES") : QString();
    // Remembered so that SaveLabNotes() writes the note back in the format in which it was stored.
    m_labNotesRtf = IsStoredRtf(notes);
    // Raised so that filling the editors does not mark the note as changed.
    m_loadingLabGrid = true;
    for (QTextEdit *memo : {DBLabDetail, DBMemoEKG, DBMemoSpiro})
        ShowStoredRichText(*memo, notes);
    m_loadingLabGrid = false;
    // What the editor shows now equals the stored row, so nothing is pending.
    m_labNotesChanged = false;
    // Without a row the first test already decides, and the review fields are not read. With one,
    // LabNotesReadOnly() weighs the review state and the reviewer against the current employee.
    DBLabDetail->setReadOnly(!has || table.ReadOnly()
                             || LabNotesReadOnly(Field(table, "REVIEWED").AsBoolean(),
                                                 Text(table, "REV_DR"), CurrentEmployee));
    BitBtnPDF->setEnabled(has && !Field(table, "ATTACHMENT").AsBytes().isEmpty());
}

// Writes the typed note to the current row and returns true only if it posted something. An
// unchanged note, a read-only editor or a table without a row makes it return false, so it can be
// called freely before any move.
bool TEMRForm::SaveLabNotes()
{
    if (!m_labNotesChanged || DBLabDetail->isReadOnly() || !TableLabs->Active()
        || !TableLabs->HasRecord())
        return false;
    // Cleared before the write, so a further call reached during Edit() or Post() returns at once
    // instead of saving again.
    m_labNotesChanged = false;
    if (!Editing(*TableLabs))
        TableLabs->Edit();
    // An imported report stays rich text, so its columns keep their tab stops.
    Field(*TableLabs, "NOTES")
        .SetAsString(m_labNotesRtf ? QString::fromLatin1(
                                         ReadTextDocument(*DBLabDetail->document(),
                                                          DBLabDetail->logicalDpiX())
                                             .ToRtf())
                                   : DBLabDetail->toPlainText());
    TableLabs->Post();
    return true;
}

bool TEMRForm::PanelDiagSave()
{
    SaveLabNotes();
    // Also posts a lab row that was left in edit mode without a typed note.
    if (TableLabs->Active() && Editing(*TableLabs))
        TableLabs->Post();
    // Copies the bound widgets into the visit row but does not post it; ButtonDxOKClick() does
    // that afterwards.
    if (VisitWritable() && VisitEditing())
        DSVisit->WriteAll();
    return true;
}

// ---------------------------------------------------------------------------
// New and edit

void TEMRForm::ButtonDxNewClick()
{
    if (!HasClearance(77)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance to edit note."), mtError,
                             mbOK);
        return;
    }
    SaveLabNotes();
    if (!OpenLabDetail)
        return;
    const qint64 recno = OpenLabDetail(*this, true, 0);
    // A negative number means that the detail window closed without a saved record, so list and
    // visit status stay as they are.
    if (recno < 0)
        return;
    // Makes the row written by the detail window visible to this table, so that GotoRecord() can
    // find it.
    TableLabs->Refresh();
    TableLabs->GotoRecord(recno);
    // CPT is handled first and ORDCODE second, so the status of ORDCODE stands when both are
    // billing codes. Each status is read from the lookup row found by the test just before it.
    if (IsBillingCode(Text(*TableLabs, "CPT")))
        SetVisitStatus(Text(CodeLookup(), "ORD_STAT").trimmed());
    if (IsBillingCode(Text(*TableLabs, "ORDCODE")))
        SetVisitStatus(Text(CodeLookup(), "ORD_STAT").trimmed());
    LoadLabGrid();
}

void TEMRForm::ButtonDxEditClick()
{
    if (!TableLabs->Active() || TableLabs->IsEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No records on file to edit."), mtError, mbOK);
        return;
    }
    if (!HasClearance(78)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance to modify."), mtError, mbOK);
        return;
    }
    // The note is posted before the detail window opens on the same record, so the window starts
    // from the text just typed.
    SaveLabNotes();
    if (!OpenLabDetail)
        return;
    const qint64 recno = OpenLabDetail(*this, false, TableLabs->RecNo());
    if (recno < 0)
        return;
    TableLabs->Refresh();
    TableLabs->GotoRecord(recno);
    // After an edit only ORDCODE can set the visit status; CPT does so only for a new record.
    if (IsBillingCode(Text(*TableLabs, "ORDCODE")))
        SetVisitStatus(Text(CodeLookup(), "ORD_STAT").trimmed());
    LoadLabGrid();
}

// ---------------------------------------------------------------------------
// Notes of the current lab

void TEMRForm::PrintObsButtonClick()
{
    SaveLabNotes();
    TLabReportInput input;
    // Printed from the editor, as plain text even when the stored note is rich text. Without a
    // current row the review fields keep their defaults.
    input.Notes = DBLabDetail->toPlainText();
    input.Patient = SelectedPatient;
    if (TableLabs->Active() && TableLabs->HasRecord()) {
        input.Reviewed = Field(*TableLabs, "REVIEWED").AsBoolean();
        input.ReviewDate = Field(*TableLabs, "REV_DATE").AsDate();
        input.Reviewer = Text(*TableLabs, "REV_DR").trimmed();
        input.LabDate = Field(*TableLabs, "DATE").AsDate();
    }
    PrintLabReport(input, this);
}

// Has the signature of OpenLabDetail and runs the detail window as a blocking call. It returns the
// saved record's number, or -1 if none was reported.
qint64 TEMRForm::RunLabDetail(TEMRForm &form, bool isNew, qint64 recordNumber)
{
    // The screen positions its list on the answer and sets the visit status itself, so the
    // detail runs without an EMR link and the call waits for it to close.
    TFormLabDetail *detail = TFormLabDetail::Create();
    try {
        if (isNew)
            detail->NewLab(form.SelectedPatient, CurrentEmployee,
                           Field(*form.TableVisit, "VISIT").AsInteger(), form.windowTitle(),
                           form.CurrentLabType);
        else
            detail->ShowLab(form.windowTitle(), recordNumber);
    } catch (...) {
        // If the window cannot be prepared, it is discarded here before the error goes on to the
        // caller.
        DiscardWindow(detail);
        throw;
    }
    qint64 answer = -1;
    bool closed = false;
    QEventLoop loop;
    // The callback holds references to local variables, which stay valid because this function
    // does not return before it has run.
    detail->OnClosed = [&] {
        answer = detail->SavedRecordNumber;
        closed = true;
        loop.quit();
    };
    // quit() has no effect on a loop that is not yet running, so entering it after the window had
    // already closed would wait without end.
    if (!closed)
        loop.exec();
    return answer;
}

void TEMRForm::BitBtnDiagSpellingClick()
{
    // Run first so that the spelling window can be created on demand. If there is still none, the
    // button does nothing.
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(DBLabDetail);
}

void TEMRForm::CheckBoxWordWrapClick()
{
    const bool wrap = CheckBoxWordWrap->isChecked();
    DBLabDetail->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // The options are loaded afresh so that saving changes only this flag and does not write back
    // old values of the others. If loading fails, the choice holds for this window only.
    TPracticeOptionSet options;
    if (!options.Load())
        return;
    options.SetFlag(82, wrap);
    options.Save();
}

void TEMRForm::BitBtnPDFClick()
{
    if (!TableLabs->Active() || !TableLabs->HasRecord())
        return;
    ViewLabAttachment(Field(*TableLabs, "ATTACHMENT").AsBytes(), SelectedPatient);
}

// ---------------------------------------------------------------------------
// Order tasks and the visit status

void TEMRForm::CreateOrderTask(const QString &kind)
{
    AssignVisitTask(OrderTaskText(kind, Text(*TableVisit, "ROOM")), "DIAG_ADMIN", nullptr);
}

void TEMRForm::ButtonEkgOrderClick()
{
    CreateOrderTask(QStringLiteral("EKG"));
    SetVisitStatus(QStringLiteral("EKG"));
}

void TEMRForm::ButtonSpiroOrderClick()
{
    CreateOrderTask(QStringLiteral("SPIRO"));
    SetVisitStatus(QStringLiteral("SPIRO"));
}

// Besides serving its own button, this is called by both record buttons before they start a
// device. The provider is restored only when the visit can be written and has a row.
void TEMRForm::Button16Click()
{
    SetVisitStatus(QString());
    if (!VisitReadOnly() && TableVisit->HasRecord())
        RestoreVisitProvider();
}

void TEMRForm::ButtonDxOKClick()
{
    PanelDiagSave();
    if (VisitWritable() && VisitEditing()) {
        // Commits what PanelDiagSave() copied into the row, then returns the visit to edit mode
        // and holds it again, so that work on it can go on after the panel is left.
        TableVisit->Post();
        TableVisit->Edit();
        HoldVisitRow();
    }
    SpeedButtonCurrentClick();
}

// Drops what is still pending. A note already posted, for example by changing the row or the tab,
// is not undone.
void TEMRForm::ButtonDxCancelClick()
{
    // Cleared first, so that no SaveLabNotes() call while leaving the panel can still write the
    // discarded note.
    m_labNotesChanged = false;
    if (TableLabs->Active() && Editing(*TableLabs))
        TableLabs->Cancel();
    if (VisitEditing()) {
        TableVisit->Cancel();
        // The cancelled row holds its old values again, but the widgets still show the typed ones
        // until they are reloaded.
        DSVisit->LoadAll();
        if (VisitWritable()) {
            TableVisit->Edit();
            HoldVisitRow();
        }
    }
    SpeedButtonCurrentClick();
}

void TEMRForm::EnterDiagnosticsPanel()
{
    SetNavButtonDown(13, true);
    TPracticeOptionSet options;
    if (options.Load()) {
        // setChecked() does not send clicked, so CheckBoxWordWrapClick() does not run and the
        // options are not saved again. The wrap mode therefore has to be set separately.
        CheckBoxWordWrap->setChecked(options.GetFlag(82));
        DBLabDetail->setLineWrapMode(options.GetFlag(82) ? QTextEdit::WidgetWidth
                                                         : QTextEdit::NoWrap);
    }
    // Loads the tab that is already current; SpeedButtonDxClick() selected it with signals
    // blocked, so no change handler has run for it.
    PageControlDStudiesChange();
    // Focus goes to the first vision box only when its tab is shown. The name searched for is the
    // one ChoiceCombo() was given for the VISIONR field.
    if (PageControlDStudies->currentWidget() == TabSheetVisionHearing)
        if (auto *rightEye = TabSheetVisionHearing->findChild<QComboBox *>(
                QStringLiteral("DBComboBoxVISIONR")))
            rightEye->setFocus();
}
