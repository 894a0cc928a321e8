/*
 * Lists visits in one of two modes, to be billed or to be approved by the signed-on employee, and
 * carries out the actions on the selected one. ApplyRange limits the visit cursor to the mode's
 * rows, ApplySearch narrows them by patient, and the grid reads the cursor through
 * TVisitListModel. Grid selection and cursor follow each other, and the cursor's RecordChanged
 * signal refreshes the two text boxes. The actions work on the cursor's current row: HasVisit
 * checks that there is one, EditVisit holds it before a change, and Failed releases it when the
 * change falls through. FormCreate must have opened the tables and Mode must be set before
 * FormSetup runs.
 */
#include "emr/unbilledvisitsform.h"

#include "billing/billingform.h"
#include "billing/tablefields.h"
#include "claims/claimexchange.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/views/tablemodel.h"
#include "emr/emrclock.h"
#include "emr/emrform.h"
#include "emr/postvisitcharges.h"
#include "emr/printvisitform.h"
#include "emr/signencounter.h"
#include "emr/visitsearchform.h"
#include "framework/datagrid.h"
#include "framework/dateroutines.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"
#include "patients/alertform.h"
#include "shell/standingforms.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// Kept in a variable so that another function can stand in for the dialog; when it is empty, the
// Search button does nothing.
std::function<std::optional<QString>(QWidget *)> TUnbilledVisitsForm::VisitSearchDialog =
    AskVisitSearch;

namespace {

// The order must match the field list TVisitListModel passes to its base class, and the first four
// must match the titles in FormSetup.
enum { ColDate, ColName, ColProvider, ColType, ColTime };

// Serves as the date part of an upper range key, so that visits of any earlier date fall inside
// the range.
const QDate LastDay(9999, 12, 31);
// What an MDI child's frame takes on either side of it.
constexpr int WindowFrameWidth = 8;
// The grid's share of the window's width; the visit's texts beside it take the rest.
constexpr int GridShare = 3;
constexpr int TextShare = 2;

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString().trimmed();
}

// "Date" of a visit with its time, and the patient's name (or that the patient is gone).
class TVisitListModel : public TTableModel
{
public:
    TVisitListModel(TTable *visits, TTable *patients, QObject *parent)
        : TTableModel(visits,
                      {QStringLiteral("DATE_IN"), QStringLiteral("PATIENT"),
                       QStringLiteral("EMPLOYEE"), QStringLiteral("VISIT_TYPE"),
                       QStringLiteral("TIME_IN")},
                      parent),
          m_patients(patients)
    {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only displayed text is altered. The other roles get the base model's values, which the
        // code below itself relies on for the raw date and patient code.
        if (role != Qt::DisplayRole || !index.isValid())
            return TTableModel::data(index, role);
        if (index.column() == ColDate) {
            const QDate date = TTableModel::data(index, Qt::EditRole).toDate();
            // The time comes from the hidden fifth column of the same row, so ColTime has to stay
            // among the model's fields even though the grid does not show it.
            const int time =
                TTableModel::data(index.siblingAtColumn(ColTime), Qt::DisplayRole).toInt();
            return VisitDateTimeText(date, time);
        }
        if (index.column() == ColName)
            return Name(TTableModel::data(index, Qt::EditRole).toString().trimmed());
        return TTableModel::data(index, role);
    }

    // Looks a patient up once per code and remembers the result for as long as the model lives,
    // because the grid asks for the same cells again and again while painting. The lookup moves
    // the patient cursor. A name changed meanwhile shows only in a newly opened list.
    QString Name(const QString &code) const
    {
        auto cached = m_cache.constFind(code);
        if (cached != m_cache.constEnd())
            return *cached;
        QString name = QLatin1String(NoPatientName);
        // An empty code, an unknown code and a failed lookup all end with the placeholder name,
        // and that result is cached too. The exception is stopped here because it would otherwise
        // pass through Qt's painting code.
        try {
            if (!code.isEmpty() && m_patients->FindKey({code}))
                name = Text(*m_patients, "FULLNAME");
        } catch (const EDatabaseError &) {
        }
        m_cache.insert(code, name);
        return name;
    }

private:
    TTable *m_patients; // not owned
    mutable QHash<QString, QString> m_cache;
};

} // namespace

