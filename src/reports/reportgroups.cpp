/*
 * Maintains groups of report profiles and prints or previews a whole group in one run. A group's
 * DETAIL field holds its profile codes, one per line; GroupDetail writes that text and
 * GroupProfileCodes splits it again. The list dialog only records what the user chose, and
 * OpenReportGroups starts the run once the dialog has closed. RunReportGroup then looks up each
 * code in the shared ReportProfile table, turns the profile's type into a menu command and hands
 * the record number to the run registered for that command. A command therefore needs its run
 * registered before a group can use it.
 */
#include "reports/reportgroups.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QHash<QString, TGroupReportRun> &GroupReports()
{
    // Built on the first call, so a registration made during static initialisation already finds a
    // usable table.
    static QHash<QString, TGroupReportRun> runs;
    return runs;
}

// Exact code, whether the stored value is padded to the field's width or not.
bool SeekProfile(TTable &profiles, const QString &code)
{
    // Tries the code as given, then filled with blanks to 10 characters: "AB" is sought again as
    // "AB" and eight blanks. A hit leaves the table on the found record, which the callers read
    // next. The key is the code alone, so the callers select the CODE index first.
    return profiles.FindKey({code}) || profiles.FindKey({code.leftJustified(10, u' ')});
}

// Runs the menu item's command; true when it opened its window (the command's checks let
// it through).
bool RunGroupCommand(const QString &menuItem)
{
    // Without a main window there is nothing to run the command through, and the report counts as
    // not opened.
    if (!MainForm)
        return false;
    // A copy of the action is kept because the entry registered under this name is about to be
    // replaced.
    const TCommandAction action = RegisteredCommandAction(menuItem);
    if (!action)
        return false;
    bool opened = false;
    // For the length of one call the registered action is a wrapper that notes it was reached and
    // then does the real work. If RunCommand turns the command down, the wrapper is never entered
    // and opened stays false.
    RegisterCommandAction(menuItem, [&opened, action] {
        opened = true;
        action();
    });
    // Puts the real action back on every way out, an exception included. Otherwise the menu item
    // would keep a wrapper holding a reference to a local variable that is gone.
    const auto restore = qScopeGuard([&] { RegisterCommandAction(menuItem, action); });
    MainForm->RunCommand(menuItem);
    return opened;
}

} // namespace

// The key has to be a command name that GroupReportCommand returns, or the run is never found.
// Registering the same name again replaces the earlier run.
void RegisterGroupReport(const QString &menuItem, TGroupReportRun run)
{
    GroupReports().insert(menuItem, std::move(run));
}

// Matches the type exactly, case included, so the caller trims the stored value first. Two types,
// GRAPH_CODE and CODE, share one command. An unknown type gives a null string.
QString GroupReportCommand(const QString &type)
{
    static const QHash<QString, QString> commands = {
        {QStringLiteral("TJ"), QStringLiteral("MenuJournal")},
        {QStringLiteral("DS"), QStringLiteral("MenuDaySheet")},
        {QStringLiteral("CA"), QStringLiteral("MenuComparativeAnalysis")},
        {QStringLiteral("PA"), QStringLiteral("MenuPracticeAnalysis")},
        {QStringLiteral("RA"), QStringLiteral("MenuInsurancePayments")},
        {QStringLiteral("COGS"), QStringLiteral("MenuCostOfGoods")},
        {QStringLiteral("GRAPH_BILL"), QStringLiteral("MenuGraphBilling")},
        {QStringLiteral("GRAPH_REC"), QStringLiteral("MenuGraphReceipts")},
        {QStringLiteral("GRAPH_CODE"), QStringLiteral("MenuGraphAnalysis")},
        {QStringLiteral("CODE"), QStringLiteral("MenuGraphAnalysis")},
        {QStringLiteral("STATEMENT"), QStringLiteral("MenuStatements")},
        {QStringLiteral("AGING1"), QStringLiteral("MenuPatientAging")},
        {QStringLiteral("AGING2"), QStringLiteral("MenuInsuranceAging")},
        {QStringLiteral("INSURANCE"), QStringLiteral("MenuPrintInsurance")},
        {QStringLiteral("CUSTOM"), QStringLiteral("MenuPrintCustomReports")},
    };
    return commands.value(type);
}

