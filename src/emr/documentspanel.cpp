/*
 * Lists one patient's document references in a grid inside the visit window and lets the user add,
 * open, detail, attach or delete them. The panel works through its own document table, narrowed to
 * the patient by a range and, on request, to one category by a record filter. The grid shows a
 * copy of the rows beside a list of their record numbers; moving in the grid moves the table, so
 * the button handlers act on the table's current record. Handlers that can change rows reload the
 * grid afterwards.
 */
#include "emr/documentspanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"

#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "patients/documentrules.h"
#include "patients/newdocform.h"
#include "framework/filedialog.h"
#include "framework/localisedform.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/systemroutines.h"
#include "framework/windowplacement.h"
#include "shell/standingforms.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace EMRFormDetail;

QString DeleteDocumentQuestion()
{
    return QStringLiteral("Delete reference to document?\n\r\n\rThis will not delete the "
                          "document - only the reference to it from this client.");
}

} // namespace

TDocumentsPanel::TDocumentsPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelDocuments")
{
    TableDocument = OwnTable(this, "TableDocument");
    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Patient Documents"), panel));
    DBGridDoc = RowGrid(panel, "DBGridDoc",
                        {QStringLiteral("Date"), QStringLiteral("Employee"),
                         QStringLiteral("Description"), QStringLiteral("Name")});
    // ShowDocumentsPanel works out the column widths itself; a stretching last section would
    // override the one it sets for Name.
    DBGridDoc->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(DBGridDoc, 1);
    auto *row = PanelButtonRow(
        panel,
        {{&BitBtnDocumentNew, "BitBtnDocumentNew", "&New...",
          [this] { BitBtnDocumentNewClick(); }},
         {&BitBtnDocumentEdit, "BitBtnDocumentEdit", "Ed&it...",
          [this] { BitBtnDocumentEditClick(); }},
         {&BitBtnDocDetail, "BitBtnDocDetail", "&Detail&s...",
          [this] { BitBtnDocDetailClick(); }},
         {&BitBtnAttach, "BitBtnAttach", "Attach E&xisting....",
          [this] { BitBtnAttachClick(); }},
         {&BitBtnDeleteDoc, "BitBtnDeleteDoc", "&Delete...",
          [this] { BitBtnDeleteDocClick(); }}});
    row->addWidget(new QLabel(QStringLiteral("Category:"), panel));
    MaskEditDocCat = Named<QLineEdit>(panel, "MaskEditDocCat");
    MaskEditDocCat->setMaxLength(10);
    row->addWidget(MaskEditDocCat);
    SpeedButtonDocCat = NamedToolButton(panel, "SpeedButtonDocCat", QStringLiteral("..."),
                                        QStringLiteral("List all document categories [F5]"));
    row->addWidget(SpeedButtonDocCat);
    layout->addLayout(row);
    connect(MaskEditDocCat, &QLineEdit::textChanged, this, [this] { MaskEditDocCatChange(); });
    CodeTypeAhead(MaskEditDocCat, QStringLiteral("28"), [this] { SpeedButtonDocCatClick(); });
    connect(SpeedButtonDocCat, &QToolButton::clicked, this,
            [this] { SpeedButtonDocCatClick(); });
    // Row r of the grid stands for the record number at r in m_docGridRecnos, so the two must be
    // filled together and in the same order. The bounds test covers -1, which Qt reports when no
    // cell is current, and a row the list does not hold.
    connect(DBGridDoc, &QTableWidget::currentCellChanged, this, [this](int r) {
        if (r >= 0 && r < m_docGridRecnos.size())
            TableDocument->GotoRecord(m_docGridRecnos.at(r));
    });
    // The double-clicked cell has become current by now, so the table already stands on the row to
    // open.
    connect(DBGridDoc, &QTableWidget::cellDoubleClicked, this,
            [this] { BitBtnDocumentEditClick(); });
    // Only installed here; MaskEditDocCatChange switches the filtering on and off.
    TableDocument->OnFilterRecord = [this](TTable &t) { return TableDocumentFilterRecord(t); };
}

void TDocumentsPanel::OpenTables()
{
    TFileForm &data = PracticeData();
    ReopenCursor(*TableDocument, *data.Document, "PATIENT");
}

QList<TTable *> TDocumentsPanel::OwnTables() const
{
    return {TableDocument};
}