// Builds the widgets and the layout but touches no table. The mode is not known yet, so the first
// two buttons stay without a caption until FormSetup gives them one.
TUnbilledVisitsForm::TUnbilledVisitsForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("UnbilledVisitsForm"));
    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    LabelComplaint = Named<QLabel>(this, "LabelComplaint");
    LabelComplaint->setText(TranslateText(QStringLiteral("Chief Complaint/Diagnosis")));
    MemoComplaint = Named<QPlainTextEdit>(this, "MemoComplaint");
    MemoComplaint->setReadOnly(true);
    LabelPlan = Named<QLabel>(this, "LabelPlan");
    LabelPlan->setText(TranslateText(QStringLiteral("Problem Resolution / Plan")));
    MemoPlan = Named<QPlainTextEdit>(this, "MemoPlan");
    MemoPlan->setReadOnly(true);
    BitBtnFirst = NamedButton(this, "BitBtnFirst", QString());
    BitBtnSecond = NamedButton(this, "BitBtnSecond", QString());
    BitBtnDetail = NamedButton(this, "BitBtnDetail", TranslateText(QStringLiteral("&Visit Detail...")));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", TranslateText(QStringLiteral("&Search...")));
    BitBtnViewAll = NamedButton(this, "BitBtnViewAll", TranslateText(QStringLiteral("View &All")));
    BitBtnClose = NamedButton(this, "BitBtnClose", TranslateText(QStringLiteral("&Close")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));
    ConnectHelpButton(BitBtnHelp);

    auto *side = new QVBoxLayout;
    side->addWidget(LabelComplaint);
    side->addWidget(MemoComplaint, 1);
    side->addWidget(LabelPlan);
    side->addWidget(MemoPlan, 1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(DBGrid1, GridShare);
    middle->addLayout(side, TextShare);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnFirst, BitBtnSecond, BitBtnDetail, BitBtnSearch,
                                BitBtnViewAll})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(BitBtnClose);
    buttons->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(860, 480);

    connect(BitBtnFirst, &QPushButton::clicked, this, &TUnbilledVisitsForm::BitBtnFirstClick);
    connect(BitBtnSecond, &QPushButton::clicked, this, &TUnbilledVisitsForm::BitBtnSecondClick);
    connect(BitBtnDetail, &QPushButton::clicked, this, &TUnbilledVisitsForm::BitBtnDetailClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TUnbilledVisitsForm::BitBtnSearchClick);
    connect(BitBtnViewAll, &QPushButton::clicked, this, &TUnbilledVisitsForm::BitBtnViewAllClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
}

TUnbilledVisitsForm::~TUnbilledVisitsForm()
{
    // The cursors are members and are destroyed before the child widgets, so the grid must let go
    // of the model that reads them while they still exist.
    DBGrid1->setModel(nullptr);
}

void TUnbilledVisitsForm::FormCreate()
{
    // No index is chosen for the visits here, since ApplyRange sets the one that fits the mode.
    // The patient and diagnosis cursors are opened on CODE, which the FindKey lookups by code
    // depend on.
    m_visits = OpenClaimCursor(*FileForm->Visit, QString());
    m_patients = OpenClaimCursor(*FileForm->Patient, QStringLiteral("CODE"));
    m_diagnoses = OpenClaimCursor(*FileForm->Diagnosis, QStringLiteral("CODE"));
    m_immunizations = OpenClaimCursor(*FileForm->Immunization, QString());
    m_archive = OpenClaimCursor(*FileForm->Archive, QStringLiteral("VISIT"));
}

int TUnbilledVisitsForm::HelpContext() const
{
    return Mode == UnbilledMode ? 183 : 153;
}

