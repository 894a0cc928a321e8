/*
 * Shows the orders an employee administers and starts the run that prints or previews them. The
 * list window reads Labs through a read-only, filtered and sorted cursor; a table model exposes
 * its rows and a proxy model turns status and procedure codes into words. Selecting a row moves
 * the table cursor, so the actions on a single order work on the current row, while generating
 * takes the whole selection. Selected orders travel as record numbers to the second window, which
 * turns them into LAB numbers and passes them to TLabOrderRun. Both windows delete themselves on
 * closing.
 */
#include "clinical/laborderforms.h"

#include "clinical/formlabdetail.h"
#include "clinical/laborderrules.h"
#include "clinical/laborderrun.h"
#include "data/accessrights.h"
#include "data/engine/filterexpression.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/runnotice.h"
#include "reports/reportform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The grid's Status column in words and its Description column from the billing codes.
class TOrdersModel : public QIdentityProxyModel
{
public:
    // The source must supply its columns in the order the list window sets up: STATUS at 2,
    // ORDCODE at 4 and CPT at 5. The proxy addresses them by number, so a column moved there has
    // to be moved here too.
    TOrdersModel(TTableModel *source, TTable *code, QObject *parent)
        : QIdentityProxyModel(parent), m_code(code)
    {
        setSourceModel(source);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the displayed text is replaced. Alignment, colours and other roles still come from
        // the source model.
        if (role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        // Reads through the base class, so it gets the stored value. Calling this class's own data
        // for column 2 or 4 would return words instead of codes, and would recurse without end.
        const auto text = [&](int column) {
            return QIdentityProxyModel::data(this->index(index.row(), column), role)
                .toString()
                .trimmed();
        };
        if (index.column() == 2)
            return OrderStatusWord(text(2));
        if (index.column() == 4) {
            // The ordered code wins and CPT stands in when ORDCODE is blank. A row with a blank
            // ORDCODE and a CPT of X1 therefore shows the description of X1.
            const QString ordered = text(4);
            return Description(ordered.isEmpty() ? text(5) : ordered);
        }
        return QIdentityProxyModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The source's titles are set for its first four columns only, so the title of the fifth
        // is supplied here.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 4)
            return TranslateText(QStringLiteral("Description"));
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    // Billing codes may have changed since the last look.
    void ForgetDescriptions() { m_descriptions.clear(); }

private:
    // A view paints each cell many times and a screen repeats its procedures: each code
    // is looked up once while the list stands.
    QString Description(const QString &procedure) const
    {
        // An empty description is remembered as well. A code missing from the billing codes is
        // thus looked up once, not at each repaint, and stays blank until ForgetDescriptions runs.
        const auto known = m_descriptions.constFind(procedure);
        if (known != m_descriptions.constEnd())
            return *known;
        const QString description =
            TLabOrderRules::CodeField(*m_code, procedure, QStringLiteral("DESC")).left(20);
        m_descriptions.insert(procedure, description);
        return description;
    }

    // Points to the list window's m_code. A lookup moves that cursor and sets its index, and
    // LabDescription uses the same one, so nobody may rely on its position between calls.
    TTable *m_code; // not owned
    mutable QHash<QString, QString> m_descriptions;
};

} // namespace

QString OrderStatusWord(const QString &status)
{
    static const QList<std::pair<QString, QString>> words{
        {QStringLiteral("!"), QStringLiteral("Ready to Order")},
        {QStringLiteral("A"), QStringLiteral("Ordered")},
        {QStringLiteral("C"), QStringLiteral("Correction")},
        {QStringLiteral("F"), QStringLiteral("Final")},
        {QStringLiteral("I"), QStringLiteral("Incomplete")},
        {QStringLiteral("N"), QStringLiteral("Requested")},
        {QStringLiteral("P"), QStringLiteral("Preliminary")},
        {QStringLiteral("S"), QStringLiteral("Partial Result")},
        {QStringLiteral("X"), QStringLiteral("Canceled")}};
    // The match is exact and case-sensitive once blanks are trimmed: " F " gives Final, while "f"
    // gives an empty text and so an empty grid cell.
    for (const auto &[code, word] : words)
        if (status.trimmed() == code)
            return word;
    return QString();
}

TGenerateOrdersForm::TGenerateOrdersForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GenerateOrdersForm"));
    setWindowTitle(TranslateText(QStringLiteral("Generate Diagnostic Orders")));
    const auto radio = [this](const char *name, const char *caption) {
        auto *button = Named<QRadioButton>(this, name);
        button->setText(TranslateText(QString::fromLatin1(caption)));
        return button;
    };
    RadioReady = radio("RadioReady", "Print all &Ready to Order");
    RadioSelected = radio("RadioSelected", "Print &Selected Only");
    RadioOrders = radio("RadioOrders", "Print Orders Only");
    RadioManifests = radio("RadioManifests", "Print Manifests Only");
    RadioBoth = radio("RadioBoth", "Print Orders and Manifests");
    // One group chooses which orders to send, the other what to print. All five buttons sit in the
    // same box, so without the groups checking one would uncheck the other four, and the two
    // choices could not be made independently.
    auto *send = new QButtonGroup(this);
    send->addButton(RadioReady);
    send->addButton(RadioSelected);
    auto *print = new QButtonGroup(this);
    for (QRadioButton *button : {RadioOrders, RadioManifests, RadioBoth})
        print->addButton(button);
    RadioReady->setChecked(true);
    RadioOrders->setChecked(true);
    BitBtnPrint = NamedButton(this, "BitBtnPrint", TranslateText(QStringLiteral("&Print")));
    BitBtnPrint->setDefault(true);
    BitBtnPreview = NamedButton(this, "BitBtnPreview", TranslateText(QStringLiteral("Previe&w")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));

