/*
 * Puts a browsable list over the shared ReportHeader table and runs the two small dialogs that add
 * a definition to it. ReportListSetup sets the mode, filter, visible buttons and preset code, then
 * runs FormShow; closing runs FormClose, which undoes the filter and order and remembers the sort.
 * The table's cursor is the shared state: typing, sorting and grid moves shift it, and a modal
 * caller reads its choice from where it stands once the result is 13. In modeless use the same
 * record is handed to an editor chosen by its TYPE. Creating and copying write through to the same
 * table and leave the new code to be opened or shown.
 */
#include "reports/reportlistform.h"

#include "data/accessrights.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/customformform.h"
#include "reports/customreportform.h"
#include "reports/customstatementform.h"
#include "reports/formdesigner.h"
#include "reports/listfindkeys.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>
#include <utility>

// The list's destructor resets ReportListForm, so it can be tested for null to learn whether that
// list still exists.
TReportListForm *ReportListForm = nullptr;
TNewReportForm *NewReportForm = nullptr;

namespace {

// The one key under which FormShow reads the sort order and FormClose writes it; both must use the
// same key.
const QString kSortSetting = QStringLiteral("LIST5");

// The code box shared by the create and copy dialogs. The pattern also matches no characters, so
// an empty code gets through here and is refused by the OK handlers.
QLineEdit *CodeEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(10);
    // The edit is the validator's parent, so the two are freed together.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), edit));
    KeepUpperCase(edit);
    return edit;
}

// Lays out a small dialog: its labelled boxes, what goes between, and "&OK" and "&Cancel".
void LayOutDialog(QDialog *dialog, const QList<std::pair<QString, QWidget *>> &rows,
                  QWidget *middle, const std::function<void()> &ok)
{
    // OK runs the caller's handler and does not close the dialog itself, so a handler that refuses
    // the input can return and leave the dialog open for correction. Cancel closes with 0.
    auto *okButton = NamedButton(dialog, "BitBtnOK", QStringLiteral("&OK"));
    auto *cancelButton = NamedButton(dialog, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *fields = new QFormLayout;
    for (const auto &[label, widget] : rows)
        fields->addRow(label, widget);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    if (middle)
        layout->addWidget(middle);
    layout->addLayout(buttons);
    QObject::connect(okButton, &QPushButton::clicked, dialog, ok);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
}

} // namespace

// ---------------------------------------------------------------------------------------
// The list

TReportListForm::TReportListForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportListForm"));
    setWindowTitle(QStringLiteral("Custom Reports"));
    auto *buttonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find:"));
    EditFind = Named<QLineEdit>(this, "EditFind");
    auto *buttonSort = NamedButton(this, "ButtonSortBy", QStringLiteral("&Sort by:"));
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    ComboBoxSort->addItems({QStringLiteral("Code"), QStringLiteral("Description")});

    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    // Without the data module the grid gets no model and m_model stays null, which is why FormShow
    // and FormClose test it before use.
    if (FileForm) {
        m_model = new TTableModel(FileForm->ReportHeader,
                                  {QStringLiteral("CODE"), QStringLiteral("DESC")}, this);
        m_model->SetColumnTitle(0, QStringLiteral("Code"));
        m_model->SetColumnTitle(1, QStringLiteral("Description"));
        // The model stays off until FormShow has placed the cursor; FormClose turns it off again
        // before it resets the table.
        m_model->SetEnabled(false);
        DBGrid1->setModel(m_model);
        // The link runs both ways: a new grid row moves the table's cursor, and a cursor moved by
        // a search selects the matching grid row. Both handlers go through the same m_link.
        connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { m_link.MoveCursorToGrid(DBGrid1, m_model); });
        connect(FileForm->ReportHeader, &TTable::RecordChanged, this,
                [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });
    }
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit Format"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnCopy = NamedButton(this, "BitBtnCopy", QStringLiteral("Cop&y"));
    BitBtnDetail = NamedButton(this, "BitBtnDetail", QStringLiteral("&Report Detail"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *top = new QHBoxLayout;
    top->addWidget(buttonFind);
    top->addWidget(EditFind, 1);
    top->addWidget(buttonSort);
    top->addWidget(ComboBoxSort);
    auto *editing = new QHBoxLayout;
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete, BitBtnCopy, BitBtnDetail})
        editing->addWidget(button);
    editing->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        bottom->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(editing);
    layout->addLayout(bottom);
    resize(520, 420);

    connect(buttonFind, &QPushButton::clicked, EditFind, [this] { EditFind->setFocus(); });
    connect(buttonSort, &QPushButton::clicked, ComboBoxSort, [this] { ComboBoxSort->setFocus(); });
    connect(EditFind, &QLineEdit::textChanged, this, &TReportListForm::EditFindChange);
    connect(ComboBoxSort, &QComboBox::currentIndexChanged, this,
            &TReportListForm::ComboBoxSortChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &TReportListForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(0); });
    ConnectHelpButton(BitBtnHelp);
    connect(BitBtnNew, &QPushButton::clicked, this, &TReportListForm::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TReportListForm::BitBtnEditClick);
    connect(BitBtnDetail, &QPushButton::clicked, this, &TReportListForm::BitBtnDetailClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TReportListForm::BitBtnDeleteClick);
    connect(BitBtnCopy, &QPushButton::clicked, this, &TReportListForm::BitBtnCopyClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TReportListForm::BitBtnOKClick);
    // Both the find box and the grid pass their key events through eventFilter, so list keys work
    // whichever of them has the focus.
    EditFind->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

