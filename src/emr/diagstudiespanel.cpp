/*
 * Runs the diagnostic studies panel of a visit: vision and hearing fields bound to the visit row,
 * and lab, EKG and spirometry rows read through the panel's own lab cursor. Changing the tab picks
 * a lab type, narrows the cursor to that patient and type and reloads the matching grid; selecting
 * a grid row moves the cursor and shows its notes. Typed notes have to be saved before the cursor
 * moves, because showing a row replaces them. Recordings pass between the devices and the lab rows
 * through exchange files, and the devices report back later through callbacks.
 */
#include "emr/diagstudiespanel.h"

#include "emr/emrvisitcontext.h"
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
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/rtftextdocument.h"
#include "framework/spellingform.h"
#include "framework/systemroutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

// Opens the lab detail for the New and Edit buttons, which do nothing further while it is unset.
// RunLabDetail has the matching signature.
std::function<void(TDiagStudiesPanel &panel, bool isNew, qint64 recordNumber,
                   TDiagStudiesPanel::TLabDetailAnswer answered)>
    TDiagStudiesPanel::OpenLabDetail;

namespace {

using namespace EMRFormDetail;

// Columns of the shared lab list.
enum { LabDate, LabDescription, LabRecorded, LabReviewedBy, LabAbnormal, LabStatus };

QString YesCell(TTable &table, const char *field)
{
    return Field(table, field).AsBoolean() ? TranslateText(QStringLiteral("Yes")) : QString();
}

QComboBox *ChoiceCombo(QWidget *parent, const QString &name, const QStringList &choices)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(choices);
    return combo;
}

} // namespace

TDiagStudiesPanel::TDiagStudiesPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelDiagStudies")
{
    TableLabs = OwnTable(this, "TableLabs");
    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Diagnostic Studies"), panel);
    layout->addWidget(title);
    PageControlDStudies = Named<QTabWidget>(panel, "PageControlDStudies");
    layout->addWidget(PageControlDStudies, 1);

    // The order is fixed twice over: DiagnosticTabTypes gives each position its lab type, and the
    // code below reaches the vision, first lab, EKG and spirometry sheets by the indexes 0, 1, 8
    // and 9.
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
        // Widgets bound here are written to the visit row by PanelDiagSave and filled again from
        // it by ButtonDxCancelClick, so a new visit field needs no save code of its own.
        const auto bind = [this](QWidget *widget, const QString &field) {
            Form.VisitBinder()->Bind(widget, field);
        };
        // Headings and check boxes span the columns below them: in one column they would widen
        // it past what the hearing row's eight boxes leave of the panel's width.
        int row = 0;
        grid->addWidget(new QLabel(QStringLiteral("Far Vision"), sheet), row, 1, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("Near Vision"), sheet), row++, 5, 1, 2);
        // The field name also makes the object name, so VISIONR gives DBComboBoxVISIONR, which
        // EnterDiagnosticsPanel looks up to set the focus.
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
        // The headings sit in columns 1 to 8, right above the boxes of the same slot: RHEARING1 is
        // under 250 and RHEARING8 under 6000.
        static const int frequencies[] = {250, 500, 1000, 2000, 3000, 4000, 5000, 6000};
        for (int slot = 0; slot < 8; ++slot)
            grid->addWidget(new QLabel(QString::number(frequencies[slot]), sheet), row,
                            slot + 1);
        grid->addWidget(new QLabel(QStringLiteral("(Hz/Sec)"), sheet), row++, 9);
        for (const auto &[ear, prefix] :
             {std::pair{"Right Ear", "RHEARING"}, std::pair{"Left Ear", "LHEARING"}}) {
            grid->addWidget(new QLabel(QLatin1String(ear), sheet), row, 0);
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
        // This concerns only what the user pastes or drops in, which arrives as plain text; a
        // stored rich text report is still shown formatted.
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
        // The signal also fires when code fills the editor, so only changes made outside a load
        // count as typing that has to be saved.
        connect(DBLabDetail, &QTextEdit::textChanged, this, [this] {
            if (!m_loadingLabGrid)
                m_labNotesChanged = true;
        });
        // Filling the grid can change the current cell as well; LabGridSelect ignores those calls
        // through the loading flag.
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
        // Not typed in here: when a review is confirmed, the reviewer's interpretation becomes the
        // notes of the recording.
        memo->setReadOnly(true);
        splitter->addWidget(grid);
        splitter->addWidget(memo);
        sheet->layout()->addWidget(splitter);
        QTableWidget *shown = grid;
        connect(grid, &QTableWidget::currentCellChanged, this,
                [this, shown](int row) { LabGridSelect(shown, row); });
    };
    // The grid and memo members are passed by reference and are assigned inside the call, so they
    // cannot be used before it.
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
    // The copy button of this tab runs the EKG handler too, since both devices are given the same
    // clipboard line.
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
    // Never shown: it only carries the device line to the clipboard in ButtonEKGCopyClick.
    EditECG = Named<QLineEdit>(panel, "EditECG");
    EditECG->hide();

    layout->addLayout(PanelButtonRow(
        panel, {{&Button16, "Button16", "Clear Visit Status", [this] { Button16Click(); }},
                {&ButtonDxOK, "ButtonDxOK", "&OK", [this] { ButtonDxOKClick(); }},
                {&ButtonDxCancel, "ButtonDxCancel", "&Cancel",
                 [this] { ButtonDxCancelClick(); }}}));

    // Connected only after everything is built. Adding the first tab already changes the current
    // index, and the handler would then use a lab list that does not exist yet.
    connect(PageControlDStudies, &QTabWidget::currentChanged, this,
            [this] { PageControlDStudiesChange(); });
    TableLabs->OnNewRecord = [this](TTable &t) { TableLabsNewRecord(t); };
    TableLabs->AfterScroll = [this](TTable &t) { TableLabsAfterScroll(t); };
    connect(&TLabChanges::Instance(), &TLabChanges::LabsWritten, this,
            &TDiagStudiesPanel::LabsWrittenElsewhere);
}