    auto *options = new QGroupBox(TranslateText(QStringLiteral("&Options")), this);
    auto *column = new QVBoxLayout(options);
    for (QRadioButton *button : {RadioReady, RadioSelected, RadioOrders, RadioManifests, RadioBoth})
        column->addWidget(button);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {BitBtnPrint, BitBtnPreview, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addLayout(buttons);

    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { GenerateOrders(false); });
    // Preview closes the window after the run, even when the run returned false. Print leaves it
    // open, so another choice can be printed.
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] {
        GenerateOrders(true);
        close();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QWidget::close);
    ConnectHelpButton(BitBtnHelp);
    // Closing frees the window, so a pointer to it, such as the one GenerateClick returns, must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Takes a record number of Labs, not a LAB number; SelectedLabs translates it later.
void TGenerateOrdersForm::AddSelectedOrder(qint64 recordNumber)
{
    m_selected << recordNumber;
}

// Call this after the last AddSelectedOrder, because it looks at what has been handed over. With
// nothing handed over, "Selected" is disabled and "Ready" is checked; with one order or more,
// "Selected" becomes the starting choice.
void TGenerateOrdersForm::FormSetup()
{
    RadioSelected->setEnabled(!m_selected.isEmpty());
    (m_selected.isEmpty() ? RadioReady : RadioSelected)->setChecked(true);
}

QList<qint64> TGenerateOrdersForm::SelectedLabs() const
{
    // A cursor of its own leaves the list window's position and filter alone.
    TTable labs;
    CloneTableSettings(labs, *FileForm->Labs);
    labs.Open();
    QList<qint64> numbers;
    // A record that can't be reached any more is passed over without a message, so the result can
    // be shorter than the selection.
    for (qint64 record : m_selected)
        if (labs.GotoRecord(record))
            numbers << labs.FieldByName(QStringLiteral("LAB")).AsInteger();
    return numbers;
}

QString TGenerateOrdersForm::SelectedLabList() const
{
    QStringList numbers;
    for (qint64 lab : SelectedLabs())
        numbers << QString::number(lab);
    return numbers.join(QStringLiteral(", "));
}