void TUnbilledVisitsForm::FormSetup()
{
    const bool unbilled = Mode == UnbilledMode;
    setWindowTitle(TranslateText(unbilled ? QStringLiteral("Unbilled Visits")
                                          : QStringLiteral("Visit Approval List")));
    BitBtnFirst->setText(TranslateText(unbilled ? QStringLiteral("&Bill Now...")
                                                : QStringLiteral("&Approve Visit")));
    BitBtnSecond->setText(TranslateText(unbilled ? QStringLiteral("&No Bill")
                                                 : QStringLiteral("&Print Visit...")));
    // The object names change with the mode as well, so a lookup by name after this point has to
    // use the mode's name and no longer finds BitBtnFirst or BitBtnSecond.
    BitBtnFirst->setObjectName(unbilled ? QStringLiteral("BitBtnBillNow")
                                        : QStringLiteral("BitBtnApprove"));
    BitBtnSecond->setObjectName(unbilled ? QStringLiteral("BitBtnNoBill")
                                         : QStringLiteral("BitBtnPrint"));
    m_search = {};
    // The range is set before the model exists, so the grid starts out with the mode's rows
    // instead of the whole table.
    ApplyRange();
    m_model = new TVisitListModel(m_visits.get(), m_patients.get(), this);
    const char *titles[] = {"Date", "Name", "Provider", "Visit Type"};
    for (int column = 0; column < 4; ++column)
        m_model->SetColumnTitle(column, TranslateText(QLatin1String(titles[column])));
    DBGrid1->setModel(m_model);
    DBGrid1->setColumnHidden(ColTime, true);
    // The selection model belongs to the model just set, so this connection has to follow
    // setModel; a connection made earlier would watch a selection model that the grid no longer
    // uses.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_link.MoveCursorToGrid(DBGrid1, m_model); });
    // The opposite direction: when code moves the cursor, as BillNow and ApproveVisit do, the
    // grid's selection and the texts follow it.
    connect(m_visits.get(), &TTable::RecordChanged, this, [this] {
        m_link.SelectCurrentRow(DBGrid1, m_model);
        ShowVisitText();
    });
    // A reset drops the grid's selection and may bring rows with wider texts, so both the
    // selection and the widths are worked out anew.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_link.SelectCurrentRow(DBGrid1, m_model);
        SizeColumns();
    });
    // The connections above report later changes only, so the first selection, texts and widths
    // are set by hand.
    m_link.SelectCurrentRow(DBGrid1, m_model);
    ShowVisitText();
    SizeColumns();
    // The frame took its size before the list had its columns.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->resize(frame->size().expandedTo(frame->sizeHint()));
    ShowMDIChild(this);
    DBGrid1->setFocus();
}

void TUnbilledVisitsForm::SizeColumns()
{
    if (!m_model)
        return;
    const QFontMetrics metrics(DBGrid1->font());
    // The cell's text starts two pixels in; as much again stands free after it.
    const int margins = 2 * DBGrid1->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    QHeaderView *header = DBGrid1->horizontalHeader();
    const QAbstractItemView *view = DBGrid1; // where the texts' widths are asked for
    m_columnsWidth = 0;
    // A column gets the widest of its header, the content the grid measures, and the given sample
    // text, so the date and name columns do not depend on which rows happen to be loaded. The sum
    // of the widths is kept for sizeHint.
    const auto size = [&](int column, const QString &widest) {
        const int text = widest.isEmpty() ? 0 : metrics.horizontalAdvance(widest) + margins;
        const int width =
            std::max({header->sectionSizeHint(column), view->sizeHintForColumn(column), text});
        DBGrid1->setColumnWidth(column, width);
        m_columnsWidth += width;
    };
    // The widest date and time a visit can have, and the name of a patient gone.
    size(ColDate, VisitDateTimeText(QDate(2000, 12, 28), 1059));
    size(ColName, QLatin1String(NoPatientName));
    size(ColProvider, QString());
    size(ColType, QString());
}