void TDocumentsPanel::ShowDocumentsPanel()
{
    // Nothing is touched while the panels are being set up or without a patient, since the range
    // below needs a patient code.
    if (Form.PanelSetupRunning() || !Form.IsPatientSelected())
        return;
    Form.SetNavButtonDown(25, true);
    const int width = DBGridDoc->viewport()->width();
    const int w = width / 8;
    DBGridDoc->setColumnWidth(0, w - 1);
    DBGridDoc->setColumnWidth(1, w - 1);
    DBGridDoc->setColumnWidth(2, 3 * (w - 1));
    // Date, Employee and Description take 1, 1 and 3 shares; Name gets the rest, less room for the
    // scroll bar. With a viewport of 800, w is 100, the three are 99, 99 and 297, and Name gets
    // 305 minus the bar. qMax keeps a narrow grid from yielding a negative width.
    DBGridDoc->setColumnWidth(3, qMax(0, width - 5 * (w - 1)
                                             - DBGridDoc->verticalScrollBar()->sizeHint().width()));
    const QString patient = Form.PatientCode().trimmed();
    // The same code as both bounds leaves just this patient's rows. It is set before the grid is
    // loaded, which reads whatever the table lets through.
    TableDocument->SetRange({patient}, {patient});
    TableDocument->First();
    if (Form.ShowPanel(this))
        LoadDocumentGrid();
}

void TDocumentsPanel::LoadDocumentGrid()
{
    LoadTableRows(DBGridDoc, *TableDocument, m_docGridRecnos, [](TTable &t) {
        return QStringList{DateCell(t, "DATE"),
                           Text(t, "EMPLOYEE").trimmed(), Text(t, "DESC").trimmed(),
                           Text(t, "NAME").trimmed()};
    });
}

// Compares the whole trimmed text, case included: typing "1" does not bring up category "12". A
// blank category lets every row pass.
bool TDocumentsPanel::TableDocumentFilterRecord(TTable &table)
{
    const QString category = MaskEditDocCat->text().trimmed();
    return category.isEmpty() || Text(table, "DOC_CAT").trimmed() == category;
}

// Runs on each change of the text, typed or set by SpeedButtonDocCatClick, so the lookup need not
// reload the grid itself.
void TDocumentsPanel::MaskEditDocCatChange()
{
    // Compared in the record filter, never written into filter text: a quote in a
    // category stays text.
    TableDocument->SetFiltered(!MaskEditDocCat->text().trimmed().isEmpty());
    TableDocument->Refresh();
    TableDocument->First();
    LoadDocumentGrid();
}

void TDocumentsPanel::SpeedButtonDocCatClick()
{
    if (const std::optional<QString> code = PickLookupCode(QStringLiteral("28")))
        MaskEditDocCat->setText(code->trimmed());
}

// Active is asked first, so a closed table is not asked for its record.
bool TDocumentsPanel::HasDocumentRow()
{
    TTable &documents = *TableDocument;
    return documents.Active() && documents.HasRecord() && !documents.IsEmpty();
}

void TDocumentsPanel::BitBtnDocumentNewClick()
{
    if (!TableDocument->Active() || TableDocument->ReadOnly())
        return;
    // A new document needs the patient code to belong to; BitBtnDocDetailClick passes false and no
    // code, as its row exists already.
    RunNewDocForm(&Form.Window(), TableDocument, true, Form.PatientCode().trimmed());
    LoadDocumentGrid();
}

void TDocumentsPanel::BitBtnDocDetailClick()
{
    if (!HasDocumentRow())
        return;
    RunNewDocForm(&Form.Window(), TableDocument, false);
    LoadDocumentGrid();
}

// PATH and NAME are joined with nothing between them, so PATH has to end in its own separator.
void TDocumentsPanel::BitBtnDocumentEditClick()
{
    if (!HasDocumentRow())
        return;
    // Handed to the desktop as a file; no command line is built from what is stored.
    OpenDocument(Text(*TableDocument, "PATH") + Text(*TableDocument, "NAME"));
}

void TDocumentsPanel::BitBtnAttachClick()
{
    TFileDialog dialog(&Form.Window());
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    AttachDocument(dialog.selectedFiles().first());
}

void TDocumentsPanel::AttachDocument(const QString &fileName)
{
    // Checked here as well as after the dialog, because the method is public and takes a name from
    // any caller.
    if (fileName.trimmed().isEmpty() || TableDocument->ReadOnly())
        return;
    DocumentRules::AttachDocument(*TableDocument, Form.PatientCode(), fileName);
    // The reference was added through the panel's own table; the practice-wide one is a separate
    // object and is refreshed on its own, if open.
    if (PracticeData().Document->Active())
        PracticeData().Document->Refresh();
    LoadDocumentGrid();
}

void TDocumentsPanel::BitBtnDeleteDocClick()
{
    if (!HasDocumentRow())
        return;
    // Only Yes goes on; No, Cancel and any other answer keep the row.
    if (TranslatedMessageDlg(DeleteDocumentQuestion(), mtConfirmation, mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    TableDocument->Delete();
    LoadDocumentGrid();
}

