/*
 * Builds a tabbed dialog whose edits are bound to one UB92 row, and runs that row's life while the
 * dialog is up. Showing it opens the table, ranges it to Invoice and fills the edits. The first
 * editing key passes through the event filter, which puts the row into edit or inserts one before
 * the edit sees the key. OK posts and Cancel discards, and both end in done, which closes the
 * table. Invoice is read for the range and again for a new row, so it must stay the same while the
 * dialog is shown.
 */
#include "claims/ub92form.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/helpfile.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/recordedit.h"
#include "framework/windowplacement.h"
#include "shell/standingforms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

void ShowError(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

// Builds a numbered field name, padded with zeros to width: VALUECD with 3 and width 2 gives
// VALUECD03, CONDITION with 3 gives CONDITION3.
QString Numbered(const char *stem, int n, int width = 1)
{
    return QLatin1String(stem) + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

// A date key of the shared date edits: they change the date, so the row goes into edit.
bool IsDateKey(const QKeyEvent *key)
{
    // The text is compared for plus and minus, so the main keys and the keypad both count. Up and
    // Down change the date only with Shift; alone they leave the row in browse.
    const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
    return key->text() == u"+" || key->text() == u"-" || key->key() == Qt::Key_F5
           || (shift && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down));
}

} // namespace