// Clears the global pointer if it points to this list; destroying a different list leaves it
// untouched.
TReportListForm::~TReportListForm()
{
    if (ReportListForm == this)
        ReportListForm = nullptr;
}

// Gives the data module's own table, opened on demand, not a private copy. Moving its cursor,
// index or filter is therefore seen by whatever else uses that table.
TTable &TReportListForm::Header() const
{
    TTable &header = *FileForm->ReportHeader;
    if (!header.Active())
        header.Open();
    return header;
}

// The numbers match the entries of ComboBoxSort: 1 is description order, and anything else falls
// back to code order.
void TReportListForm::ApplySort(int sort)
{
    Header().SetIndexName(sort == 1 ? QStringLiteral("DESC") : QStringLiteral("CODE"));
}

// Moves the cursor to the nearest entry in the current index, so the index must already match
// ComboBoxSort. In description order the key is cut to 10 characters: " monthly summary" is
// searched as "MONTHLY SU".
void TReportListForm::Seek(const QString &text)
{
    TTable &header = Header();
    // The typed text is only ever a key value, never filter text.
    const QString key = text.trimmed().toUpper();
    header.FindNearest({ComboBoxSort->currentIndex() == 1 ? key.left(10) : key});
}

// Brings the list into its starting state and can run again on the same object, since it resets
// the flags that closing sets. ReportListSetup must have set the filter and PresetCode beforehand,
// because the preset is searched among the rows the filter lets through.
void TReportListForm::FormShow()
{
    m_closing = false;
    m_open = true;
    TTable &header = Header();
    // Changing definitions is for those cleared for custom reports, also in a picker.
    const bool cleared = HasClearance(ReportsFeature);
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete, BitBtnCopy, BitBtnDetail})
        button->setEnabled(cleared);
    // Enter must reach the list as a key of its own while it is open; FormClose sets this back
    // from the firm's setting.
    EnterAsTab = false;
    ResultCode = 0;
    // A stored value outside the two sort orders is pulled into range: 7 becomes 1 and -1 becomes
    // 0.
    const int remembered = qBound(0, GetEmployeeListSetting(kSortSetting), 1);
    {
        // Without the blockers, setting the boxes would run their change handlers, and their extra
        // searches would move the cursor in the middle of these steps.
        const QSignalBlocker sortBlocker(ComboBoxSort);
        const QSignalBlocker findBlocker(EditFind);
        ComboBoxSort->setCurrentIndex(remembered);
        ApplySort(remembered);
        EditFind->clear();
        // The preset is tried as the start of a code first. With "ab", a nearest code of "ABC1"
        // counts as found, while "AC" does not and the text is tried as a description.
        const QString preset = PresetCode.trimmed().toUpper();
        if (!preset.isEmpty()) {
            ComboBoxSort->setCurrentIndex(0);
            ApplySort(0);
            EditFind->setText(PresetCode);
            Seek(PresetCode);
            if (!header.Eof()
                && header.FieldByName(QStringLiteral("CODE")).AsString().startsWith(preset)) {
                // Changing the index is followed by a return to the found record by its number, so
                // the user's remembered order is shown with the preset definition still current.
                const qint64 recno = header.RecNo();
                ComboBoxSort->setCurrentIndex(remembered);
                ApplySort(remembered);
                EditFind->clear();
                GotoRecordNumber(header, recno);
            } else {
                // No code begins with the preset, so the list switches to description order and
                // leaves the text in the find box, where the user can go on editing it.
                ComboBoxSort->setCurrentIndex(1);
                ApplySort(1);
                EditFind->setText(PresetCode);
                Seek(PresetCode);
            }
        }
    }
    // The grid comes on once the cursor has its final place, and then the row under that cursor is
    // selected.
    if (m_model) {
        m_model->SetEnabled(true);
        m_link.SelectCurrentRow(DBGrid1, m_model);
    }
    EditFind->setFocus();
}

