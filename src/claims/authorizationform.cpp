/*
 * Runs the window that lists one patient's prior-authorization rows, edits them in a grid and
 * hands back the number of the current one. Two cursors work over the same table:
 * TableAuthorization feeds the grid and may be limited to active rows, while TableDefault spans
 * the patient's rows so that a new default can clear the old mark. Patient has to be set before
 * the window shows, because the first show event opens both tables and ranges them by it. Posts
 * run the save rules through BeforePost. Select and Cancel both leave through done(), which reads
 * the chosen number and then closes the cursors.
 */
#include "claims/authorizationform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/callback.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The TField returned writes through to the table's current record, so a const one can still be
// set, as the save rules do with NUMBER.
TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

bool IsDateColumn(int column)
{
    return column == TAuthorizationForm::ColStartDate || column == TAuthorizationForm::ColEndDate;
}

bool IsLogicalColumn(int column)
{
    return column == TAuthorizationForm::ColActive || column == TAuthorizationForm::ColDefault;
}

// The grid's cells: logical columns read "Yes" or "No" and take a typed word by its first
// letter; a date cell left blank stays blank without putting the row into edit.
class TAuthorizationGridModel : public TDataGridModel
{
public:
    // Fields and titles stand in TColumn order. The date, logical and money columns are known by
    // number, so moving an entry in one list means moving it in the other and in the enum.
    TAuthorizationGridModel(TTable *table, QObject *parent)
        : TDataGridModel(table,
                         {QStringLiteral("ACTIVE"), QStringLiteral("DEFAULT"),
                          QStringLiteral("NUMBER"), QStringLiteral("DESC"),
                          QStringLiteral("START_DATE"), QStringLiteral("END_DATE"),
                          QStringLiteral("MAX_VISITS"), QStringLiteral("VISITS"),
                          QStringLiteral("MAX_FEES"), QStringLiteral("FEES")},
                         parent)
    {
        const char *const titles[] = {"Active",     "Default",  "Authorization No.",
                                      "Description", "Start Date", "End Date",
                                      "Max Visits", "Visits",   "Max Fees",
                                      "Fees"};
        for (int column = 0; column < int(std::size(titles)); ++column)
            SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));
        SetColumnMoney(TAuthorizationForm::ColMaxFees);
        SetColumnMoney(TAuthorizationForm::ColFees);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (IsLogicalColumn(index.column())) {
            // An invalid value for this role keeps the view from drawing a check box beside the
            // word.
            if (role == Qt::CheckStateRole)
                return {};
            if (role == Qt::DisplayRole || role == Qt::EditRole) {
                // The edit value is taken from TTableModel directly, and an invalid one shows as
                // an empty cell rather than as "No".
                const QVariant value = TTableModel::data(index, Qt::EditRole);
                if (!value.isValid())
                    return QString();
                return TranslateText(value.toBool() ? QStringLiteral("Yes")
                                                    : QStringLiteral("No"));
            }
        }
        return TDataGridModel::data(index, role);
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // The date editor can hand back its blank mask when nothing was typed. On a field that is
        // already null this is no change, so it counts as done without a store; on a field holding
        // a date the blank goes on to the base class.
        if (role == Qt::EditRole && IsDateColumn(index.column())
            && value.toString().trimmed() == BlankDate.trimmed()
            && TTableModel::data(index, Qt::EditRole).isNull())
            return true;
        return TDataGridModel::setData(index, value, role);
    }

protected:
    void StoreText(int column, const QString &text) override
    {
        if (IsLogicalColumn(column)) {
            const QString typed = text.trimmed();
            // Just the first letter counts: "yes" and "Y" store true, while "No", "1" and an
            // emptied cell store false.
            Table()->Fields(FieldIndexOfColumn(column))
                .SetAsBoolean(typed.startsWith(u'Y') || typed.startsWith(u'y'));
            return;
        }
        TDataGridModel::StoreText(column, text);
    }
};