// Only builds and binds the widgets; the table stays closed until FormShow, so the opener can
// still set Invoice after construction.
TUB92Form::TUB92Form(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UB92Form"));
    TableUB92 = new TTable(nullptr, this);
    TableUB92->setObjectName(QStringLiteral("TableUB92"));
    // Runs on insert and reads Invoice at that moment. Without it the new row would belong to no
    // bill and fall outside the range FormShow sets.
    TableUB92->OnNewRecord = [this](TTable &table) {
        table.FieldByName(QStringLiteral("INVOICE")).SetAsInteger(Invoice);
    };
    DSUB92 = new TFieldBinder(TableUB92, this);
    DSUB92->OnError = [](const QString &message) { ShowError(message); };

    PageControl1 = Named<QTabWidget>(this, "PageControl1");

    QWidget *info = AddPage("TabSheetInformation", QStringLiteral("Claim &Information"));
    auto *infoLayout = new QGridLayout(info);
    // The last value picks the masked date edit. Both dates on this page are made without the
    // shared date keys.
    const QList<std::tuple<const char *, const char *, bool>> infoFields = {
        {"Type of Bill", "TYPE", false},
        {"Dates From", "DATE1", true},
        {"To", "DATE2", true},
        {"Covered Days", "COV_DAYS", false},
        {"Non-Covered Days", "NON_DAYS", false},
        {"Co-Insurance Days", "CO_DAYS", false},
        {"Lifetime Reserve Days", "RESERVE", false},
        {"Admission Type", "ADM_TYPE", false},
        {"Admission Source", "ADM_SOURCE", false},
        {"Patient Status", "STATUS", false},
    };
    int row = 0;
    for (const auto &[caption, field, date] : infoFields) {
        // The row number moves on only in the second call, so label and edit share a row. After
        // the loop it is the first free row, which takes the spare height.
        infoLayout->addWidget(new QLabel(QLatin1String(caption), info), row, 0);
        infoLayout->addWidget(AddEdit(info, QLatin1String(field), date, false), row++, 1);
    }
    infoLayout->setRowStretch(row, 1);

    QWidget *condition = AddPage("TabSheetCondition", QStringLiteral("Co&ndition"));
    auto *conditionLayout = new QVBoxLayout(condition);
    auto *codes = new QGridLayout;
    codes->addWidget(new QLabel(QStringLiteral("Diagnosis"), condition), 0, 0);
    codes->addWidget(AddEdit(condition, QStringLiteral("DIAGNOSIS"), false, false), 0, 1);
    codes->addWidget(new QLabel(QStringLiteral("Cause of Injury"), condition), 1, 0);
    codes->addWidget(AddEdit(condition, QStringLiteral("CAUSE"), false, false), 1, 1);
    conditionLayout->addLayout(codes);
    auto *conditionBox = new QGroupBox(QStringLiteral("Condition Codes (Items 24 - 30)"), condition);
    auto *conditionRow = new QHBoxLayout(conditionBox);
    for (int n = 1; n <= 7; ++n)
        conditionRow->addWidget(AddEdit(conditionBox, Numbered("CONDITION", n), false, false));
    conditionLayout->addWidget(conditionBox);
    conditionLayout->addStretch();

    QWidget *occurrence = AddPage("TabSheetOccurance", QStringLiteral("Occ&urance"));
    auto *occurrenceLayout = new QVBoxLayout(occurrence);
    auto *occurBox =
        new QGroupBox(QStringLiteral("Occurance Codes and Dates (Items 32  - 35b)"), occurrence);
    auto *occurGrid = new QGridLayout(occurBox);
    // Eight pairs in two blocks of four rows, each block two columns wide. For n = 6, r is 1 and c
    // is 2: the code goes in column 2 and its date in column 3.
    for (int n = 1; n <= 8; ++n) {
        const int r = (n - 1) % 4;
        const int c = (n - 1) / 4 * 2;
        occurGrid->addWidget(AddEdit(occurBox, Numbered("OCCURCODE", n), false, false), r, c);
        occurGrid->addWidget(AddEdit(occurBox, Numbered("OCCURDATE", n), true, true), r, c + 1);
    }
    occurrenceLayout->addWidget(occurBox);
    auto *spanBox =
        new QGroupBox(QStringLiteral("Occurance Span Codes and Dates (Item 36)"), occurrence);
    auto *spanGrid = new QGridLayout(spanBox);
    // Each span uses two consecutive dates: span 1 has SPANDATE1 and SPANDATE2, span 2 has
    // SPANDATE3 and SPANDATE4.
    for (int span = 1; span <= 2; ++span) {
        const int r = span - 1;
        spanGrid->addWidget(AddEdit(spanBox, Numbered("SPANCODE", span), false, false), r, 0);
        spanGrid->addWidget(AddEdit(spanBox, Numbered("SPANDATE", span * 2 - 1), true, true), r, 1);
        spanGrid->addWidget(new QLabel(QStringLiteral("To"), spanBox), r, 2);
        spanGrid->addWidget(AddEdit(spanBox, Numbered("SPANDATE", span * 2), true, true), r, 3);
    }
    occurrenceLayout->addWidget(spanBox);
    occurrenceLayout->addStretch();

    QWidget *values = AddPage("TabSheetValueCodes", QStringLiteral("&Value Codes"));
    auto *valuesLayout = new QVBoxLayout(values);
    auto *valueBox = new QGroupBox(QStringLiteral("Value Codes and Amounts"), values);
    auto *valueGrid = new QGridLayout(valueBox);
    // Twelve pairs in two blocks of six. These names carry two digits, so n = 8 binds VALUECD08
    // and VALUE08, in row 1, columns 2 and 3.
    for (int n = 1; n <= 12; ++n) {
        const int r = (n - 1) % 6;
        const int c = (n - 1) / 6 * 2;
        valueGrid->addWidget(AddEdit(valueBox, Numbered("VALUECD", n, 2), false, false), r, c);
        valueGrid->addWidget(AddEdit(valueBox, Numbered("VALUE", n, 2), false, false), r, c + 1);
    }
    valuesLayout->addWidget(valueBox);
    valuesLayout->addStretch();

    QWidget *procedures = AddPage("TabSheetProcedures", QStringLiteral("&Procedures"));
    auto *proceduresLayout = new QVBoxLayout(procedures);
    auto *procBox = new QGroupBox(QStringLiteral("Procedures and Dates (Items 80)"), procedures);
    auto *procGrid = new QGridLayout(procBox);
    for (int n = 1; n <= 6; ++n) {
        procGrid->addWidget(AddEdit(procBox, Numbered("PROCCODE", n), false, false), n - 1, 0);
        procGrid->addWidget(AddEdit(procBox, Numbered("PROCDATE", n), true, true), n - 1, 1);
    }
    proceduresLayout->addWidget(procBox);
    proceduresLayout->addStretch();

    QWidget *remarks = AddPage("TabSheetRemarks", QStringLiteral("&Remarks"));
    auto *remarksLayout = new QVBoxLayout(remarks);
    auto *remarksBox = new QGroupBox(QStringLiteral("Remarks"), remarks);
    auto *remarksColumn = new QVBoxLayout(remarksBox);
    for (int n = 1; n <= 3; ++n)
        remarksColumn->addWidget(AddEdit(remarksBox, Numbered("REMARKS", n), false, false));
    remarksLayout->addWidget(remarksBox);
    remarksLayout->addStretch();

    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit would then
    // press one of them.
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &TUB92Form::BitBtnOKClick);
    // Escape and the window's close button arrive at the same method through reject, so they
    // discard the entry too.
    connect(BitBtnCancel, &QPushButton::clicked, this, &TUB92Form::BitBtnCancelClick);
}