// Returns the shared table to code order with no filter while keeping the current record, which is
// how a picker's caller finds the chosen definition. m_open makes a second call do nothing, so
// done() and ReportListSetup may both call it.
void TReportListForm::FormClose()
{
    if (!m_open || !FileForm)
        return;
    m_open = false;
    TTable &header = Header();
    // The record number is taken before the filter and index change, because the later
    // GotoRecordNumber needs it to come back to the same definition.
    const qint64 recno = header.IsEmpty() ? 0 : header.RecNo();
    header.SetFiltered(false);
    header.SetFilter(QString());
    header.SetIndexName(QStringLiteral("CODE"));
    if (m_model)
        m_model->SetEnabled(false);
    GotoRecordNumber(header, recno);
    // A firm table without this field counts as having the setting off.
    const TField trapCr = FileForm->Firm->FindField(QStringLiteral("TRAP_CR"));
    EnterAsTab = trapCr.IsValid() && trapCr.AsBoolean();
    // Stores the order shown at closing, whether the user chose it or the preset search switched
    // to it.
    SetEmployeeListSetting(kSortSetting, ComboBoxSort->currentIndex());
}

// m_closing lets the closing steps run once per showing, whichever of done() and closeEvent()
// comes first.
void TReportListForm::done(int result)
{
    if (!m_closing) {
        m_closing = true;
        FormClose();
    }
    QDialog::done(result);
    // A modeless list has no caller waiting to free it. Deletion is deferred because done() is
    // usually reached from one of the list's own button handlers, which must still return.
    if (Modeless)
        deleteLater();
}

// The base handler may itself reject the dialog and so reach done(); in that case m_closing is
// already set and the steps below are skipped.
void TReportListForm::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (!m_closing) {
        m_closing = true;
        FormClose();
        if (Modeless)
            deleteLater();
    }
}