// Date cells are typed in a date edit that takes the shared date keys.
class TAuthorizationDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (!IsDateColumn(index.column()))
            return QStyledItemDelegate::createEditor(parent, option, index);
        // Date keys pressed while this editor is open are handled by the edit itself; eventFilter
        // handles those pressed on the grid.
        auto *edit = new TMaskEdit(parent);
        edit->SetEditMask(DateEditMask);
        AttachDateEditKeys(edit);
        return edit;
    }
};

} // namespace

// Runs inside the row's BeforePost, so the other rows lose the mark before this one is stored with
// it. With others null the work ends after NUMBER.
void ApplyAuthorizationSaveRules(TTable &row, TTable *others)
{
    const TField number = Field(row, "NUMBER");
    number.SetAsString(number.AsString().trimmed().toUpper());
    if (!others || !Field(row, "DEFAULT").AsBoolean())
        return;
    const QString patient = Field(row, "PATIENT").AsString().trimmed();
    // A row being inserted is not among the stored rows yet, so 0 is used for it; an edited row is
    // passed over in the walk by its record number.
    const qint64 self = row.State() == TDataSetState::Insert ? 0 : row.RecNo();
    for (others->First(); !others->Eof(); others->Next()) {
        // The patient is compared here as well, so a cursor that spans several patients still
        // changes this patient's rows alone. Rows without the mark are not posted.
        if (others->RecNo() == self || Field(*others, "PATIENT").AsString().trimmed() != patient
            || !Field(*others, "DEFAULT").AsBoolean())
            continue;
        others->Edit();
        Field(*others, "DEFAULT").SetAsBoolean(false);
        others->Post();
    }
}

QList<int> AuthorizationColumnWidths(int clientWidth, int scrollBarWidth)
{
    // With a client width of 740 and a scroll bar of 20 the unit is 720 / 9 = 80. That gives 48,
    // 48, 120, 80, 80 and four times 60, or 616 in all, and the description gets 740 - 616 - 20 -
    // 9 = 95.
    const int u = int(std::lround((clientWidth - scrollBarWidth) / 9.0));
    const auto part = [u](double share) { return int(std::lround(share * u)); };
    QList<int> widths{part(0.6), part(0.6), part(1.5), 0, u, u,
                      part(0.75), part(0.75), part(0.75), part(0.75)};
    int used = 0;
    for (int width : widths)
        used += width;
    // The description stands as 0 in the list so that it adds nothing to used; on a very narrow
    // grid it stays at 0 instead of going negative.
    widths[TAuthorizationForm::ColDesc] = std::max(0, clientWidth - used - scrollBarWidth - 9);
    return widths;
}