QStringList GroupProfileCodes(const QString &detail)
{
    // Accepts all three line-end styles and drops empty lines, so "A\r\nB\r\n" gives A and B with
    // no empty code after the last break. The codes are not trimmed here.
    return detail.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

QString GroupDetail(const QStringList &codes)
{
    // A single code is stored bare, without a line end, and is returned even when blank, so a grid
    // with one empty row gives an empty detail. With several codes the blank ones are dropped and
    // each of the others ends in a line break: AB, blank, CD becomes "AB\r\nCD\r\n".
    if (codes.size() == 1)
        return codes.constFirst();
    QString detail;
    for (const QString &code : codes)
        if (!code.trimmed().isEmpty())
            detail += code + QStringLiteral("\r\n");
    return detail;
}

// Runs the codes in their stored order, a repeated code as often as it is listed. A code that has
// no profile, no registered run or a command that did not open is passed over, and the rest still
// run.
void RunReportGroup(const QString &detail, bool preview)
{
    const QStringList codes = GroupProfileCodes(detail);
    if (codes.isEmpty())
        return;
    TTable &profiles = *FileForm->ReportProfile;
    for (const QString &code : codes) {
        // Each window's profile list closes the table and leaves its filter behind.
        profiles.SetFiltered(false);
        profiles.SetFilter(QString());
        if (!profiles.Active())
            profiles.Open();
        // Selected again for every code, because the window run for the previous one works on this
        // same table and SeekProfile depends on this order.
        profiles.SetIndexName(QStringLiteral("CODE"));
        if (!SeekProfile(profiles, code))
            continue;
        // The record number and type are read before the command runs, since the window it opens
        // may move or close the table.
        const qint64 recno = profiles.RecNo();
        const QString type = profiles.FieldByName(QStringLiteral("TYPE")).AsString().trimmed();
        const QString command = GroupReportCommand(type);
        const TGroupReportRun run = GroupReports().value(command);
        // The run is checked first, so a command that has no run registered does not open a window
        // that nothing would then drive.
        if (!run || !RunGroupCommand(command))
            continue;
        run(recno, preview);
    }
    profiles.Close();
}

// ---------------------------------------------------------------------------------------
// The list

TReportGroupList::TReportGroupList(QWidget *parent)
    : TStoredListDialog(FileForm->ReportGroup, QStringLiteral("LIST11"), parent)
{
    setObjectName(QStringLiteral("ReportGroupList"));
    setWindowTitle(QStringLiteral("List Report Groups"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&Print"));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", QStringLiteral("Previe&w"));
    BitBtnOK->setDefault(true);
    ActionRow->addStretch();
    ActionRow->addWidget(BitBtnOK);
    ActionRow->addWidget(BitBtnPreview);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { StartRun(false); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { StartRun(true); });
    connect(BitBtnNew, &QPushButton::clicked, this, &TReportGroupList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TReportGroupList::BitBtnEditClick);
}

void TReportGroupList::showEvent(QShowEvent *event)
{
    FormShow();
    TStoredListDialog::showEvent(event);
}

void TReportGroupList::EnableButtons()
{
    const bool rows = HasRows();
    BitBtnOK->setEnabled(rows);
    BitBtnPreview->setEnabled(rows);
}

// Only notes the request and closes the list. DETAIL is copied here, while the table still stands
// on the chosen group; OpenReportGroups tells a request from a plain close by RunRequested, not by
// the dialog's result.
void TReportGroupList::StartRun(bool preview)
{
    if (!HasRows() || Table().Eof())
        return;
    RunRequested = true;
    RunPreview = preview;
    RunDetail = Table().FieldByName(QStringLiteral("DETAIL")).AsString();
    done(0);
}

void TReportGroupList::BitBtnNewClick()
{
    EditGroup(true);
}

void TReportGroupList::BitBtnEditClick()
{
    if (HasRows() && !Table().Eof())
        EditGroup(false);
}

// For an existing group the table must stand on its record, because the dialog reads and edits the
// current record and takes GroupCode mainly as the sign that it is not a new one. The profile
// table is held open for the dialog's lifetime and closed afterwards.
void TReportGroupList::EditGroup(bool isNew)
{
    TTable &profiles = *FileForm->ReportProfile;
    if (!profiles.Active())
        profiles.Open();
    TReportGroupForm *dialog = nullptr;
    CreateLocalisedForm(dialog, this);
    std::unique_ptr<TReportGroupForm> owner(dialog);
    if (!isNew)
        dialog->GroupCode = Table().FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    ExecModalDialog(*dialog);
    profiles.Close();
    // Goes back to the record the table stands on after the dialog, or passes 0 when there are no
    // groups.
    ReturnTo(Table().IsEmpty() ? 0 : Table().RecNo());
}

// ---------------------------------------------------------------------------------------
// The dialog

TReportGroupForm::TReportGroupForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportGroupForm"));
    setWindowTitle(QStringLiteral("Report Groups"));
    EditCode = Named<QLineEdit>(this, "EditCode");
    EditCode->setMaxLength(10);
    // Letters and digits only, none to ten of them; an empty code passes the validator as well.
    EditCode->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), EditCode));
    KeepUpperCase(EditCode);
    EditDesc = Named<QLineEdit>(this, "EditDesc");
    EditDesc->setMaxLength(40);
    Grid = Named<TStringGrid>(this, "StringGrid1");
    Grid->setColumnCount(2);
    Grid->setHorizontalHeaderLabels(
        {TranslateText(QStringLiteral("Code")), TranslateText(QStringLiteral("Description"))});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    BitBtnAdd = NamedButton(this, "BitBtnAdd", QStringLiteral("&Add Report..."));
    BitBtnDeleteReport = NamedButton(this, "BitBtnDeleteReport", QStringLiteral("&Delete Report"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Code"), EditCode);
    fields->addRow(QStringLiteral("Description"), EditDesc);
    auto *gridButtons = new QHBoxLayout;
    gridButtons->addWidget(BitBtnAdd);
    gridButtons->addWidget(BitBtnDeleteReport);
    gridButtons->addStretch();
    gridButtons->addWidget(BitBtnOK);
    gridButtons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Grid, 1);
    layout->addLayout(gridButtons);
    resize(480, 360);

    connect(BitBtnAdd, &QPushButton::clicked, this, &TReportGroupForm::BitBtnAddClick);
    connect(BitBtnDeleteReport, &QPushButton::clicked, this,
            &TReportGroupForm::BitBtnDeleteReportClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TReportGroupForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(0); });
}