bool TReportListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (HandleListFindKey(watched, event, EditFind, DBGrid1, ComboBoxSort,
                          [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TReportListForm::EditFindChange()
{
    Seek(EditFind->text());
}

// The order must change before the search, since Seek looks in whatever index is current. The same
// text is then searched again in the new order.
void TReportListForm::ComboBoxSortChange()
{
    ApplySort(ComboBoxSort->currentIndex());
    Seek(EditFind->text());
}

// In a modal picker this accepts the current record; in a modeless list it opens that record's
// editor. Double-clicking a row and the accept key handled by eventFilter also end here.
void TReportListForm::BitBtnOKClick()
{
    if (!Modeless) {
        // Set before closing because done() does not touch ResultCode; a cancelled list keeps the
        // 0 given by FormShow.
        ResultCode = PickedResult;
        done(PickedResult);
        return;
    }
    if (Header().IsEmpty())
        return;
    const bool column = Header().FieldByName(QStringLiteral("TYPE")).AsString().trimmed().toUpper() == u"C";
    OpenDefinition(column);
}

// Picks the editor by TYPE. "C" goes to the column editor whatever detail says; for the others,
// false opens the template designer, and true opens the form editor for "F" or the statement
// editor for the rest. The list closes afterwards in each case, even when there was no record to
// open.
void TReportListForm::OpenDefinition(bool detail)
{
    TTable &header = Header();
    if (!header.IsEmpty() && !header.Eof()) {
        const QString type = header.FieldByName(QStringLiteral("TYPE")).AsString().trimmed().toUpper();
        if (type == u"C") {
            // The form is created on demand, and its pointer is tested afterwards in case none
            // came into being. FormSetup runs while the table still stands on the definition.
            EnsureRegisteredForm(33);
            if (CustomReportForm)
                CustomReportForm->FormSetup();
        } else if (!detail) {
            OpenTemplateDesigner(header.FieldByName(QStringLiteral("CODE")).AsString());
        } else if (type == u"F") {
            EnsureRegisteredForm(48);
            if (CustomFormForm)
                CustomFormForm->FormSetup();
        } else {
            EnsureRegisteredForm(57);
            if (CustomStatementForm)
                CustomStatementForm->FormSetup();
        }
    }
    done(0);
}

void TReportListForm::BitBtnEditClick()
{
    OpenDefinition(false);
}

void TReportListForm::BitBtnDetailClick()
{
    OpenDefinition(true);
}

// Prepares the create dialog afresh, runs it, and goes straight on to the editor of the new
// definition if one was made. A cancelled dialog leaves the list open with its filter removed.
void TReportListForm::BitBtnNewClick()
{
    TTable &header = Header();
    // The new code is checked against every definition.
    header.SetFiltered(false);
    header.SetFilter(QString());
    EnsureRegisteredForm(35);
    if (!NewReportForm)
        return;
    // The dialog object is kept between uses, so the last entry and result have to be emptied
    // before it is shown again.
    NewReportForm->FormShow();
    ExecModalDialog(*NewReportForm);
    if (NewReportForm->ResultCode == PickedResult)
        OpenDefinition(false);
}

// Removes the definition's columns and then its header. No and Cancel both leave everything as it
// was.
void TReportListForm::BitBtnDeleteClick()
{
    TTable &header = Header();
    if (header.IsEmpty() || header.Eof())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete report?"), mtConfirmation, mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // Read up front because the code is what ties the columns to their header.
    const QString code = header.FieldByName(QStringLiteral("CODE")).AsString();
    TTable &columns = *FileForm->ReportColumn;
    // The column table is shared too, so its open state and index are noted here and put back
    // after the loop.
    const bool wasOpen = columns.Active();
    if (!wasOpen)
        columns.Open();
    const QString index = columns.IndexName();
    columns.SetIndexName(QStringLiteral("CODE"));
    columns.SetRange({code, 0}, {code, 99});
    // Each deletion shrinks the range, so the loop takes the first row again and again until the
    // range is empty instead of stepping forward past deleted rows.
    while (!columns.IsEmpty()) {
        columns.First();
        columns.Delete();
    }
    columns.CancelRange();
    columns.SetIndexName(index);
    if (!wasOpen)
        columns.Close();
    header.Delete();
}

void TReportListForm::BitBtnCopyClick()
{
    TCopyReportForm form;
    ExecModalDialog(form);
}

// Returns 0 at once without a list or a data module. PresetCode, Modeless and the filter must be
// in place before FormShow runs, and for a modal list the return value is known after it has
// closed.
int ReportListSetup(TReportListForm *list, const QString &presetCode, int flags)
{
    if (!list || !FileForm)
        return 0;
    list->Modeless = flags & TReportListForm::DesignUse;
    TTable &header = *FileForm->ReportHeader;
    if (!header.Active())
        header.Open();
    // The tests run in order and a later one replaces an earlier filter: flags 18 (2 + 16) first
    // give "not S" and end as TYPE = 'C'. With none of these flags the filter stays as it stands.
    QString filter;
    if (flags & TReportListForm::OnlyNotStatements)
        filter = QStringLiteral("TYPE <> 'S'");
    if (flags & TReportListForm::OnlyStatements)
        filter = QStringLiteral("TYPE = 'S'");
    if (flags & TReportListForm::OnlyColumns)
        filter = QStringLiteral("TYPE = 'C'");
    if (!filter.isEmpty()) {
        header.SetFilter(filter);
        header.SetFiltered(true);
    }
    // HideEditing takes away New, Edit and Delete but keeps Detail and Copy; OnlyColumns takes
    // away all five. Visibility is separate from the clearance check in FormShow, which disables
    // the buttons that remain.
    const bool hideEditing = flags & (TReportListForm::HideEditing | TReportListForm::OnlyColumns);
    list->BitBtnNew->setVisible(!hideEditing);
    list->BitBtnEdit->setVisible(!hideEditing);
    list->BitBtnDelete->setVisible(!hideEditing);
    const bool hideDetail = flags & TReportListForm::OnlyColumns;
    list->BitBtnDetail->setVisible(!hideDetail);
    list->BitBtnCopy->setVisible(!hideDetail);
    list->PresetCode = presetCode;
    list->EditFind->setVisible(true);
    list->FormShow();
    if (list->Modeless) {
        list->show();
        // A modeless list has only just opened, so this is the 0 set by FormShow; its later
        // outcome is not reported here.
        return list->ResultCode;
    }
    ExecModalDialog(*list);
    // Covers a modal run that ended without passing through done(); after a normal close m_open is
    // already false and nothing happens.
    if (!list->isVisible())
        list->FormClose();
    return list->ResultCode;
}

// ---------------------------------------------------------------------------------------
// New definition

TNewReportForm::TNewReportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewReportForm"));
    setWindowTitle(QStringLiteral("Enter Report Code to Create"));
    EditCode = CodeEdit(this, "EditCode");
    EditDesc = Named<QLineEdit>(this, "EditDesc");
    EditDesc->setMaxLength(40);
    auto *kinds = new QGroupBox(this);
    RadioColumn = Named<QRadioButton>(kinds, "RadioColumn");
    RadioColumn->setText(QStringLiteral("Co&lumn Style"));
    RadioForm = Named<QRadioButton>(kinds, "RadioForm");
    RadioForm->setText(QStringLiteral("&Form/Label Style"));
    RadioInsurance = Named<QRadioButton>(kinds, "RadioInsurance");
    RadioInsurance->setText(QStringLiteral("&Insurance"));
    RadioStatement = Named<QRadioButton>(kinds, "RadioStatement");
    RadioStatement->setText(QStringLiteral("Client &Statement"));
    auto *kindLayout = new QVBoxLayout(kinds);
    for (QRadioButton *radio : {RadioColumn, RadioForm, RadioInsurance, RadioStatement})
        kindLayout->addWidget(radio);
    LayOutDialog(this, {{QStringLiteral("Report Code"), EditCode}, {QStringLiteral("Description"), EditDesc}},
                 kinds, [this] { BitBtnOKClick(); });
    FormShow();
}

// Any way out other than a successful OK resets the result, so BitBtnNewClick cannot take a closed
// or cancelled dialog for a created definition.
void TNewReportForm::done(int result)
{
    if (result != TReportListForm::PickedResult)
        ResultCode = 0;
    QDialog::done(result);
}

void TNewReportForm::FormShow()
{
    EditCode->clear();
    EditDesc->clear();
    ResultCode = 0;
    RadioColumn->setChecked(true);
    EditCode->setFocus();
}

void TNewReportForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    EditCode->setFocus();
}

// Gives an empty font section, a blank line and an empty detail section, joined by CR LF with none
// after the last line. Insurance differs from form style in the name of the detail section. Column
// and statement kinds get an empty string.
QString TNewReportForm::StartingTemplate(const QRadioButton *kind, const TNewReportForm &form)
{
    const QString lineEnd = QStringLiteral("\r\n");
    if (kind == form.RadioForm)
        return QStringList{QStringLiteral("[FONTS]"), QStringLiteral("[END FONTS]"), QString(),
                           QStringLiteral("[FORM DETAIL]"), QStringLiteral("[END FORM DETAIL]")}
            .join(lineEnd);
    if (kind == form.RadioInsurance)
        return QStringList{QStringLiteral("[FONTS]"), QStringLiteral("[END FONTS]"), QString(),
                           QStringLiteral("[SERVICE DETAIL]"), QStringLiteral("[END SERVICE DETAIL]")}
            .join(lineEnd);
    return {};
}

// Checks the code, then writes the whole header record in one insert. A refused code leaves the
// dialog open with the focus on the code box.
void TNewReportForm::BitBtnOKClick()
{
    const QString code = EditCode->text().trimmed().toUpper();
    EditCode->setText(code);
    TTable &header = *FileForm->ReportHeader;
    if (!header.Active())
        header.Open();
    // Locate searches the list's own table, which is why BitBtnNewClick drops the filter first: a
    // code hidden by a filter could otherwise pass as unused.
    if (code.isEmpty() || header.Locate(QStringLiteral("CODE"), {code})) {
        TranslatedMessageDlg(QStringLiteral("Report code entered is invalid or already exists."),
                             mtError, mbOK);
        EditCode->setFocus();
        return;
    }
    // Column style is the fallback when none of the other three is checked.
    const QRadioButton *kind = RadioForm->isChecked()        ? RadioForm
                               : RadioInsurance->isChecked() ? RadioInsurance
                               : RadioStatement->isChecked() ? RadioStatement
                                                             : RadioColumn;
    header.Insert();
    header.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    header.FieldByName(QStringLiteral("LABEL")).SetAsBoolean(false);
    header.FieldByName(QStringLiteral("DESC")).SetAsString(EditDesc->text());
    // Insurance and client statement are both stored as "S"; what sets a new insurance definition
    // apart is the template written below.
    header.FieldByName(QStringLiteral("TYPE"))
        .SetAsString(kind == RadioColumn ? QStringLiteral("C")
                     : kind == RadioForm ? QStringLiteral("F")
                                         : QStringLiteral("S"));
    const QString formData = StartingTemplate(kind, *this);
    // For kinds without a template FORMDATA is left unset.
    if (!formData.isEmpty())
        header.FieldByName(QStringLiteral("FORMDATA")).SetAsString(formData);
    header.Post();
    ResultCode = TReportListForm::PickedResult;
    done(ResultCode);
}

// ---------------------------------------------------------------------------------------
// Copy

TCopyReportForm::TCopyReportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CopyReportForm"));
    setWindowTitle(QStringLiteral("Copy Custom Report"));
    EditCode = CodeEdit(this, "EditCode");
    EditDesc = Named<QLineEdit>(this, "EditDesc");
    EditDesc->setMaxLength(40);
    LayOutDialog(this,
                 {{QStringLiteral("New Report Code"), EditCode},
                  {QStringLiteral("New Report Name"), EditDesc}},
                 nullptr, [this] { BitBtnOKClick(); });
}