int TGenerateOrdersForm::RunFlags() const
{
    if (RadioManifests->isChecked())
        return TLabOrderRun::PrintManifests;
    if (RadioBoth->isChecked())
        return TLabOrderRun::PrintOrders | TLabOrderRun::PrintManifests;
    // Also the answer when neither of the other two is checked, so a run has at least one kind of
    // output. "Both" joins the two flags bit by bit.
    return TLabOrderRun::PrintOrders;
}

bool TGenerateOrdersForm::GenerateOrders(bool preview)
{
    TLabOrderRun run;
    // ChooseOrders answers with a message when there is nothing to send, and with an empty text
    // when the run may go on. The list of LAB numbers is filled only for "Selected"; "Ready"
    // passes an empty one.
    const QString nothing = run.ChooseOrders(
        CurrentEmployee, RadioSelected->isChecked() ? SelectedLabs() : QList<qint64>());
    if (!nothing.isEmpty()) {
        TranslatedMessageDlg(nothing, mtInformation, mbOK);
        return false;
    }
    const bool printed = run.PrintConnections(RunFlags(), preview);
    // The notices are shown whatever PrintConnections answered, so the user also sees those of a
    // run that stopped.
    ShowRunNotices(run.Notices);
    return printed;
}

TOrdersForm::TOrdersForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OrdersForm"));
    setWindowTitle(TranslateText(QStringLiteral("Manage Orders")));
    DBGrid1 = Named<QTableView>(this, "DBGrid1");
    // Whole rows must be selected: selectedRows, on which SelectedRecords relies, leaves out a row
    // with only some of its cells selected.
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(false);
    EditPatient = Named<QLineEdit>(this, "EditPatient");
    EditPatient->setMaxLength(10);
    EditFacility = Named<QLineEdit>(this, "EditFacility");
    EditFacility->setMaxLength(10);
    CheckBoxShowFinal = Named<QCheckBox>(this, "CheckBoxShowFinal");
    CheckBoxShowFinal->setText(TranslateText(QStringLiteral("&Show Final")));
    ComboSortBy = Named<QComboBox>(this, "ComboSortBy");
    // The position of each caption is its key in SortTag. Adding, removing or moving one means
    // changing the tags there in the same way.
    for (const char *caption : {"Facility", "Provider", "Date Created", "Date Ordered",
                                "Ordered By", "Patient", "Procedure"})
        ComboSortBy->addItem(TranslateText(QString::fromLatin1(caption)));
    EditFind = Named<QLineEdit>(this, "EditFind");
    EditFind->setMaxLength(10);
    BitBtnNew = NamedButton(this, "BitBtnNew", TranslateText(QStringLiteral("&New Order")));
    BitBtnAdmin = NamedButton(this, "BitBtnAdmin", TranslateText(QStringLiteral("&Administration")));
    BitBtnGenerate = NamedButton(this, "BitBtnGenerate", TranslateText(QStringLiteral("&Generate")));
    BitBtnClose = NamedButton(this, "BitBtnClose", TranslateText(QStringLiteral("&Close")));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", TranslateText(QStringLiteral("&Help")));

    auto *filters = new QGroupBox(TranslateText(QStringLiteral("Filtering")), this);
    auto *filterRows = new QFormLayout(filters);
    filterRows->addRow(TranslateText(QStringLiteral("&Patient")), EditPatient);
    filterRows->addRow(TranslateText(QStringLiteral("&Facility")), EditFacility);
    filterRows->addRow(QString(), CheckBoxShowFinal);
    auto *search = new QGroupBox(TranslateText(QStringLiteral("Searching && Sorting")), this);
    auto *searchRows = new QFormLayout(search);
    searchRows->addRow(TranslateText(QStringLiteral("Sort By:")), ComboSortBy);
    searchRows->addRow(TranslateText(QStringLiteral("Find:")), EditFind);
    auto *top = new QHBoxLayout;
    top->addWidget(filters);
    top->addWidget(search);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {BitBtnNew, BitBtnAdmin, BitBtnGenerate, BitBtnClose, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);

    CloneTableSettings(TableLabs, *FileForm->Labs);
    // This window only looks at orders. Changes are made in the lab detail window, which calls
    // back to Refresh when it closes.
    TableLabs.SetReadOnly(true);
    CloneTableSettings(m_code, *FileForm->Code);
    m_code.Open();
    // Order and filter before the table opens: it then reads its first rows once, in
    // the order shown, where a filtered read in record order walks the whole table.
    TableLabs.SetIndexName(SortTag(0));
    ApplyFilter();
    TableLabs.Open();
    Model = new TTableModel(&TableLabs,
                            {QStringLiteral("FACILITY"), QStringLiteral("DATE"),
                             QStringLiteral("STATUS"), QStringLiteral("PATIENT"),
                             QStringLiteral("ORDCODE"), QStringLiteral("CPT")},
                            this);
    const char *titles[] = {"Facility", "Date", "Status", "Patient"};
    for (int column = 0; column < 4; ++column)
        Model->SetColumnTitle(column, TranslateText(QString::fromLatin1(titles[column])));
    DBGrid1->setModel(new TOrdersModel(Model, &m_code, this));
    // CPT stays in the model, hidden, because the Description column needs it for rows without an
    // ORDCODE.
    DBGrid1->setColumnHidden(5, true);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    // This has to follow setModel, which gives the grid a new selection model. It keeps TableLabs
    // on the row the user is on, and AdministrationClick and LabDescription read that row.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { Model->MoveCursorTo(current.row()); });

    // The signals are connected last. Adding the first caption to the empty combo box already
    // changes its current index, which would have run SortChanged before the table was set up.
    connect(CheckBoxShowFinal, &QCheckBox::clicked, this, &TOrdersForm::Refresh);
    // The two text filters apply when the user presses Enter or leaves the field, not at each
    // keystroke. Find, in contrast, follows the typing.
    connect(EditPatient, &QLineEdit::editingFinished, this, &TOrdersForm::Refresh);
    connect(EditFacility, &QLineEdit::editingFinished, this, &TOrdersForm::Refresh);
    connect(ComboSortBy, &QComboBox::currentIndexChanged, this, &TOrdersForm::SortChanged);
    connect(EditFind, &QLineEdit::textChanged, this, &TOrdersForm::FindChanged);
    connect(BitBtnNew, &QPushButton::clicked, this, &TOrdersForm::NewOrderClick);
    connect(BitBtnAdmin, &QPushButton::clicked, this, &TOrdersForm::AdministrationClick);
    connect(BitBtnGenerate, &QPushButton::clicked, this, &TOrdersForm::GenerateClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
    setAttribute(Qt::WA_DeleteOnClose);
}

