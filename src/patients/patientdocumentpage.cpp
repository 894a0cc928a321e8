/*
 * Shows the document references of one patient in a grid and runs the actions on the selected one.
 * AttachPatient supplies the patient table; LoadPage then opens a private cursor cloned from the
 * shared Document table and narrows it by category and patient code. The grid selection and the
 * cursor position follow each other through two handlers, which share m_syncing so that neither
 * sets off the other. ShowCurrent brings the path label and the buttons in line with the cursor
 * after a load, a move or an action.
 */
#include "patients/patientdocumentpage.h"

#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/autofill.h"
#include "framework/autofilledit.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/messagedlg.h"
#include "framework/systemroutines.h"
#include "patients/documentrules.h"
#include "patients/lookuppick.h"
#include "patients/newdocform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *NamedButton(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QString FieldText(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

} // namespace

TPatientDocumentPage::TPatientDocumentPage(QWidget *parent) : TPatientPage(parent)
{
    setObjectName(QStringLiteral("PatientDocumentPage"));
    TableDocument = new TTable(nullptr, this);
    TableDocument->setObjectName(QStringLiteral("TableDocument"));
    // The order of these fields fixes the column numbers used for the titles below and for the
    // widths in SizeColumns.
    DSDocument = new TTableModel(TableDocument,
                                 {QStringLiteral("DATE"), QStringLiteral("EMPLOYEE"),
                                  QStringLiteral("DESC"), QStringLiteral("NAME")},
                                 this);
    DSDocument->SetColumnTitle(0, QStringLiteral("Date"));
    DSDocument->SetColumnTitle(1, QStringLiteral("Employee"));
    DSDocument->SetColumnTitle(2, QStringLiteral("Description"));
    DSDocument->SetColumnTitle(3, QStringLiteral("Name"));
    DBGridDocuments = new TDBGrid(this);
    DBGridDocuments->setObjectName(QStringLiteral("DBGridDocuments"));
    DBGridDocuments->setModel(DSDocument);
    DBGridDocuments->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridDocuments->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridDocuments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LabelPath = new QLabel(this);
    LabelPath->setObjectName(QStringLiteral("LabelPath"));
    MaskEditDocCategory = new QLineEdit(this);
    MaskEditDocCategory->setObjectName(QStringLiteral("MaskEditDocCategory"));
    MaskEditDocCategory->setMaxLength(15);
    BitBtnDocCategory = NamedButton(this, "BitBtnDocCategory", "...");
    BitBtnDocCategory->setToolTip(QStringLiteral("List Type 1 Codes [F5]"));
    // Without a focus policy the button is skipped by Tab and a click leaves the focus alone;
    // PickCategory moves it to the edit itself.
    BitBtnDocCategory->setFocusPolicy(Qt::NoFocus);
    BitBtnDocumentNew = NamedButton(this, "BitBtnDocumentNew", "&New...");
    BitBtnDocumentEdit = NamedButton(this, "BitBtnDocumentEdit", "Ed&it...");
    BitBtnDocumentAttach = NamedButton(this, "BitBtnDocumentAttach", "Attach E&xisting....");
    BitBtnDocumentDelete = NamedButton(this, "BitBtnDocumentDelete", "&Delete...");
    BitBtnDocDetail = NamedButton(this, "BitBtnDocDetail", "&Detail&s...");

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Category:"), this));
    filter->addWidget(MaskEditDocCategory);
    filter->addWidget(BitBtnDocCategory);
    filter->addStretch();
    auto *path = new QHBoxLayout;
    path->addWidget(new QLabel(QStringLiteral("Path:"), this));
    path->addWidget(LabelPath, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnDocumentNew, BitBtnDocumentEdit, BitBtnDocumentAttach,
                                BitBtnDocumentDelete, BitBtnDocDetail})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addLayout(path);
    layout->addWidget(DBGridDocuments, 1);
    layout->addLayout(buttons);

    // textEdited comes from typing and not from setText, so the replacement below cannot call this
    // handler again. setText puts the caret at the end, hence the restore: typing b between A and
    // C gives "AbC" with the caret at 2, and without the restore "ABC" would have it at 3.
    connect(MaskEditDocCategory, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text != text.toUpper()) {
            const int caret = MaskEditDocCategory->cursorPosition();
            MaskEditDocCategory->setText(text.toUpper());
            MaskEditDocCategory->setCursorPosition(caret);
        }
    });
    // textChanged also fires for setText, so a category picked from the list reloads the rows just
    // as typing does. Until LoadPage has opened the table, a change here does nothing; the first
    // load reads the edit's text anyway.
    connect(MaskEditDocCategory, &QLineEdit::textChanged, this, [this] {
        if (TableDocument->Active())
            LoadPage();
    });
    MaskEditDocCategory->installEventFilter(this);
    // FileForm is read when the lambda is called, not captured here, and the lambda answers null
    // while there is no FileForm.
    AttachAutoFillEdit(MaskEditDocCategory, [] { return FileForm ? FileForm->Lookup : nullptr; },
                       QStringLiteral("28"), afRight, CreateAutoFillPanel(this));
    connect(BitBtnDocCategory, &QPushButton::clicked, this, &TPatientDocumentPage::PickCategory);
    connect(BitBtnDocumentNew, &QPushButton::clicked, this,
            &TPatientDocumentPage::BitBtnDocumentNewClick);
    connect(BitBtnDocumentEdit, &QPushButton::clicked, this,
            &TPatientDocumentPage::BitBtnDocumentEditClick);
    connect(BitBtnDocumentAttach, &QPushButton::clicked, this, [this] {
        TFileDialog dialog(this, QString(), DataRoot);
        dialog.setObjectName(QStringLiteral("OpenDialogDocument"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            AttachDocumentFile(dialog.selectedFiles().first());
    });
    connect(BitBtnDocumentDelete, &QPushButton::clicked, this,
            &TPatientDocumentPage::BitBtnDocumentDeleteClick);
    connect(BitBtnDocDetail, &QPushButton::clicked, this,
            &TPatientDocumentPage::BitBtnDocDetailClick);
    connect(DBGridDocuments, &QTableView::doubleClicked, this,
            &TPatientDocumentPage::BitBtnDocumentEditClick);
    // This must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(DBGridDocuments->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPatientDocumentPage::SyncTableToGrid);
    connect(TableDocument, &TTable::RecordChanged, this,
            &TPatientDocumentPage::SyncGridToTable);
    // A model reset drops the view's selection, so the cursor's row has to be selected again.
    connect(DSDocument, &QAbstractItemModel::modelReset, this,
            &TPatientDocumentPage::SyncGridToTable);
}

TPatientDocumentPage::~TPatientDocumentPage() = default;

void TPatientDocumentPage::AttachPatient(TTable *patient)
{
    m_patient = patient;
}

// Returns an empty string when there is no open patient table or no current record. Callers take
// an empty code to mean that no document can be added.
QString TPatientDocumentPage::PatientCode() const
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return {};
    return m_patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

bool TPatientDocumentPage::HasDocument() const
{
    return TableDocument->Active() && TableDocument->HasRecord() && !TableDocument->IsEmpty();
}

// The cursor is opened once and kept; the filter and the range are set again on each call, so this
// serves both a change of patient and a change of category. After a database error the columns and
// buttons are still brought up to date.
void TPatientDocumentPage::LoadPage()
{
    if (!FileForm)
        return;
    try {
        if (!TableDocument->Active()) {
            CloneTableSettings(*TableDocument, *FileForm->Document);
            // The range set further down is matched against the active index, so PATIENT has to be
            // chosen before SetRange is used.
            TableDocument->SetIndexName(QStringLiteral("PATIENT"));
            TableDocument->Open();
        }
        const QString category = MaskEditDocCategory->text().trimmed();
        // A blank category switches the filter off instead of looking for rows whose DOC_CAT is
        // blank.
        TableDocument->SetFilter(category.isEmpty()
                                     ? QString()
                                     : QStringLiteral("DOC_CAT = ") + FilterLiteral(category));
        TableDocument->SetFiltered(!category.isEmpty());
        TableDocument->Refresh();
        const QString code = PatientCode();
        // The lower bound gives the code alone and the upper one adds the date 9999-12-31, so the
        // range takes in the patient's documents whatever their date.
        TableDocument->SetRange({code}, {code, QDate(9999, 12, 31)});
        TableDocument->First();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    SizeColumns();
    ShowCurrent();
}

void TPatientDocumentPage::resizeEvent(QResizeEvent *event)
{
    TPatientPage::resizeEvent(event);
    SizeColumns();
}

// Shares the width out as 1:1:3:3 in eighths, the last column taking the rounding remainder. A
// viewport of 805 gives an eighth of 100 and widths of 100, 100, 300 and 305.
void TPatientDocumentPage::SizeColumns()
{
    const int width = DBGridDocuments->viewport()->width();
    const int eighth = width / 8;
    DBGridDocuments->setColumnWidth(0, eighth);
    DBGridDocuments->setColumnWidth(1, eighth);
    DBGridDocuments->setColumnWidth(2, 3 * eighth);
    DBGridDocuments->setColumnWidth(3, std::max(eighth, width - 5 * eighth));
}

bool TPatientDocumentPage::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes F5, so the line edit does not handle the key as well.
    if (watched == MaskEditDocCategory && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        PickCategory();
        return true;
    }
    return TPatientPage::eventFilter(watched, event);
}

void TPatientDocumentPage::PickCategory()
{
    MaskEditDocCategory->setFocus();
    // The picker answers an optional: without a choice the text stays as it was and nothing is
    // reloaded. With one, setText leads to LoadPage through textChanged, if the table is open.
    if (const auto code = PickLookupTypeCode(QStringLiteral("28"), MaskEditDocCategory->text()))
        MaskEditDocCategory->setText(*code);
}

// Edit, Delete and Details need a current document, while New and Attach need only a patient, so
// an empty list still lets the first document be added.
void TPatientDocumentPage::ShowCurrent()
{
    const bool hasRow = HasDocument();
    LabelPath->setText(hasRow ? FieldText(*TableDocument, "PATH").trimmed() : QString());
    for (QPushButton *button : {BitBtnDocumentEdit, BitBtnDocumentDelete, BitBtnDocDetail})
        button->setEnabled(hasRow);
    BitBtnDocumentNew->setEnabled(!PatientCode().isEmpty());
    BitBtnDocumentAttach->setEnabled(!PatientCode().isEmpty());
}

void TPatientDocumentPage::SyncGridToTable()
{
    if (m_syncing)
        return;
    // Selecting a row makes the view report a new current row, which would call SyncTableToGrid
    // and move the cursor again; the flag makes that call return at once.
    m_syncing = true;
    const int row = DSDocument->CurrentRow();
    if (row >= 0)
        DBGridDocuments->selectRow(row);
    else
        DBGridDocuments->clearSelection();
    m_syncing = false;
    ShowCurrent();
}

// Moves the cursor to the row picked in the grid, so that the buttons, which read the cursor and
// not the grid, act on what the user sees selected.
void TPatientDocumentPage::SyncTableToGrid()
{
    if (m_syncing)
        return;
    const QModelIndex current = DBGridDocuments->currentIndex();
    if (!current.isValid())
        return;
    m_syncing = true;
    try {
        DSDocument->MoveCursorTo(current.row());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Reached after a database error too. Were the flag left set, both handlers would return early
    // from then on and the grid and cursor would drift apart.
    m_syncing = false;
    ShowCurrent();
}

void TPatientDocumentPage::BitBtnDocumentNewClick()
{
    const QString code = PatientCode();
    if (code.isEmpty() || !TableDocument->Active())
        return;
    if (RunNewDocForm(this, TableDocument, true, code)) {
        // The row came in through another cursor: the grid counts its rows again.
        try {
            DSDocument->Reload();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
        SyncGridToTable();
    }
    ShowCurrent();
}

// Also runs on a double click in the grid, which the disabled state of the button does not stop,
// so the row is checked here again.
void TPatientDocumentPage::BitBtnDocumentEditClick()
{
    if (!HasDocument())
        return;
    // OpenDocument refuses what something would run and says so.
    OpenDocument(FieldText(*TableDocument, "PATH").trimmed()
                 + FieldText(*TableDocument, "NAME").trimmed());
}

void TPatientDocumentPage::AttachDocumentFile(const QString &fileName)
{
    const QString code = PatientCode();
    if (code.isEmpty() || !TableDocument->Active() || fileName.isEmpty())
        return;
    try {
        DocumentRules::AttachDocument(*TableDocument, code, fileName);
    } catch (const EDatabaseError &error) {
        // A failure part way through can leave the cursor inserting or editing. The unfinished row
        // is cancelled before the message opens, so the page is back in Browse while the user
        // reads it.
        if (TableDocument->State() != TDataSetState::Browse)
            TableDocument->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    ShowCurrent();
}

void TPatientDocumentPage::BitBtnDocumentDeleteClick()
{
    if (!HasDocument())
        return;
    if (TranslatedMessageDlg(DocumentRules::DeleteReferenceQuestion(), mtConfirmation,
                             mbYes | mbNo)
        != mrYes)
        return;
    try {
        // This removes the row that refers to the document; nothing in this method touches the
        // file on disk.
        TableDocument->Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    ShowCurrent();
}

void TPatientDocumentPage::BitBtnDocDetailClick()
{
    if (!HasDocument())
        return;
    // The result is not needed, because ShowCurrent reads the row again whether or not the details
    // were stored.
    RunNewDocForm(this, TableDocument, false);
    ShowCurrent();
}