TUB92Form::~TUB92Form() = default;

QWidget *TUB92Form::AddPage(const char *name, const QString &caption)
{
    auto *page = Named<QWidget>(PageControl1, name);
    PageControl1->addTab(page, caption);
    return page;
}

// Gives the edit an object name made from its field, such as DBEditCOV_DAYS, binds it and records
// it for FieldEdit. The field name must be one of the UB92 table's.
QLineEdit *TUB92Form::AddEdit(QWidget *page, const QString &field, bool date, bool dateKeys)
{
    const QByteArray name = "DBEdit" + field.toLatin1();
    QLineEdit *edit = nullptr;
    if (date) {
        auto *dateEdit = Named<TMaskEdit>(page, name.constData());
        dateEdit->SetEditMask(DateEditMask);
        if (dateKeys)
            AttachDateEditKeys(dateEdit);
        edit = dateEdit;
    } else {
        edit = Named<QLineEdit>(page, name.constData());
    }
    DSUB92->Bind(edit, field);
    // Installed after the date keys, so it runs first: the row is in edit before the key
    // changes the date.
    edit->installEventFilter(this);
    m_edits.insert(field, edit);
    return edit;
}

void TUB92Form::showEvent(QShowEvent *event)
{
    // A window can get further show events while open, for instance when restored. The flag keeps
    // those from reloading the edits and jumping back to the first page; done clears it for the
    // next opening.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TUB92Form::FormShow()
{
    PageControl1->setCurrentIndex(0);
    setWindowTitle(TranslateText(QStringLiteral("Billing Options")) + QStringLiteral(" - ")
                   + CaptionText);
    CenterForm(this);
    try {
        // The dialog opens a table of its own with the shared UB92 table's settings, so ranging
        // and editing here don't move the shared cursor. The INVOICE index must be set before the
        // range, whose key is the bill number.
        if (!TableUB92->Active()) {
            CloneTableSettings(*TableUB92, *PracticeData().UB92);
            TableUB92->SetIndexName(QStringLiteral("INVOICE"));
            TableUB92->Open();
        }
        TableUB92->SetRange({Invoice}, {Invoice});
        TableUB92->First();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Outside the try, so the edits are refreshed even after an error was shown. A bill without a
    // row leaves the range empty, which StartEntry later sees from HasRecord.
    DSUB92->LoadAll();
}

bool TUB92Form::StartEntry()
{
    TTable &table = *TableUB92;
    if (!table.Active())
        return false;
    // An edit or insert is already under way, and starting another would disturb it.
    if (table.State() != TDataSetState::Browse)
        return true;
    if (table.HasRecord())
        return EditRecord(table);
    try {
        // The insert fires OnNewRecord, which fills in the bill number.
        table.Insert();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
    return true;
}

void TUB92Form::BitBtnOKClick()
{
    // When the post fails the dialog stays open, with the table still active, so the entry can be
    // corrected.
    if (!PostBoundRecord(*TableUB92, *DSUB92))
        return;
    done(QDialog::Accepted);
}

void TUB92Form::BitBtnCancelClick()
{
    // Drops a pending edit or insert; in browse there is nothing to drop. An error is shown but
    // doesn't keep the dialog open.
    try {
        if (TableUB92->Active() && TableUB92->State() != TDataSetState::Browse)
            TableUB92->Cancel();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    done(QDialog::Rejected);
}

void TUB92Form::done(int result)
{
    // The pending row must be posted or cancelled before this point, because the table closes
    // here. Closing it also makes the next FormShow open it afresh.
    TableUB92->Close();
    m_shown = false;
    QDialog::done(result);
}

bool TUB92Form::eventFilter(QObject *watched, QEvent *event)
{
    // Acts only while the row is in browse, so after the first editing key the rest go straight
    // through.
    if (event->type() == QEvent::KeyPress && TableUB92->Active()
        && TableUB92->State() == TDataSetState::Browse) {
        auto *key = static_cast<QKeyEvent *>(event);
        // AddEdit makes a TMaskEdit for dates alone, so the widget's type tells whether date keys
        // apply.
        const bool dateEdit = qobject_cast<TMaskEdit *>(watched) != nullptr;
        // If the row can't be put into edit, the key is swallowed, so the edit doesn't show text
        // that no row would take. Otherwise it goes on to the edit, and the key that started the
        // entry is also typed.
        if ((IsEditingKey(key) || (dateEdit && IsDateKey(key))) && !StartEntry())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