TOrdersForm::~TOrdersForm() = default;

TOrdersForm *TOrdersForm::Open()
{
    TOrdersForm *form = nullptr;
    CreateLocalisedForm(form);
    ShowMDIChild(form);
    return form;
}

void TOrdersForm::ApplyFilter()
{
    // This term is always present, so the other filters can only narrow the employee's own orders.
    // With "ab1" typed as patient and Show Final off, the filter joins three terms: ADMIN, STATUS
    // <> 'F' and PATIENT equal to AB1.
    QStringList terms{QStringLiteral("(ADMIN = %1)").arg(FilterLiteral(CurrentEmployee))};
    if (!CheckBoxShowFinal->isChecked())
        terms << QStringLiteral("(STATUS <> 'F')");
    const QString patient = EditPatient->text().trimmed().toUpper();
    if (!patient.isEmpty())
        terms << QStringLiteral("(PATIENT = %1)").arg(FilterLiteral(patient));
    const QString facility = EditFacility->text().trimmed().toUpper();
    if (!facility.isEmpty())
        terms << QStringLiteral("(FACILITY = %1)").arg(FilterLiteral(facility));
    TableLabs.SetFiltered(false);
    TableLabs.SetFilter(terms.join(QStringLiteral(" AND ")));
    TableLabs.SetFiltered(true);
}