// Builds the widgets and hooks; both tables stay closed until FormShow, when Patient is known.
TAuthorizationForm::TAuthorizationForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AuthorizationForm"));
    setWindowTitle(QStringLiteral("Prior Authorization Numbers"));

    TableAuthorization = new TTable(nullptr, this);
    TableAuthorization->setObjectName(QStringLiteral("TableAuthorization"));
    TableDefault = new TTable(nullptr, this);
    TableDefault->setObjectName(QStringLiteral("TableDefault"));

    LabelPatient = Named<QLabel>(this, "LabelPatient");
    CheckBoxInactive = Named<QCheckBox>(this, "CheckBoxInactive");
    CheckBoxInactive->setText(QStringLiteral("Show Inactive "));
    DBGrid1 = Named<TDataGrid>(this, "DBGrid1");
    // A view does not take ownership of its delegate, so the grid is made the parent.
    DBGrid1->setItemDelegate(new TAuthorizationDelegate(DBGrid1));
    DBGrid1->installEventFilter(this);
    DSAuthorization = new TAuthorizationGridModel(TableAuthorization, this);
    DBGrid1->setModel(DSAuthorization);
    DBGrid1->SetColumnCurrency(ColMaxFees, true);
    DBGrid1->SetColumnCurrency(ColFees, true);
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnSelect = NamedButton(this, "BitBtnSelect", QStringLiteral("&Select"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    // Push buttons in a QDialog are auto-default, so Enter could press one of them while a row is
    // being typed.
    for (QPushButton *button : {BitBtnNew, BitBtnSelect, BitBtnCancel, BitBtnHelp})
        button->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(LabelPatient, 1);
    top->addWidget(CheckBoxInactive);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNew);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnSelect, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(720, 320);

    // TableDefault gets no second cursor: its posts come from the walk in
    // ApplyAuthorizationSaveRules, and a nested walk would move the very cursor being walked.
    const auto rules = [this](TTable &table) {
        ApplyAuthorizationSaveRules(table, &table == TableDefault ? nullptr : TableDefault);
    };
    TableAuthorization->BeforePost = rules;
    TableDefault->BeforePost = rules;
    // A new row starts as the default, so saving it unchanged takes the mark from the patient's
    // earlier default row. PATIENT and ACTIVE also put it inside the range the grid shows.
    TableAuthorization->OnNewRecord = [this](TTable &table) {
        Field(table, "PATIENT").SetAsString(Patient);
        Field(table, "ACTIVE").SetAsBoolean(true);
        Field(table, "DEFAULT").SetAsBoolean(true);
    };

    connect(CheckBoxInactive, &QCheckBox::clicked, this,
            &TAuthorizationForm::CheckBoxInactiveClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TAuthorizationForm::BitBtnNewClick);
    connect(BitBtnSelect, &QPushButton::clicked, this, &TAuthorizationForm::BitBtnSelectClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TAuthorizationForm::BitBtnCancelClick);
}

TAuthorizationForm::~TAuthorizationForm() = default;

// One opening can bring several show events, for instance when a minimised window is restored.
// m_shown lets FormShow run once, until FormClose resets it.
void TAuthorizationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TAuthorizationForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    SizeColumns();
}