// Starts from a grid with one blank row on every show, then loads the stored group if there is
// one. GroupCode must be set before the dialog is shown. Clearing comes before SetData, which adds
// to whatever rows the grid already has.
void TReportGroupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Grid->setRowCount(1);
    Grid->setItem(0, 0, new QTableWidgetItem);
    Grid->setItem(0, 1, new QTableWidgetItem);
    EditCode->clear();
    EditDesc->clear();
    if (!GroupCode.isEmpty()) {
        EditCode->setText(GroupCode);
        EditDesc->setText(FileForm->ReportGroup->FieldByName(QStringLiteral("DESC")).AsString().trimmed());
        SetData();
    }
}

bool TReportGroupForm::LastRowHasCode() const
{
    // A cell that was never given an item returns null and counts as blank.
    const QTableWidgetItem *item = Grid->rowCount() > 0 ? Grid->item(Grid->rowCount() - 1, 0) : nullptr;
    return item && !item->text().trimmed().isEmpty();
}

// Fills the blank last row if there is one and otherwise adds a row. In a new group the first
// report takes row 0, and the second makes the grid two rows long.
void TReportGroupForm::AddProfile(const QString &code, const QString &desc)
{
    if (Grid->rowCount() == 0 || LastRowHasCode())
        Grid->setRowCount(Grid->rowCount() + 1);
    const int row = Grid->rowCount() - 1;
    Grid->setItem(row, 0, new QTableWidgetItem(code));
    Grid->setItem(row, 1, new QTableWidgetItem(desc));
}