QSize TUnbilledVisitsForm::sizeHint() const
{
    QSize hint = TMdiChildForm::sizeHint();
    // The last column stretches over what the grid has over: its width says nothing.
    const int grid = m_columnsWidth + 2 * DBGrid1->frameWidth()
                     + DBGrid1->verticalScrollBar()->sizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    // Scales the grid's need up to the whole window: the grid has 3 of 5 shares, so a grid of 540
    // pixels asks for 540 * 5 / 3 = 900, plus margins and spacing. Multiplying first keeps the
    // integer division from dropping the fraction early.
    const int wanted = grid * (GridShare + TextShare) / GridShare + margins.left() + margins.right()
                       + layout()->spacing();
    // Caps the wish at what the main window can show: with a client area 1000 pixels wide the room
    // is 1000 - 16 = 984. The layout's own hint still wins when it is larger.
    const int room = CurrentPlacementMetrics().MainClient.width() - 2 * WindowFrameWidth;
    hint.setWidth(std::max(hint.width(), std::min(wanted, room)));
    hint.setHeight(std::max(hint.height(), 480));
    return hint;
}

// Selects the mode's index and range and ends on the first row. A filter set by ApplySearch is
// left as it is, so callers who want the full list must turn it off themselves.
void TUnbilledVisitsForm::ApplyRange()
{
    TTable &visits = *m_visits;
    if (Mode == UnbilledMode) {
        visits.SetIndexName(QStringLiteral("STATUS"));
        // The lower key names only the status and the upper one adds LastDay, so the range takes
        // in the rows with status "L" whatever their date up to then.
        visits.SetRange({QStringLiteral("L")}, {QStringLiteral("L"), LastDay});
    } else {
        // The approval list is narrowed to the signed-on employee: the code is part of both keys,
        // between the status "N" and the date.
        const QString employee = CurrentEmployee.trimmed();
        visits.SetIndexName(QStringLiteral("APPROVAL"));
        visits.SetRange({QStringLiteral("N"), employee},
                        {QStringLiteral("N"), employee, LastDay});
    }
    visits.First();
}

void TUnbilledVisitsForm::ApplySearch()
{
    const std::optional<TTable::TLinkFilter> link = m_search.VisitLink();
    // The list reads the new order once, not after each of the steps below.
    if (m_model)
        m_model->SetEnabled(false);
    // Runs on an exception too, so a failed search, which SetSearchText reports, does not leave
    // the list switched off.
    const auto enable = qScopeGuard([this] {
        if (m_model)
            m_model->SetEnabled(true);
    });
    // The first rows are read once: changing the link of a filtered table reads them, as
    // does turning the filter on or off.
    if (!link) {
        // Turning the filter off already reads the first rows, so First is needed only when no
        // filter was on. The link is cleared last, when the table is no longer filtered and the
        // change costs no second read.
        if (m_visits->Filtered())
            m_visits->SetFiltered(false);
        else
            m_visits->First();
        m_visits->ClearLinkFilter();
    } else {
        m_visits->SetLinkFilter(*m_patients, *link);
        m_visits->SetFiltered(true);
    }
}

void TUnbilledVisitsForm::ShowVisitText()
{
    TTable &visits = *m_visits;
    // Besides an empty list this covers a cursor that has run past the last row, as Next in
    // BillNow can do; the texts of the former visit must not stay on screen then.
    if (!visits.HasRecord() || visits.Eof()) {
        MemoComplaint->clear();
        MemoPlan->clear();
        return;
    }
    QList<TVisitDiagnosis> diagnoses;
    try {
        // Goes through DIAG1 to DIAG8 in order. Blank slots and codes missing from the diagnosis
        // table are left out, and a database error ends the search but keeps the diagnoses found
        // so far, so the complaint is shown in either case.
        for (int n = 1; n <= 8; ++n) {
            const QString code = visits.FieldByName(QStringLiteral("DIAG%1").arg(n)).AsString().trimmed();
            if (!code.isEmpty() && m_diagnoses->FindKey({code}))
                diagnoses.append({code, Text(*m_diagnoses, "DESC")});
        }
    } catch (const EDatabaseError &) {
    }
    MemoComplaint->setPlainText(
        VisitSummaryText(visits.FieldByName(QStringLiteral("COMPLAINT")).AsString(), diagnoses));
    MemoPlan->setPlainText(visits.FieldByName(QStringLiteral("PLAN")).AsString());
}

bool TUnbilledVisitsForm::HasVisit(const QString &emptyText)
{
    if (m_visits->HasRecord() && !m_visits->Eof())
        return true;
    TranslatedMessageDlg(emptyText, mtError, mbOK);
    return false;
}