// A database error is reported and the window stays up, possibly with closed tables, which is why
// BitBtnNewClick, StepDate and FormClose test Active() first.
void TAuthorizationForm::FormShow()
{
    ResultCode = 0;
    TFileForm &data = PracticeData();
    try {
        for (TTable *table : {TableAuthorization, TableDefault}) {
            if (table->Active())
                continue;
            CloneTableSettings(*table, *data.Authorization);
            // RangeRows gives its bounds as patient and then ACTIVE, so it relies on this index
            // being ordered that way.
            table->SetIndexName(QStringLiteral("KEY"));
            table->Open();
        }
        TTable patient;
        CloneTableSettings(patient, *data.Patient);
        patient.SetIndexName(QStringLiteral("CODE"));
        patient.Open();
        // A patient that is not found still gets a label: the code and colon with no name after
        // them.
        const bool found = patient.FindKey({Patient});
        LabelPatient->setText(Patient + QStringLiteral(": ")
                              + (found ? Field(patient, "FIRSTNAME").AsString() : QString())
                              + u' '
                              + (found ? Field(patient, "LASTNAME").AsString() : QString()));
        // setChecked does not emit clicked, so CheckBoxInactiveClick stays quiet and the rows are
        // ranged once, by the call below.
        CheckBoxInactive->setChecked(false);
        RangeRows();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    SizeColumns();
    DBGrid1->setFocus();
}

// A row still in edit is posted first, because new ranges move the cursors. When it cannot be
// posted, the old ranges stay.
void TAuthorizationForm::RangeRows()
{
    if (!DBGrid1->PostRow())
        return;
    // Both cursors hold the patient's rows; the grid only the active ones unless asked.
    TableDefault->SetRange({Patient}, {Patient, true});
    TableDefault->Last();
    // A lower bound of the patient alone takes in the inactive rows too, while true at both ends
    // leaves the active ones.
    if (CheckBoxInactive->isChecked())
        TableAuthorization->SetRange({Patient}, {Patient, true});
    else
        TableAuthorization->SetRange({Patient, true}, {Patient, true});
    TableAuthorization->Last();
}

void TAuthorizationForm::CheckBoxInactiveClick()
{
    try {
        RangeRows();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TAuthorizationForm::SizeColumns()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QList<int> widths = AuthorizationColumnWidths(DBGrid1->viewport()->width(), scrollBar);
    for (int column = 0; column < widths.size(); ++column)
        DBGrid1->setColumnWidth(column, widths[column]);
}

void TAuthorizationForm::BitBtnNewClick()
{
    if (!TableAuthorization->Active())
        return;
    DBGrid1->setFocus();
    DBGrid1->AppendRow();
}

// A row that cannot be posted keeps the window open. ResultCode stays 0 unless this point is
// passed, and ChosenNumber is filled later, by FormClose.
void TAuthorizationForm::BitBtnSelectClick()
{
    if (!DBGrid1->PostRow())
        return;
    ResultCode = PickAccepted;
    done(QDialog::Accepted);
}

// Cancel still saves a pending row when it can be posted and drops it when it cannot. It ends with
// done() and not reject(), which is overridden to call this method and would recurse.
void TAuthorizationForm::BitBtnCancelClick()
{
    if (!DBGrid1->PostRow())
        DBGrid1->CancelRow();
    done(QDialog::Rejected);
}

// The cursors are wound up before the base class ends the modal loop, so ChosenNumber is ready
// when the opener resumes.
void TAuthorizationForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TAuthorizationForm::FormClose()
{
    if (TableAuthorization->Active() && TableAuthorization->State() != TDataSetState::Browse)
        DBGrid1->CancelRow();
    // The number has to be read before the table closes. It is filled after Cancel as well, so a
    // caller tells a real pick by ResultCode.
    ChosenNumber = TableAuthorization->Active() && TableAuthorization->HasRecord()
                       ? Field(*TableAuthorization, "NUMBER").AsString().trimmed()
                       : QString();
    TableAuthorization->Close();
    TableDefault->Close();
    m_shown = false;
}

void TAuthorizationForm::StepDate(int column, int days)
{
    TTable &table = *TableAuthorization;
    if (!table.Active() || !IsDateColumn(column))
        return;
    try {
        if (!table.HasRecord()) {
            if (!DBGrid1->AppendRow())
                return;
        } else if (table.State() == TDataSetState::Browse) {
            table.Edit();
        }
        const TField date = Field(table, column == ColStartDate ? "START_DATE" : "END_DATE");
        // An empty date takes today whatever the direction: the first "-" gives today, the second
        // yesterday.
        date.SetAsDate(date.IsNull() ? Today() : date.AsDate().addDays(days));
        // The field was set on the table, past the model, so the model has to be told.
        DSAuthorization->MarkRowChanged();
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

bool TAuthorizationForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Without a current cell the column is -1, which is no date column, so the key goes on to
        // the grid.
        const int column = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column()
                                                             : -1;
        if (IsDateColumn(column)) {
            const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
            int days = 0;
            if (key->text() == u"+" || (shift && key->key() == Qt::Key_Up))
                days = 1;
            else if (key->text() == u"-" || (shift && key->key() == Qt::Key_Down))
                days = -1;
            if (days != 0) {
                StepDate(column, days);
                // Taking the key stops the grid from also moving the current row on Shift+Up or
                // Shift+Down, or acting on the typed sign.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void KeepPatientAuthorizations(QWidget *parent, const QString &patient)
{
    auto window = FreshLocalisedWindow<TAuthorizationForm>(parent);
    // This must come before the window shows, because FormShow ranges the rows by it.
    window->Patient = patient;
    // Only the caption changes: the button still posts a pending row and stays open when that
    // fails.
    window->BitBtnSelect->setText(TranslateText(QStringLiteral("&OK")));
    ExecModalDialog(*window);
}