// Copies through separate table objects, so the list's table stays on the source definition and
// its values can be read while new records are being inserted.
void TCopyReportForm::BitBtnOKClick()
{
    const QString code = EditCode->text().trimmed().toUpper();
    if (code.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("Missing report code."), mtError, mbOK);
        EditCode->setFocus();
        return;
    }
    TFileForm &f = *FileForm;
    TTable &source = *f.ReportHeader;
    TTable headerCopy;
    TTable columnCopy;
    CloneTableSettings(headerCopy, source);
    CloneTableSettings(columnCopy, *f.ReportColumn);
    headerCopy.SetIndexName(QStringLiteral("CODE"));
    headerCopy.Open();
    columnCopy.Open();
    // The new code must be unused. That also guarantees that it differs from the source code,
    // which the column loop below relies on.
    if (headerCopy.FindKey({code})) {
        TranslatedMessageDlg(QStringLiteral("Report code already exists."), mtError, mbOK);
        EditCode->setFocus();
        return;
    }
    const QString sourceCode = source.FieldByName(QStringLiteral("CODE")).AsString();
    headerCopy.Insert();
    // Fields are matched by name and skipped if the copy lacks them. CODE and DESC are copied
    // along with the rest and then overwritten, so that assignment has to come after the loop.
    for (const TFieldDef &def : source.FieldDefs())
        if (headerCopy.FieldIndex(def.Name) >= 0)
            headerCopy.FieldByName(def.Name).SetValue(source.FieldByName(def.Name).Value());
    headerCopy.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    headerCopy.FieldByName(QStringLiteral("DESC")).SetAsString(EditDesc->text().trimmed());
    headerCopy.Post();

    // Reading and inserting use two cursors on the column table, so an insert does not disturb the
    // position in the loop.
    TTable sourceColumns;
    CloneTableSettings(sourceColumns, *f.ReportColumn);
    sourceColumns.SetIndexName(QStringLiteral("CODE"));
    sourceColumns.Open();
    // The range is keyed by the code alone and so takes in the source's columns whatever the rest
    // of their key. The inserted rows carry the new code and fall outside it, so the loop does not
    // meet its own copies.
    sourceColumns.SetRange({sourceCode}, {sourceCode});
    for (sourceColumns.First(); !sourceColumns.Eof(); sourceColumns.Next()) {
        columnCopy.Insert();
        for (const TFieldDef &def : sourceColumns.FieldDefs())
            if (columnCopy.FieldIndex(def.Name) >= 0)
                columnCopy.FieldByName(def.Name).SetValue(sourceColumns.FieldByName(def.Name).Value());
        columnCopy.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        columnCopy.Post();
    }

    // The find box is blocked but the sort box is not: a switch from description to code order
    // runs ComboBoxSortChange, which searches for the old text. This has to come before the
    // FindKey below, or that search would move the cursor off the new copy.
    if (auto *list = qobject_cast<TReportListForm *>(RegisteredForm(36))) {
        const QSignalBlocker blocker(list->EditFind);
        list->ComboBoxSort->setCurrentIndex(0);
        list->EditFind->clear();
    }
    // The header was added through another table object, so the list's table is refreshed before
    // it is asked to find the new code.
    source.Refresh();
    source.SetIndexName(QStringLiteral("CODE"));
    source.FindKey({code});
    ResultCode = TReportListForm::PickedResult;
    done(ResultCode);
}