void TOrdersForm::Refresh()
{
    ApplyFilter();
    TableLabs.First();
    // The descriptions are dropped before the reload, so the rows that are then painted look them
    // up afresh.
    if (auto *orders = dynamic_cast<TOrdersModel *>(DBGrid1->model()))
        orders->ForgetDescriptions();
    if (Model)
        Model->Reload();
}

QString TOrdersForm::SortTag(int index)
{
    // Paired by meaning; "Ordered By" and "Provider" both name the ordering employee.
    static const char *tags[] = {"FACILITY", "ORDERBY", "DATE", "ORD_DATE", "ORDERBY",
                                 "PATIENT", "PROCEDURE"};
    // An index outside 0 to 6, such as the -1 of a combo box without a current entry, gives an
    // empty tag.
    return index >= 0 && index < 7 ? QString::fromLatin1(tags[index]) : QString();
}

void TOrdersForm::SortChanged(int index)
{
    TableLabs.SetIndexName(SortTag(index));
    TableLabs.First();
}

void TOrdersForm::FindChanged(const QString &text)
{
    // Record order has no key to search by, so Find does nothing there.
    if (text.isEmpty() || TableLabs.IndexName().isEmpty())
        return;
    // The search runs on the key of the current sort order. Sorted by Patient, typing "sm" looks
    // for the patient code nearest to SM; sorted by Facility, the same text looks for a facility.
    TableLabs.FindNearest({text.trimmed().toUpper()});
    if (Model) {
        const int row = Model->CurrentRow();
        if (row >= 0)
            DBGrid1->selectRow(row);
    }
}

// Follows the grid's rule, ORDCODE before CPT and at most 20 characters, but reads the current
// table row and bypasses the grid's remembered descriptions.
QString TOrdersForm::LabDescription()
{
    const QString ordered = TableLabs.FieldByName(QStringLiteral("ORDCODE")).AsString().trimmed();
    const QString code = ordered.isEmpty()
                             ? TableLabs.FieldByName(QStringLiteral("CPT")).AsString().trimmed()
                             : ordered;
    return TLabOrderRules::CodeField(m_code, code, QStringLiteral("DESC")).left(20);
}

// Record numbers stay valid under another sort order or cursor, which row numbers would not. The
// list is empty when no row is selected.
QList<qint64> TOrdersForm::SelectedRecords() const
{
    QList<qint64> records;
    for (const QModelIndex &index : DBGrid1->selectionModel()->selectedRows())
        records << Model->RecnoOfRow(index.row());
    return records;
}

void TOrdersForm::NewOrderClick()
{
    if (!HasClearance(78)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance to modify."), mtError, mbOK);
        return;
    }
    TFormLabDetail *detail = TFormLabDetail::Create();
    detail->NewLab(QString(), CurrentEmployee, 0,
                   TranslateText(QStringLiteral("New Diagnostic Order")), QString());
    detail->NewOrder = true;
    // The user may close this window, and so delete it, while the detail window is still open. The
    // guarded pointer is then null and the refresh is skipped.
    QPointer<TOrdersForm> self(this);
    detail->OnClosed = [self] {
        if (self)
            self->Refresh();
    };
}

void TOrdersForm::AdministrationClick()
{
    if (TableLabs.IsEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No records on file to edit."), mtError, mbOK);
        return;
    }
    if (!HasClearance(78)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance to modify."), mtError, mbOK);
        return;
    }
    // Opens the current row only, even when several rows are selected.
    TFormLabDetail *detail = TFormLabDetail::OpenAdministration(TableLabs.RecNo());
    QPointer<TOrdersForm> self(this);
    detail->OnClosed = [self] {
        if (self)
            self->Refresh();
    };
}

TGenerateOrdersForm *TOrdersForm::GenerateClick()
{
    TGenerateOrdersForm *form = nullptr;
    CreateLocalisedForm(form);
    hide();
    // The hand-over comes before FormSetup, which picks the starting choice from it. Without a
    // selection the new window starts on "Ready".
    for (qint64 record : SelectedRecords())
        form->AddSelectedOrder(record);
    form->FormSetup();
    ShowMDIChild(form);
    return form;
}