// Puts the current visit into edit. On failure the engine's message has already been shown when
// this returns false, so callers just stop.
bool TUnbilledVisitsForm::EditVisit()
{
    try {
        m_visits->Edit();
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    return false;
}

void TUnbilledVisitsForm::Failed(const QString &message)
{
    // The check is needed because the visit may have been posted, and so have left edit, before
    // the step that failed. An empty message cancels without a dialog.
    if (billing::Editing(*m_visits))
        m_visits->Cancel();
    if (!message.isEmpty())
        TranslatedMessageDlg(message, mtError, mbOK);
}

void TUnbilledVisitsForm::BitBtnFirstClick()
{
    if (Mode == UnbilledMode)
        BillNow();
    else
        ApproveVisit();
}

void TUnbilledVisitsForm::BitBtnSecondClick()
{
    if (Mode == UnbilledMode)
        NoBill();
    else
        PrintVisit();
}

TBillingForm *TUnbilledVisitsForm::BillNow()
{
    if (!HasVisit())
        return nullptr;
    // The visit is held from here until its bill number is written: a second workstation
    // billing it meanwhile would bill it twice.
    if (!EditVisit())
        return nullptr;
    TTable &visits = *m_visits;
    bool posted = false;
    // BillVisitNow receives the held visit and a callback that writes the bill number into INVOICE
    // and posts, which also ends the edit begun above. A result of 0 means there is no bill, and
    // the edit is then cancelled.
    const qint64 bill = BillVisitNow(visits, *m_immunizations,
                                     visits.FieldByName(QStringLiteral("DATE_IN")).AsDate(),
                                     [&visits](qint64 number) {
                                         visits.FieldByName(QStringLiteral("INVOICE"))
                                             .SetAsInteger(number);
                                         visits.Post();
                                     },
                                     posted);
    if (bill == 0) {
        Failed(QString());
        return nullptr;
    }
    TBillingForm *window = OpenBillNowWindow(bill, &visits, posted);
    // The visit number has to be read before Next below moves the cursor to another visit.
    window->VisitNo = visits.FieldByName(QStringLiteral("VISIT")).AsInteger();
    // Lines typed next take the system date again, not the visit's.
    window->NextLineDate = QDate();
    // Taken from the window before the focus changes hands, for the recall check at the end.
    const QString patient = window->PatientCode.trimmed();
    m_visits->Next();
    ShowMDIChild(window);
    window->DBGrid1->setFocus();
    TAlertForm::CheckRecall(patient, QStringLiteral("L"));
    MemoComplaint->clear();
    return window;
}

void TUnbilledVisitsForm::NoBill()
{
    if (!HasVisit() || !EditVisit())
        return;
    try {
        m_visits->FieldByName(QStringLiteral("BILL_STAT")).SetAsString(QStringLiteral("N"));
        m_visits->Post();
    } catch (const EDatabaseError &error) {
        // Cancelling the edit here keeps a failed post from leaving the row held with the changed
        // status in its buffer.
        Failed(error.Message());
        return;
    }
    MemoComplaint->clear();
}

// Signs the visit into the archive and marks it approved. The visit is put into edit before the
// transaction starts, so when the row cannot be had, nothing is signed.
void TUnbilledVisitsForm::ApproveVisit()
{
    if (!HasVisit() || !EditVisit())
        return;
    TTable &visits = *m_visits;
    try {
        // The signature and the approval stand or fall together.
        TTransaction transaction(*visits.Database());
        // Reads the current row of visits, so the cursor must not move between EditVisit and the
        // Post below.
        SignEncounter(visits, *m_archive);
        visits.FieldByName(QStringLiteral("APPR_STAT")).SetAsString(QStringLiteral("Y"));
        visits.FieldByName(QStringLiteral("APPR_PROV")).SetAsString(CurrentEmployee.trimmed());
        // Uses the same clock as the signature, so the approval date does not depend on a
        // different source of time.
        visits.FieldByName(QStringLiteral("APPR_DATE")).SetAsDate(EMRNow().date());
        visits.Post();
        transaction.Commit();
    } catch (const EDatabaseError &error) {
        Failed(error.Message());
        // The archive row may have been written inside the transaction before the failure.
        // Rereading keeps the cursor from holding on to a row that was not committed.
        m_archive->Refresh();
        return;
    }
    visits.First();
}

void TUnbilledVisitsForm::PrintVisit()
{
    if (!HasVisit())
        return;
    OpenPrintVisitForm(m_visits->FieldByName(QStringLiteral("VISIT")).AsInteger(),
                       Text(*m_visits, "PATIENT"), QString());
}

void TUnbilledVisitsForm::BitBtnDetailClick()
{
    if (!HasVisit(QStringLiteral("No records on file to view.")))
        return;
    if (!HasClearance(58)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance."), mtError, mbOK);
        return;
    }
    TEMRForm *form = nullptr;
    try {
        CreateLocalisedForm(form);
        // A visit without a DATE_OUT gives an invalid date and skips the age check. Otherwise its
        // age is counted from midnight at the start of that day, because only the date is read
        // here.
        const QDate out = m_visits->FieldByName(QStringLiteral("DATE_OUT")).AsDate();
        if (out.isValid())
            LockAgedVisit(form, QDateTime(out, QTime(0, 0)));
        // The window is told which record to show by number, and this must be set before
        // FormSetup, as must any lock applied above.
        form->VisitRecNo = m_visits->RecNo();
        form->FormSetup();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TUnbilledVisitsForm::BitBtnSearchClick()
{
    if (!VisitSearchDialog)
        return;
    // Dismissing the dialog returns no value and leaves the current search as it was, which
    // differs from returning an empty text.
    if (const std::optional<QString> text = VisitSearchDialog(this))
        SetSearchText(*text);
}

// Applies a search without the dialog, so other code can set one directly. The text is taken over
// before the tables are touched and remains in m_search even if applying it fails.
void TUnbilledVisitsForm::SetSearchText(const QString &text)
{
    m_search.Take(text);
    try {
        ApplySearch();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TUnbilledVisitsForm::BitBtnViewAllClick()
{
    // "View All" shows every visit of the list again: the name search goes.
    const qint64 recno = m_visits->RecNo();
    m_search = {};
    try {
        m_model->SetEnabled(false);
        const auto enable = qScopeGuard([this] { m_model->SetEnabled(true); });
        // The filter goes off before its link is cleared, in the same order as in ApplySearch.
        // Both steps can move the cursor, which is why the record number was saved at the top.
        m_visits->SetFiltered(false);
        m_visits->ClearLinkFilter();
        // Sets the range again and returns to the visit that was selected, so the user keeps the
        // place in the longer list.
        Refresh(recno);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TUnbilledVisitsForm::Refresh(qint64 recno)
{
    ApplyRange();
    // Zero or a negative number means there is no record to return to, and the cursor stays on the
    // first row.
    if (recno > 0)
        m_visits->GotoRecord(recno);
}

void TUnbilledVisitsForm::closeEvent(QCloseEvent *event)
{
    HideMDIChild(this, event);
    // The grid must drop the model before the tables close, or it could still ask the model for
    // rows of a closed table. The pointers are tested because the window can be closed without its
    // tables having been opened.
    DBGrid1->setModel(nullptr);
    for (TTable *table : {m_visits.get(), m_immunizations.get(), m_archive.get()})
        if (table)
            table->Close();
    // The frame owns this window and deletes it along with itself. Deletion is deferred because
    // the window's own close event is still being handled.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}

TUnbilledVisitsForm *OpenUnbilledVisits(TUnbilledVisitsForm::TMode mode)
{
    TUnbilledVisitsForm *form = nullptr;
    try {
        CreateLocalisedForm(form);
        // The mode has to be set before FormSetup, which picks the captions, button names and
        // range by it.
        form->Mode = mode;
        form->FormSetup();
    } catch (const EDatabaseError &error) {
        // The pointer is still null when creating the window itself failed; otherwise the
        // half-prepared window is discarded before the message appears, and the caller gets null.
        if (form)
            DiscardWindow(form);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return nullptr;
    }
    return form;
}