void TReportGroupForm::SetData()
{
    TTable &profiles = *FileForm->ReportProfile;
    if (!profiles.Active())
        profiles.Open();
    profiles.SetIndexName(QStringLiteral("CODE"));
    const QString detail = FileForm->ReportGroup->FieldByName(QStringLiteral("DETAIL")).AsString();
    for (const QString &code : GroupProfileCodes(detail)) {
        // The lookup comes first because it moves the table to the record whose description is
        // then read. A code without a profile still gets a row, so saving the group does not
        // silently drop it.
        const QString desc = SeekProfile(profiles, code)
                                 ? profiles.FieldByName(QStringLiteral("DESC")).AsString().trimmed()
                                 : TranslateText(QStringLiteral("Report not Found"));
        AddProfile(code, desc);
    }
}

void TReportGroupForm::BitBtnAddClick()
{
    TProfileList *list = nullptr;
    CreateLocalisedForm(list, this);
    std::unique_ptr<TProfileList> owner(list);
    ExecModalDialog(*list);
    if (list->ResultCode == TProfileList::PickedResult)
        AddProfile(list->SelectedCode.trimmed(), list->SelectedDesc.trimmed());
    // The list closes the profile table, which SetData and the next pick need.
    if (!FileForm->ReportProfile->Active())
        FileForm->ReportProfile->Open();
}

// Changes the grid only; the stored group keeps the report until OK writes the detail.
void TReportGroupForm::BitBtnDeleteReportClick()
{
    const int row = Grid->currentRow();
    if (row < 0 || row >= Grid->rowCount())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // The only row is blanked instead of removed, so the grid keeps a row for AddProfile to fill.
    if (Grid->rowCount() > 1) {
        Grid->removeRow(row);
    } else {
        Grid->setItem(0, 0, new QTableWidgetItem);
        Grid->setItem(0, 1, new QTableWidgetItem);
    }
}

// Only the code column is saved; descriptions are looked up anew at each load.
QString TReportGroupForm::GridDetail() const
{
    QStringList codes;
    for (int row = 0; row < Grid->rowCount(); ++row) {
        const QTableWidgetItem *item = Grid->item(row, 0);
        codes << (item ? item->text() : QString());
    }
    return GroupDetail(codes);
}

// An empty GroupCode appends a record, any other edits the one the table stands on. The dialog
// closes only after a successful Post; on a database error the message is shown and the entries
// stay on screen for another try.
void TReportGroupForm::BitBtnOKClick()
{
    TTable &groups = *FileForm->ReportGroup;
    try {
        if (GroupCode.isEmpty())
            groups.Append();
        else
            groups.Edit();
        groups.FieldByName(QStringLiteral("CODE")).SetAsString(EditCode->text().trimmed());
        groups.FieldByName(QStringLiteral("DESC")).SetAsString(EditDesc->text().trimmed());
        groups.FieldByName(QStringLiteral("DETAIL")).SetAsString(GridDetail());
        groups.Post();
    } catch (const EDatabaseError &error) {
        // The error may come from Append or Edit itself, before there is a change to cancel, so
        // the state is checked first.
        if (groups.State() != TDataSetState::Browse)
            groups.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    done(13);
}

void OpenReportGroups()
{
    TReportGroupList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TReportGroupList> owner(list);
    ExecModalDialog(*list);
    // The run starts after the modal list has closed, so the report windows do not open beneath
    // it. The list object has to outlive the run, which takes RunDetail by reference.
    if (list->RunRequested)
        RunReportGroup(list->RunDetail, list->RunPreview);
}