// Puts the panel's own cursor on the practice's lab table, apart from the shared one. The ranges
// set in PageControlDStudiesChange count on the keys of this index being patient, type and date,
// in that order.
void TDiagStudiesPanel::OpenTables()
{
    TFileForm &data = PracticeData();
    ReopenCursor(*TableLabs, *data.Labs, "PATIENT");
}

QList<TTable *> TDiagStudiesPanel::OwnTables() const
{
    return {TableLabs};
}

// Reloads the list after labs were written through another window. A hidden panel can skip this,
// because entering it reloads the tab anyway. A note being typed survives, as LoadLabGrid leaves
// the editor alone while there are unsaved changes.
void TDiagStudiesPanel::LabsWrittenElsewhere()
{
    if (Form.ShownPanel() != this || !TableLabs->Active())
        return;
    // Database errors end here as a message, since an exception must not escape from a slot into
    // Qt's signal delivery.
    try {
        LoadLabGrid();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TDiagStudiesPanel::SpeedButtonDxClick()
{
    // The vision and hearing tab may be hidden; the panel then starts on the first lab tab.
    const int first = PageControlDStudies->isTabVisible(0) ? 0 : 1;
    {
        // Without the blocker the tab change would load lab rows before the screen right and the
        // selected patient have been checked.
        const QSignalBlocker blocker(PageControlDStudies);
        PageControlDStudies->setCurrentIndex(first);
    }
    if (!Form.PanelActionAllowed(NavScreenRight(13)))
        return;
    Form.SetNavButtonDown(13, true);
    if (!Form.IsPatientSelected())
        return;
    // Entering the panel loads its tab already; staying on it has to reload the tab reset above.
    const bool staying = Form.ShownPanel() == this;
    if (Form.ShowPanel(this) && staying)
        PageControlDStudiesChange();
}

// Makes the shown tab the current lab type and loads its rows. It is also called directly, by
// EnterDiagnosticsPanel and SpeedButtonDxClick, when the rows have to be loaded without a tab
// change. With no current tab the type falls back to "V", which shows no lab rows.
void TDiagStudiesPanel::PageControlDStudiesChange()
{
    // Has to come first: the cursor still stands on the row the note belongs to, and the new range
    // below moves it away.
    SaveLabNotes();
    const int index = PageControlDStudies->currentIndex();
    CurrentLabType = index >= 0 && index < DiagnosticTabTypes().size()
                         ? DiagnosticTabTypes().at(index)
                         : QStringLiteral("V");
    if (ShowsLabList(CurrentLabType)) {
        QWidget *sheet = PageControlDStudies->currentWidget();
        if (PanelLabList->parentWidget() != sheet) {
            // One list serves all the lab tabs, so it moves to the shown sheet together with its
            // buttons and editor.
            PanelLabList->setParent(sheet);
            sheet->layout()->addWidget(PanelLabList);
        }
        // Needed after a move as well, because setParent hides a widget.
        PanelLabList->show();
    } else {
        PanelLabList->hide();
    }
    if (!TableLabs->Active())
        return;
    const QString patient = Form.PatientCode().trimmed();
    // The lower bound leaves the date out and the upper one ends at the last day of 9999, so for
    // type "C" the range takes in the patient's "C" rows whatever their date.
    TableLabs->SetRange({patient, CurrentLabType},
                        {patient, CurrentLabType, QDate(9999, 12, 31)});
    TableLabs->First();
    LoadLabGrid();
}

// Fills the grid of the current type from the cursor's range, colours the alerts and puts the
// cursor back on the selected row. Reading the rows moves the cursor, so the loading flag holds
// off the selection and scroll handlers meanwhile. Callers that need the cursor on a certain row
// must go to it again afterwards.
void TDiagStudiesPanel::LoadLabGrid()
{
    m_loadingLabGrid = true;
    QTableWidget *grid = CurrentLabType == u"E"   ? DBGridEKG
                         : CurrentLabType == u"S" ? DBGridSpiro
                                                  : DBGridLabList;
    if (CurrentLabType == u"V") {
        m_loadingLabGrid = false;
        return;
    }
    // Results abnormal and not yet reviewed stand out in red.
    QList<bool> alerts;
    // Called from the row builders below, so the entries of alerts line up with the grid rows by
    // position.
    const auto alert = [&alerts](TTable &t) {
        alerts << LabRowAlerts(Field(t, "ABNORMAL").AsBoolean(), Field(t, "REVIEWED").AsBoolean());
    };
    if (grid == DBGridLabList) {
        LoadTableRows(grid, *TableLabs, m_labGridRecnos, [this, &alert](TTable &t) {
            alert(t);
            // The description is read from CodeLookup straight after IsBillingCode has accepted
            // the code, and the two must stay in this order. An unknown code leaves the cell
            // blank.
            const QString code = Text(t, "CPT").trimmed();
            const QString description =
                Form.IsBillingCode(code) ? Text(Form.CodeLookup(), "DESC").trimmed() : QString();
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
    const QColor text = Form.Window().palette().color(QPalette::WindowText);
    for (int row = 0; row < alerts.size(); ++row) {
        const QColor colour = alerts.at(row) ? QColor(Qt::red) : text;
        for (int column = 0; column < grid->columnCount(); ++column)
            if (QTableWidgetItem *item = grid->item(row, column))
                item->setForeground(colour);
    }
    // m_labGridRecnos holds the record number of each grid row, which is how a row leads back to
    // its lab. Without a usable selection the cursor goes to the first row; with an empty list it
    // is left alone.
    const int selected = grid->currentRow();
    if (selected >= 0 && selected < m_labGridRecnos.size())
        TableLabs->GotoRecord(m_labGridRecnos.at(selected));
    else if (!m_labGridRecnos.isEmpty())
        TableLabs->GotoRecord(m_labGridRecnos.first());
    // Cleared before the call below, because TableLabsAfterScroll returns at once while the flag
    // is set.
    m_loadingLabGrid = false;
    // A note being typed stays as typed until it is saved.
    if (!m_labNotesChanged)
        TableLabsAfterScroll(*TableLabs);
}

// Follows the user's selection with the cursor. A row of -1, which Qt reports when no cell is
// current, is ignored, as is any row without a record number.
void TDiagStudiesPanel::LabGridSelect(QTableWidget *, int row)
{
    if (m_loadingLabGrid || row < 0 || row >= m_labGridRecnos.size())
        return;
    // Saved while the cursor is still on the old row; after GotoRecord the text would go into the
    // wrong lab.
    SaveLabNotes();
    TableLabs->GotoRecord(m_labGridRecnos.at(row));
    TableLabsAfterScroll(*TableLabs);
}

// The starting values of a lab row appended through this cursor. StoreRecording sets some of them
// again and adds the visit and the recording, but relies on this handler for the unreviewed and
// not abnormal flags, the ordering employee and the status "N", which the list shows as
// "Requested".
void TDiagStudiesPanel::TableLabsNewRecord(TTable &table)
{
    Field(table, "REVIEWED").SetAsBoolean(false);
    Field(table, "ABNORMAL").SetAsBoolean(false);
    Field(table, "RECORDED").SetAsString(CurrentEmployee);
    Field(table, "DATE").SetAsDate(EMRNow().date());
    Field(table, "PATIENT").SetAsString(Form.PatientCode());
    Field(table, "TYPE").SetAsString(CurrentLabType);
    Field(table, "ORDERBY").SetAsString(CurrentEmployee);
    Field(table, "STATUS").SetAsString(QStringLiteral("N"));
}

// Shows the notes of the cursor's row in all three editors and sets what may be done with them. It
// drops text not yet saved, so whoever moves the cursor calls SaveLabNotes beforehand. Without a
// row the editors are emptied and the notes locked.
void TDiagStudiesPanel::TableLabsAfterScroll(TTable &table)
{
    if (m_loadingLabGrid || Form.ShownPanel() != this)
        return;
    const bool has = table.Active() && table.HasRecord() && !table.IsEmpty();
    const QString notes = has ? Text(table, "NOTES") : QString();
    // Remembered for SaveLabNotes, which writes the note back in the form it was stored in.
    m_labNotesRtf = IsStoredRtf(notes);
    // Keeps the textChanged handler from taking the text filled in here for typing.
    m_loadingLabGrid = true;
    for (QTextEdit *memo : {DBLabDetail, DBMemoEKG, DBMemoSpiro})
        ShowStoredRichText(*memo, notes);
    m_loadingLabGrid = false;
    m_labNotesChanged = false;
    // The test for a row comes first, so the fields after it are read only when there is one. A
    // result reviewed by "AB" can be edited by "AB" and is locked for "CD"; one not yet reviewed
    // is open to both.
    DBLabDetail->setReadOnly(!has || table.ReadOnly()
                             || LabNotesReadOnly(Field(table, "REVIEWED").AsBoolean(),
                                                 Text(table, "REV_DR"), CurrentEmployee));
    BitBtnPDF->setEnabled(has && !Field(table, "ATTACHMENT").AsBytes().isEmpty());
}

// Writes the typed note into the cursor's row and posts it. It returns true only when something
// was written; with no changes, a locked editor or no row it does nothing, so it can be called
// before any move of the cursor.
bool TDiagStudiesPanel::SaveLabNotes()
{
    if (!m_labNotesChanged || DBLabDetail->isReadOnly() || !TableLabs->Active()
        || !TableLabs->HasRecord())
        return false;
    // Cleared before the row is touched, so a handler that runs during the post finds nothing left
    // to save.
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

// Posts the lab side, but only writes the bound widgets into the visit row, and only if that row
// is writable and already in edit. Posting the visit is left to the caller, as ButtonDxOKClick
// does.
bool TDiagStudiesPanel::PanelDiagSave()
{
    SaveLabNotes();
    if (TableLabs->Active() && Editing(*TableLabs))
        TableLabs->Post();
    if (Form.VisitWritable() && Form.VisitEditing())
        Form.VisitBinder()->WriteAll();
    return true;
}

// ---------------------------------------------------------------------------
// New and edit

void TDiagStudiesPanel::ButtonDxNewClick()
{
    if (!HasClearance(77)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance to edit note."), mtError,
                             mbOK);
        return;
    }
    // The note is saved before the detail opens, because LabDetailClosed later refreshes the
    // cursor and moves it to another row.
    SaveLabNotes();
    if (!OpenLabDetail)
        return;
    OpenLabDetail(*this, true, 0, LabDetailAnswer(true));
}

void TDiagStudiesPanel::ButtonDxEditClick()
{
    if (!TableLabs->Active() || TableLabs->IsEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No records on file to edit."), mtError, mbOK);
        return;
    }
    if (!HasClearance(78)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance to modify."), mtError, mbOK);
        return;
    }
    SaveLabNotes();
    if (!OpenLabDetail)
        return;
    // The detail is given the record number rather than the cursor, so it does not depend on where
    // the list moves while it is open.
    OpenLabDetail(*this, false, TableLabs->RecNo(), LabDetailAnswer(false));
}

TDiagStudiesPanel::TLabDetailAnswer TDiagStudiesPanel::LabDetailAnswer(bool isNew)
{
    // The EMR window may have closed, and this panel with it, while the detail was open.
    return [panel = QPointer<TDiagStudiesPanel>(this), isNew](qint64 recordNumber) {
        if (panel)
            panel->LabDetailClosed(isNew, recordNumber);
    };
}

// Takes up what the lab detail saved. A negative number means there is no row to go to, and the
// list stays as it is.
void TDiagStudiesPanel::LabDetailClosed(bool isNew, qint64 recordNumber)
{
    if (recordNumber < 0 || !TableLabs->Active())
        return;
    try {
        // The row was written outside this cursor, so it is refreshed before the record is looked
        // for and its codes are read.
        TableLabs->Refresh();
        TableLabs->GotoRecord(recordNumber);
        // The lab's own code counts for a new lab only, the order code for an edited one too. When
        // a new lab has both, the order code's status is set last and stands.
        if (isNew && Form.IsBillingCode(Text(*TableLabs, "CPT")))
            Form.SetVisitStatus(Text(Form.CodeLookup(), "ORD_STAT").trimmed());
        if (Form.IsBillingCode(Text(*TableLabs, "ORDCODE")))
            Form.SetVisitStatus(Text(Form.CodeLookup(), "ORD_STAT").trimmed());
        LoadLabGrid();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// ---------------------------------------------------------------------------
// Notes of the current lab

void TDiagStudiesPanel::PrintObsButtonClick()
{
    // Saved first so that the stored note and the printout agree. The print takes its text from
    // the editor, and the review details and lab date only when there is a row.
    SaveLabNotes();
    TLabReportInput input;
    input.Notes = DBLabDetail->toPlainText();
    input.Patient = Form.PatientCode();
    if (TableLabs->Active() && TableLabs->HasRecord()) {
        input.Reviewed = Field(*TableLabs, "REVIEWED").AsBoolean();
        input.ReviewDate = Field(*TableLabs, "REV_DATE").AsDate();
        input.Reviewer = Text(*TableLabs, "REV_DR").trimmed();
        input.LabDate = Field(*TableLabs, "DATE").AsDate();
    }
    PrintLabReport(input, &Form.Window());
}

// Opens the lab detail for a new lab of the panel's current type or for the record given. The
// answer comes when the detail closes, not when this method returns.
void TDiagStudiesPanel::RunLabDetail(TDiagStudiesPanel &panel, bool isNew, qint64 recordNumber,
                                     TLabDetailAnswer answered)
{
    // The screen positions its list on the answer and sets the visit status itself, so the
    // detail runs without an EMR link.
    TFormLabDetail *detail = TFormLabDetail::Create();
    try {
        if (isNew)
            detail->NewLab(panel.Form.PatientCode(), CurrentEmployee,
                           Field(*panel.Form.VisitTable(), "VISIT").AsInteger(),
                           panel.Form.Window().windowTitle(), panel.CurrentLabType);
        else
            detail->ShowLab(panel.Form.Window().windowTitle(), recordNumber);
    } catch (...) {
        // If opening fails the window would be left behind with nobody to close it, so it is
        // discarded before the error goes on to the caller.
        DiscardWindow(detail);
        throw;
    }
    // Set after NewLab or ShowLab has returned, so those calls have to come back while the window
    // is still open. The record number is read at closing time, when the detail knows what it
    // saved.
    detail->OnClosed = [detail, answered = std::move(answered)] {
        if (answered)
            answered(detail->SavedRecordNumber);
    };
}

void TDiagStudiesPanel::BitBtnDiagSpellingClick()
{
    EnsureRegisteredForm(40);
    // Tested after the request, so the button does nothing if the spelling form is still not
    // there.
    if (SpellingForm)
        SpellingForm->CheckControl(DBLabDetail);
}

// Applies the wrapping at once and keeps it as a practice option, which EnterDiagnosticsPanel
// reads back. If the options cannot be loaded, the choice still holds for the open panel but is
// not stored.
void TDiagStudiesPanel::CheckBoxWordWrapClick()
{
    const bool wrap = CheckBoxWordWrap->isChecked();
    DBLabDetail->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // The whole set is loaded before one flag is changed, so that saving it writes the other
    // options back as they were.
    TPracticeOptionSet options;
    if (!options.Load())
        return;
    options.SetFlag(82, wrap);
    options.Save();
}

void TDiagStudiesPanel::BitBtnPDFClick()
{
    if (!TableLabs->Active() || !TableLabs->HasRecord())
        return;
    ViewLabAttachment(Field(*TableLabs, "ATTACHMENT").AsBytes(), Form.PatientCode());
}

// ---------------------------------------------------------------------------
// Order tasks and the visit status

void TDiagStudiesPanel::CreateOrderTask(const QString &kind)
{
    // The visit's room goes into the text when there is one: kind "EKG" in room "3" ends in "EKG
    // in 3", and a blank room leaves that part out.
    Form.AssignVisitTask(OrderTaskText(kind, Text(*Form.VisitTable(), "ROOM")), "DIAG_ADMIN",
                         nullptr);
}

void TDiagStudiesPanel::ButtonEkgOrderClick()
{
    CreateOrderTask(QStringLiteral("EKG"));
    Form.SetVisitStatus(QStringLiteral("EKG"));
}

void TDiagStudiesPanel::ButtonSpiroOrderClick()
{
    CreateOrderTask(QStringLiteral("SPIRO"));
    Form.SetVisitStatus(QStringLiteral("SPIRO"));
}

// Clears the visit status and, if the visit can be written and has a row, restores its provider.
// Both record buttons call it as well, so an order status such as "EKG" is gone once the recording
// is started.
void TDiagStudiesPanel::Button16Click()
{
    Form.SetVisitStatus(QString());
    if (!Form.VisitReadOnly() && Form.VisitTable()->HasRecord())
        Form.RestoreVisitProvider();
}

void TDiagStudiesPanel::ButtonDxOKClick()
{
    PanelDiagSave();
    if (Form.VisitWritable() && Form.VisitEditing()) {
        // PanelDiagSave has only filled the row. Post stores it and ends the edit, so the row is
        // put back into edit and held again for the work that follows.
        Form.VisitTable()->Post();
        Form.VisitTable()->Edit();
        Form.HoldVisitRow();
    }
    Form.SpeedButtonCurrentClick();
}

void TDiagStudiesPanel::ButtonDxCancelClick()
{
    // Cleared first, so that no later SaveLabNotes, for instance on a tab change, writes the text
    // the user has just given up.
    m_labNotesChanged = false;
    if (TableLabs->Active() && Editing(*TableLabs))
        TableLabs->Cancel();
    if (Form.VisitEditing()) {
        Form.VisitTable()->Cancel();
        // Runs after the cancel, when the row holds its stored values again, so the widgets lose
        // what was typed into them.
        Form.VisitBinder()->LoadAll();
        if (Form.VisitWritable()) {
            Form.VisitTable()->Edit();
            Form.HoldVisitRow();
        }
    }
    Form.SpeedButtonCurrentClick();
}

void TDiagStudiesPanel::EnterDiagnosticsPanel()
{
    Form.SetNavButtonDown(13, true);
    TPracticeOptionSet options;
    if (options.Load()) {
        // setChecked does not emit clicked, so reading the option back does not save it again.
        CheckBoxWordWrap->setChecked(options.GetFlag(82));
        DBLabDetail->setLineWrapMode(options.GetFlag(82) ? QTextEdit::WidgetWidth
                                                         : QTextEdit::NoWrap);
    }
    PageControlDStudiesChange();
    // The focus goes to the first measurement box only when the vision and hearing tab is the one
    // shown.
    if (PageControlDStudies->currentWidget() == TabSheetVisionHearing)
        if (auto *rightEye = TabSheetVisionHearing->findChild<QComboBox *>(
                QStringLiteral("DBComboBoxVISIONR")))
            rightEye->setFocus();
}

// ---------------------------------------------------------------------------
// ECG and spirometry: recording and reviewing through the workstation's devices, each
// recording stored whole in a lab row of its own.

namespace {

using namespace EMRFormDetail;

void ShowDeviceError(const char *text, int code)
{
    // The number goes in before the text is translated.
    TranslatedMessageDlg(QString::fromLatin1(text).replace(QStringLiteral("%d"),
                                                           QString::number(code)),
                         mtError, mbOK);
}

} // namespace

// Loads the device drivers on first use and makes sure they are there; the record and review
// buttons start with it, and the code behind them uses Devices without further tests. While
// nothing is installed each click tries again, so a driver added meanwhile is found.
bool TDiagStudiesPanel::EnsureDevices()
{
    if (!Devices || !Devices->Installed()) {
        Devices = std::make_unique<TDiagnosticDevices>(LoadDiagnosticDevices());
        // The callbacks are attached once for each loaded set of devices, not at every click. They
        // lead to the handlers below, which run when a device has finished.
        if (Devices->Installed()) {
            Devices->ECG->OnECGReportReady = [this] { ECGActiveX1ECGReportReady(); };
            Devices->Spirometer->OnSpiroReportReady = [this] { SpiroActiveX1SpiroReportReady(); };
            Devices->Reviewer->OnReviewEnding = [this] { ERCActiveX1ReviewEnding(); };
            Devices->Reviewer->OnDoSpiroPost = [this] { ERCActiveX1DoSpiroPost(); };
            Devices->Reviewer->OnReturnToSpiroTest = [this] { ERCActiveX1ReturnToSpiroTest(); };
        }
    }
    if (Devices->Installed())
        return true;
    TranslatedMessageDlg(NoDiagnosticDeviceMessage(), mtError, mbOK);
    return false;
}

// Collects the patient and visit values in the units the devices take. 150 pounds 8 ounces become
// about 68.27 kg and 65 inches become 165.1 cm.
TDevicePatientData TDiagStudiesPanel::DevicePatient()
{
    TDevicePatientData data;
    TTable &patient = *Form.PatientTable();
    TTable &visit = *Form.VisitTable();
    data.LastName = Text(patient, "LASTNAME");
    data.FirstName = Text(patient, "FIRSTNAME");
    data.MiddleInitial = Text(patient, "MIDDLE");
    data.Code = Text(patient, "CODE");
    data.BirthDate = DateToShortText(Field(patient, "BIRTHDATE").AsDate());
    data.Sex = DeviceSex(Text(patient, "SEX"));
    data.Race = DeviceRace(Text(patient, "RACE"));
    data.WeightKg = DeviceWeightKg(double(Field(visit, "WT_LBS").AsInteger()),
                                   double(Field(visit, "WT_OZS").AsInteger()));
    data.HeightCm = DeviceHeightCm(Field(visit, "HT_IN").AsFloat());
    data.Systolic = int(Field(visit, "BP_SYST").AsInteger());
    data.Diastolic = int(Field(visit, "BP_DIAS").AsInteger());
    return data;
}

void TDiagStudiesPanel::ButtonEKGRecordClick()
{
    if (!EnsureDevices())
        return;
    // Comes after the device check, so a workstation without devices leaves the visit's status and
    // provider as they are.
    Button16Click();
    TECGRecorder &ecg = *Devices->ECG;
    ecg.SetOwnerWindow(quintptr(window()->effectiveWinId()));
    const TDevicePatientData data = DevicePatient();
    const int result = ecg.SetPatientData(data.LastName, data.FirstName, data.MiddleInitial,
                                          data.Code, data.BirthDate, data.Sex);
    if (result != 0) {
        ShowDeviceError("Error %d setting EKG patient data.", result);
        return;
    }
    TTable &firm = *PracticeData().Firm;
    ecg.SetPracticeName(Text(firm, "NAME"));
    const QString employee = Form.EmployeeName(CurrentEmployee, false);
    ecg.SetOperatorName(employee);
    ecg.SetBodySize(data.WeightKg, data.HeightCm);
    ecg.SetBloodPressure(data.Systolic, data.Diastolic);
    // Starting only sets the recording off. The finished report arrives later in
    // ECGActiveX1ECGReportReady.
    if (const int started = ecg.StartECG(); started != 0)
        ShowDeviceError("Error %d starting ECG.", started);
}

void TDiagStudiesPanel::ECGActiveX1ECGReportReady()
{
    // The recording is written out of the recorder before the recorder is told that it has been
    // stored.
    StoreRecording(QStringLiteral("E"));
    Devices->ECG->ECGStored();
}

// Gives the spirometer its owner window, practice, operator and patient. It returns nothing: a
// refused patient is shown and noted in m_spiroPatientFailed, which is not reset here, so a caller
// that tests the flag clears it first.
void TDiagStudiesPanel::SetSpirometryPatient()
{
    TSpirometer &spiro = *Devices->Spirometer;
    spiro.SetOwnerWindow(quintptr(window()->effectiveWinId()));
    TTable &firm = *PracticeData().Firm;
    spiro.SetPractice(Text(firm, "NAME"),
                      DevicePracticeAddress(Text(firm, "ADDRESS1"), Text(firm, "ADDRESS2"),
                                            Text(firm, "CITY"), Text(firm, "STATE"),
                                            Text(firm, "ZIP")));
    spiro.SetOperatorName(Form.EmployeeName(CurrentEmployee, false));
    const TDevicePatientData data = DevicePatient();
    const int result = spiro.SetPatientData(data.LastName, data.FirstName, data.MiddleInitial,
                                            data.Code, data.BirthDate, data.Sex, data.WeightKg,
                                            data.HeightCm, data.Race, 0);
    if (result != 0) {
        ShowDeviceError("Error %d setting patient data.", result);
        m_spiroPatientFailed = true;
    }
}

void TDiagStudiesPanel::ButtonSpiroRecordClick()
{
    if (!EnsureDevices())
        return;
    // Decides where the finished test goes: StoreRecording appends a new row now, whereas a test
    // resumed from a review goes back into the reviewed one.
    NewSpirometryRecording = true;
    Button16Click();
    m_spiroPatientFailed = false;
    SetSpirometryPatient();
    if (m_spiroPatientFailed)
        return;
    if (const int started = Devices->Spirometer->StartSpirometer(); started != 0)
        ShowDeviceError("Error %d starting spirometer.", started);
}

void TDiagStudiesPanel::SpiroActiveX1SpiroReportReady()
{
    StoreRecording(QStringLiteral("S"));
}

// Has the device write its recording to an exchange file and stores the bytes in RECORD of a lab
// row. An EKG gets a new row each time, a spirometry test only when it was started with the record
// button. A non-zero code from the device ends it before any row is touched.
int TDiagStudiesPanel::StoreRecording(const QString &kind)
{
    const TDeviceExchangeFile exchange;
    const int result = kind == u"E" ? Devices->ECG->WriteECG(exchange.FileName())
                                    : Devices->Spirometer->WriteTest(exchange.FileName());
    if (result != 0)
        return result;
    QFile file(exchange.FileName());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    file.close();
    if (kind == u"E" || NewSpirometryRecording) {
        TableLabs->Append();
        Field(*TableLabs, "PATIENT").SetAsString(Form.PatientCode());
        // The type comes from the device that reported, replacing the one TableLabsNewRecord took
        // from the shown tab.
        Field(*TableLabs, "TYPE").SetAsString(kind);
        Field(*TableLabs, "DATE").SetAsDate(EMRNow().date());
        Field(*TableLabs, "RECORDED").SetAsString(CurrentEmployee);
        Field(*TableLabs, "VISIT").SetAsInteger(Field(*Form.VisitTable(), "VISIT").AsInteger());
        Field(*TableLabs, "RECORD").SetValue(bytes);
        TableLabs->Post();
    } else {
        // A test resumed from its review goes back into the row it came from.
        TTable resumed;
        if (!OpenReviewedLab(resumed))
            return result;
        resumed.Edit();
        Field(resumed, "RECORD").SetValue(bytes);
        resumed.Post();
        // The row was changed through a second cursor, so this one is refreshed before it goes
        // there.
        TableLabs->Refresh();
        TableLabs->GotoRecord(m_reviewedLab);
    }
    // LoadLabGrid leaves the cursor on the row selected in the grid, so the stored record is
    // remembered and returned to.
    const qint64 stored = TableLabs->RecNo();
    LoadLabGrid();
    TableLabs->GotoRecord(stored);
    return result;
}

// Opens a cursor of its own on the lab under review, so writing to that lab does not depend on
// where the list stands by the time the reviewer answers. It fails when no review has set a record
// number or the record is not found.
bool TDiagStudiesPanel::OpenReviewedLab(TTable &row)
{
    CloneTableSettings(row, *TableLabs);
    row.Open();
    return m_reviewedLab > 0 && row.GotoRecord(m_reviewedLab);
}

// Puts the stored recording into an exchange file and has the reviewer or, for a resumed test, the
// spirometer load it. The device's own code is returned. The exchange object has to live until
// that call is done.
int TDiagStudiesPanel::LoadRecordingForReview(bool toReviewer)
{
    const TDeviceExchangeFile exchange;
    TTable row;
    QFile file(exchange.FileName());
    if (OpenReviewedLab(row) && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(Field(row, "RECORD").AsBytes());
        // Closed before the device opens the file, so that all the bytes are written out.
        file.close();
    }
    return toReviewer ? Devices->Reviewer->LoadRecording(exchange.FileName())
                      : Devices->Spirometer->LoadTest(exchange.FileName());
}

bool TDiagStudiesPanel::HasLabRow() const
{
    return TableLabs->Active() && TableLabs->HasRecord() && !TableLabs->IsEmpty();
}

// Both review buttons hand the recording to the same reviewer.
void TDiagStudiesPanel::ReviewLabRecording(bool available, const QString &missing)
{
    if (!available) {
        TranslatedMessageDlg(missing, mtError, mbOK);
        return;
    }
    // Kept for the whole review: the callbacks for its end and for a resumed test find the row
    // through this number.
    m_reviewedLab = TableLabs->RecNo();
    // Only codes above zero count as errors from the reviewer, while the recording calls treat
    // every code other than zero as one.
    if (const int loaded = LoadRecordingForReview(true); loaded > 0) {
        ShowDeviceError("Error %d reading ECG data.", loaded);
        return;
    }
    if (const int reviewed = Devices->Reviewer->StartReview(); reviewed > 0)
        ShowDeviceError("Error %d reviewing ECG.", reviewed);
}

void TDiagStudiesPanel::ButtonEKGReviewClick()
{
    if (!EnsureDevices())
        return;
    // HasLabRow stands first, so the type is read only when the cursor has a row.
    ReviewLabRecording(HasLabRow() && Text(*TableLabs, "TYPE") == u"E",
                       QStringLiteral("No ECG data available."));
}

void TDiagStudiesPanel::ButtonSpiroReviewClick()
{
    if (!EnsureDevices())
        return;
    ReviewLabRecording(HasLabRow() && CurrentLabType == u"S",
                       QStringLiteral("No Spirometry data available."));
}

// Called when the reviewer closes. Unless the review was confirmed and its row can be found,
// nothing is written. Otherwise the row is marked reviewed by the current employee today and its
// notes are replaced by the interpretation.
void TDiagStudiesPanel::ERCActiveX1ReviewEnding()
{
    TRecordingReviewer &reviewer = *Devices->Reviewer;
    TTable reviewed;
    if (!reviewer.ReviewConfirmed() || !OpenReviewedLab(reviewed))
        return;
    // The stored type of the row decides which interpretation is asked for, since the tab may have
    // changed during the review.
    const bool ecg = Text(reviewed, "TYPE") == u"E";
    const QString notes = ecg ? reviewer.ECGInterpretation() : reviewer.SpirometryInterpretation();
    reviewed.Edit();
    Field(reviewed, "REVIEWED").SetAsBoolean(true);
    Field(reviewed, "REV_DR").SetAsString(CurrentEmployee);
    Field(reviewed, "REV_DATE").SetAsDate(EMRNow().date());
    Field(reviewed, "NOTES").SetAsString(notes);
    reviewed.Post();
    // The review was posted through another cursor. After the refresh the reloaded list shows it,
    // and an abnormal result loses its red colour because it now counts as reviewed.
    TableLabs->Refresh();
    LoadLabGrid();
    TableLabs->GotoRecord(m_reviewedLab);
}

// Takes a reviewed test back to the spirometer. The patient is set first, then the device is
// prepared if reset asks for it, then the stored test is loaded and the spirometer started. The
// finished report reaches StoreRecording like that of a new test.
void TDiagStudiesPanel::ResumeSpirometry(bool reset)
{
    SetSpirometryPatient();
    if (reset)
        Devices->Spirometer->PrepareReturnToTest();
    LoadRecordingForReview(false);
    Devices->Spirometer->StartSpirometer();
}

void TDiagStudiesPanel::ERCActiveX1DoSpiroPost()
{
    // Makes StoreRecording write the resumed test into the reviewed row instead of appending
    // another one.
    NewSpirometryRecording = false;
    Devices->Reviewer->HandBackToSpirometry();
    ResumeSpirometry(false);
}

void TDiagStudiesPanel::ERCActiveX1ReturnToSpiroTest()
{
    NewSpirometryRecording = false;
    // The reviewer gives the test up before the spirometer is set up for it. Unlike
    // ERCActiveX1DoSpiroPost, this way also prepares the device for a return to the test.
    Devices->Reviewer->HandBackToSpirometry();
    ResumeSpirometry(true);
}

// Gathers the fourteen values in the order DeviceClipboardLine expects; it quotes by position, so
// a value moved here would change which ones get quotes. If the employee is not found, the three
// name values stay empty and the line keeps its length.
QString TDiagStudiesPanel::DeviceClipboardText()
{
    TTable &patient = *Form.PatientTable();
    TTable &visit = *Form.VisitTable();
    QString last;
    QString first;
    QString middle;
    if (Form.EmployeeLookup() && Form.EmployeeLookup()->FindKey({CurrentEmployee.trimmed()})) {
        last = Text(*Form.EmployeeLookup(), "LASTNAME");
        first = Text(*Form.EmployeeLookup(), "FIRSTNAME");
        middle = Text(*Form.EmployeeLookup(), "MIDDLE");
    }
    return DeviceClipboardLine(
        {Text(visit, "VISIT"), Text(patient, "CODE"), Text(patient, "LASTNAME"),
         Text(patient, "FIRSTNAME"), Text(patient, "MIDDLE"),
         DateToShortText(Field(patient, "BIRTHDATE").AsDate()), Text(patient, "SEX"),
         Text(visit, "WT_LBS"), Text(visit, "HT_IN"), Text(visit, "BP_SYST"),
         Text(visit, "BP_DIAS"), last, first, middle});
}

void TDiagStudiesPanel::ButtonEKGCopyClick()
{
    EditECG->setText(DeviceClipboardText());
    EditECG->selectAll();
    // Cutting puts the selected line on the clipboard and leaves the hidden edit empty, so no
    // patient data stays in it.
    EditECG->cut();
}
