/*
 * Lets the user search, sort and pick a patient in a modal window, and start adding, editing or
 * deleting one. ShowPatientList stores the search text and option flags, ShowModal runs the
 * window, and ResultCode tells the caller how it ended. Table1 is the list's own cursor; DSPatient
 * reads it, and m_grid adds calculated names and the first-name filter for the grid. FormShow
 * opens the table and chooses the order, SelectKind and Search move or narrow it, and FormClose
 * undoes this, passes the current record to the shared patient table and clears the flags.
 */
#include "patients/patientlist.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/gridpainter.h"
#include "framework/helpfile.h"
#include "framework/listclose.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/standinform.h"
#include "patients/alertform.h"
#include "patients/patientform.h"
#include "patients/patientrules.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

TPatientList *PatientList = nullptr;

namespace {

constexpr int PatientsFeature = 6;
const QString SortSetting = QStringLiteral("LIST7");
// Hides rows deleted on a handheld and the default-settings patient "0".
const QString PatientListFilter =
    QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')");
const QString PhoneMask = QStringLiteral("!\\(###\\)###-####;1; ");
// Length of a fully typed number with its punctuation: (555)123-4567 has 10 digits, two brackets
// and a dash.
constexpr int CompletePhoneLength = 13;

// One search order: the text in the combo box, the shorter text for the Find label, and the index
// tag of the table.
struct TKindInfo
{
    const char *Item;
    const char *Label;
    const char *Tag;
};

// The position in this table is the combo box index, the value compared with the Kind constants
// and the number stored as the employee's remembered order. Moving a row means changing the
// constants with it, and it gives stored settings another meaning.
const TKindInfo Kinds[] = {
    {"Patient Code", "Patient Code", "CODE"},
    {"Name", "Name", "NAME"},
    {"Social Security", "SS#", "SS"},
    {"Zip Code", "Zip Code", "ZIP"},
    {"Birth Date", "Birth Date", "BIRTHDATE"},
    {"Home Phone", "Home Phone", "PHONE"},
    {"Address", "Address", "ADDRESS"},
};
constexpr int KindCount = int(std::size(Kinds));

// The stored fields the grid reads, in the order of TPatientGridModel's source columns.
const QStringList SourceFields = {
    QStringLiteral("CODE"),     QStringLiteral("LASTNAME"),   QStringLiteral("FIRSTNAME"),
    QStringLiteral("MIDDLE"),   QStringLiteral("BIRTHDATE"),  QStringLiteral("CLIENTTYPE"),
    QStringLiteral("CLIENT"),   QStringLiteral("PHONE_HOME"), QStringLiteral("ADDRESS1"),
    QStringLiteral("CITY"),     QStringLiteral("STATE"),      QStringLiteral("ZIP"),
    QStringLiteral("SS"),
};

// The comma and the blanks stay even when a part is empty: Smith and Ann without a middle name
// give "Smith, Ann " with a blank at the end.
QString PersonName(const QString &last, const QString &first, const QString &middle)
{
    return last.trimmed() + QStringLiteral(", ") + first.trimmed() + u' ' + middle.trimmed();
}

} // namespace

// What the grid shows of the list's rows: the stored fields, the calculated patient and
// guarantor names, and, during a name search with a first name, only the rows whose names
// match (the table's own record filter cannot reach a grid model).
class TPatientGridModel : public QAbstractTableModel
{
public:
    // Must keep the order of SourceFields, as the values are used as column numbers of the source
    // model.
    enum TSource { sCode, sLast, sFirst, sMiddle, sBirth, sClientType, sClient, sPhone,
                   sAddress, sCity, sState, sZip, sSS };
    // The grid's own columns, which differ from the source's: the birth date is source column 4
    // but grid column 2. The titles in headerData and the widths in SizeColumns follow this order.
    enum TColumn { cCode, cPatientName, cBirthDate, cClientName, cPhone, cAddress, cCity,
                   cState, cZip, cSS, ColumnCount };

    using TAccept = std::function<bool(const QString &last, const QString &first)>;

    // The source is kept as a bare pointer and must live as long as this model. Resets, inserted
    // or removed rows and a new layout all lead to a full rebuild, because each of them can shift
    // the row numbers stored in m_rows.
    TPatientGridModel(TTableModel *source, TAccept accept, QObject *parent)
        : QAbstractTableModel(parent), m_source(source), m_accept(std::move(accept))
    {
        connect(source, &QAbstractItemModel::modelReset, this, [this] { Rebuild(); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { Rebuild(); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { Rebuild(); });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { Rebuild(); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    // While filtering, a changed name can begin or cease to match, so the rows are
                    // chosen again. Without a filter the row numbers agree, and the change is
                    // passed on for the whole row, because source and grid columns do not line up
                    // and two grid columns are calculated.
                    if (m_filtering) {
                        Rebuild();
                        return;
                    }
                    m_clientNames.clear();
                    emit dataChanged(index(topLeft.row(), 0),
                                     index(bottomRight.row(), ColumnCount - 1));
                });
    }

    // Sets the flag alone. The row lists still describe the former state until Rebuild runs, so a
    // change here has to be followed by one, called directly or caused by a reset of the source.
    void SetFiltering(bool on) { m_filtering = on; }

    // With a filter, the source rows that match are listed in source order together with the way
    // back. If rows 1 and 3 of four match, m_rows is {1, 3} and m_rowOf maps 1 to 0 and 3 to 1.
    // The reset calls around it make the views drop indexes that point at the old rows. Guarantor
    // names are forgotten too, so they are read afresh.
    void Rebuild()
    {
        beginResetModel();
        m_rows.clear();
        m_rowOf.clear();
        m_clientNames.clear();
        if (m_filtering) {
            const int count = m_source->rowCount();
            for (int row = 0; row < count; ++row) {
                if (m_accept(Source(row, sLast).toString(), Source(row, sFirst).toString())) {
                    m_rowOf.insert(row, int(m_rows.size()));
                    m_rows << row;
                }
            }
        }
        endResetModel();
    }

    // Gives -1 for a row outside the filtered list; without a filter the number passes through
    // unchecked.
    int SourceRow(int row) const
    {
        if (!m_filtering)
            return row;
        return row >= 0 && row < m_rows.size() ? m_rows[row] : -1;
    }
    // Gives -1 when the filter hides the source row, which SyncGridToTable answers by clearing the
    // selection.
    int RowOfSource(int sourceRow) const
    {
        return m_filtering ? m_rowOf.value(sourceRow, -1) : sourceRow;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        return m_filtering ? int(m_rows.size()) : m_source->rowCount();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        // Grid rows are turned into source rows first; the column cases below count in source
        // rows.
        const int row = SourceRow(index.row());
        if (row < 0)
            return {};
        switch (index.column()) {
        case cCode: return Source(row, sCode, role);
        case cPatientName:
            return PersonName(Source(row, sLast).toString(), Source(row, sFirst).toString(),
                              Source(row, sMiddle).toString());
        case cBirthDate: return Source(row, sBirth, role);
        case cClientName: return ClientName(row);
        case cPhone: return Source(row, sPhone, role);
        case cAddress: return Source(row, sAddress, role);
        case cCity: return Source(row, sCity, role);
        case cState: return Source(row, sState, role);
        case cZip: return Source(row, sZip, role);
        case cSS: return Source(row, sSS, role);
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override
    {
        static const char *const titles[ColumnCount] = {
            "Patient Code", "Patient Name", "Birth Date", "Guarantor", "Home Phone",
            "Address", "City", "State", "Zip", "Social Security"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
            && section < ColumnCount)
            return TranslateText(QLatin1String(titles[section]));
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // The responsible party's name: a guarantor contact for "G", another patient for "P",
    // "(Self)" for "S"; nothing when the party is not found.
    QString ClientNameOf(const QString &clientType, const QString &client) const
    {
        // Upper case and trimming let a stored "g" count as G.
        const QString type = clientType.trimmed().toUpper();
        if (type == u"S")
            return TranslateText(QStringLiteral("(Self)"));
        if ((type != u"G" && type != u"P") || client.trimmed().isEmpty())
            return {};
        TFileForm &data = PracticeData();
        // One cursor for contacts and one for patients, each created when first needed and used
        // again for later rows. It takes over the filter of the practice table, so a party hidden
        // there is not found here either.
        std::unique_ptr<TTable> &lookup = type == u"G" ? m_contact : m_patient;
        if (!lookup) {
            TTable &source = type == u"G" ? *data.Contact : *data.Patient;
            lookup = std::make_unique<TTable>();
            CloneTableSettings(*lookup, source);
            lookup->SetFilter(source.Filter());
            lookup->SetFiltered(source.Filtered());
            lookup->SetIndexName(QStringLiteral("CODE"));
        }
        if (!lookup->Active())
            lookup->Open();
        if (!lookup->FindKey({client.trimmed()}))
            return {};
        return PersonName(lookup->FieldByName(QStringLiteral("LASTNAME")).AsString(),
                          lookup->FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
                          lookup->FieldByName(QStringLiteral("MIDDLE")).AsString());
    }

    // Frees the lookups' hold on their tables while the list is closed.
    void CloseLookups()
    {
        m_patient.reset();
        m_contact.reset();
        m_clientNames.clear();
    }

private:
    QVariant Source(int row, int column, int role = Qt::EditRole) const
    {
        return m_source->data(m_source->index(row, column), role);
    }

    // The grid asks for this text at each repaint, so the result is kept per type and code. A
    // party that could not be read is kept as an empty name and is tried again after the next
    // rebuild or data change.
    QString ClientName(int row) const
    {
        const QString type = Source(row, sClientType).toString();
        const QString client = Source(row, sClient).toString();
        // The separator keeps the two parts apart: without it, type P with code G1 and type PG
        // with code 1 would share the key PG1.
        const QString key = type + u'\x1f' + client;
        const auto cached = m_clientNames.constFind(key);
        if (cached != m_clientNames.constEnd())
            return *cached;
        QString name;
        try {
            name = ClientNameOf(type, client);
        } catch (const EDatabaseError &) {
            // A party that cannot be read shows as not found; the list itself stays usable.
        }
        m_clientNames.insert(key, name);
        return name;
    }

    TTableModel *m_source; // not owned
    TAccept m_accept;
    bool m_filtering = false;
    // Filled while filtering: m_rows gives the source row for a grid row, and m_rowOf the grid row
    // for a source row. Rebuild writes both together, so they stay each other's inverse.
    QList<int> m_rows;
    QHash<int, int> m_rowOf;
    // Mutable, together with the two cursors below, because data() is const and fills them on
    // demand.
    mutable QHash<QString, QString> m_clientNames;
    mutable std::unique_ptr<TTable> m_patient;
    mutable std::unique_ptr<TTable> m_contact;
};

// Splits typed text at commas and blanks, with quotes to hold a part together. "Smith, Ann" typed
// without quotes gives Smith and Ann, and Van Dyke gives two items, while "Van Dyke",Jo gives Van
// Dyke and Jo. A leading comma makes an empty first item, so ", Ann" leaves the last name open; a
// comma at the end adds no item.
QStringList SplitNameSearch(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && text[i] <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        // Inside quotes blanks and commas are ordinary text, and a doubled quote stands for one
        // quote character. A quote that is never closed runs to the end of the text, which is what
        // the user sees while still typing.
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // A quote in the middle of an unquoted item is taken as a plain character. The item
            // can be empty here only when a comma stands first, and that comma is consumed below,
            // so the loop moves on each time.
            while (i < n && text[i] != u',' && text[i] > u' ')
                item += text[i++];
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == u',') {
            ++i;
            skipBlanks();
        }
    }
    return items;
}

TPatientList::TPatientList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PatientList"));
    setWindowTitle(QStringLiteral("Patient List"));

    Table1 = new TTable(nullptr, this);
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->SetIndexName(QStringLiteral("NAME"));
    Table1->SetFilter(PatientListFilter);
    Table1->SetFiltered(true);
    // The table skips rows that fail the name search, so moves through the table agree with the
    // rows m_grid keeps. Both use AcceptName, and a change to the match must stay in that one
    // place.
    Table1->OnFilterRecord = [this](TTable &table) {
        if (!NameFilterOn())
            return true;
        return AcceptName(table.FieldByName(QStringLiteral("LASTNAME")).AsString(),
                          table.FieldByName(QStringLiteral("FIRSTNAME")).AsString());
    };
    DSPatient = new TTableModel(Table1, SourceFields, this);
    DSPatient->setObjectName(QStringLiteral("DSPatient"));
    // The model stays off until FormShow has opened the table and set its order.
    DSPatient->SetEnabled(false);
    m_grid = new TPatientGridModel(
        DSPatient,
        [this](const QString &last, const QString &first) { return AcceptName(last, first); },
        this);
    GridModel = m_grid;

    LabelFind = new QLabel(QStringLiteral("&Find:"), this);
    LabelFind->setObjectName(QStringLiteral("LabelFind"));
    MaskEdit1 = new TMaskEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    LabelFind->setBuddy(MaskEdit1);
    LabelSort = new QLabel(QStringLiteral("&Sort by:"), this);
    LabelSort->setObjectName(QStringLiteral("LabelSort"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const TKindInfo &kind : Kinds)
        ComboBox1->addItem(QLatin1String(kind.Item));
    LabelSort->setBuddy(ComboBox1);
    ButtonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find"));
    ButtonFind->hide();
    ButtonSort = NamedButton(this, "ButtonSort", QStringLiteral("&Sort by"));
    ButtonSort->hide();

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::StyledPanel);
    DBGrid1 = new TDBGrid(Bevel1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_grid);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->SetRowIndicator(true);
    DBGrid1->OnDrawColumnCell = [](TDBGrid &grid, QPainter &painter, const QRect &rect,
                                   QStyle::State state, const QModelIndex &index) {
        DrawDBGridCell(grid, painter, rect, state, index);
        if (!grid.hasFocus() || !grid.selectionModel()
            || !grid.selectionModel()->isRowSelected(index.row(), QModelIndex()))
            return;
        // One continuous frame around the row: each cell's frame reaches into its
        // neighbours' edges.
        QRect frame = rect;
        if (index.column() > 0)
            frame.setLeft(frame.left() - 1);
        if (index.column() < index.model()->columnCount() - 1)
            frame.setRight(frame.right() + 1);
        QStyleOptionFocusRect option;
        option.initFrom(&grid);
        option.rect = frame;
        grid.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &grid);
    };

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *top = new QHBoxLayout;
    top->addWidget(LabelFind);
    top->addWidget(MaskEdit1, 1);
    top->addWidget(LabelSort);
    top->addWidget(ComboBox1);
    top->addWidget(ButtonFind);
    top->addWidget(ButtonSort);
    auto *gridLayout = new QVBoxLayout(Bevel1);
    gridLayout->addWidget(DBGrid1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNew);
    buttons->addWidget(BitBtnEdit);
    buttons->addWidget(BitBtnDelete);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Bevel1, 1);
    layout->addLayout(buttons);
    resize(760, 440);

    connect(BitBtnOK, &QPushButton::clicked, this, &TPatientList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TPatientList::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TPatientList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TPatientList::BitBtnEditClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TPatientList::BitBtnDeleteClick);
    ConnectHelpButton(BitBtnHelp);
    connect(ButtonFind, &QPushButton::clicked, MaskEdit1, [this] { MaskEdit1->setFocus(); });
    connect(ButtonSort, &QPushButton::clicked, ComboBox1, [this] { ComboBox1->setFocus(); });
    connect(MaskEdit1, &QLineEdit::textChanged, this, &TPatientList::MaskEdit1Change);
    connect(ComboBox1, &QComboBox::activated, this, &TPatientList::ComboBox1Change);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TPatientList::BitBtnOKClick);
    // setModel gives the view a new selection model, so this connection has to come after it; made
    // before, it would hang on the discarded one.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPatientList::SyncTableToGrid);
    connect(Table1, &TTable::RecordChanged, this, &TPatientList::SyncGridToTable);
    // A reset drops the view's selection, so the row of the table is selected again. The view was
    // joined to the model earlier, in setModel, and has therefore handled the reset before this
    // runs.
    connect(m_grid, &QAbstractItemModel::modelReset, this, &TPatientList::SyncGridToTable);
    MaskEdit1->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

TPatientList::~TPatientList()
{
    // Covers a window destroyed while still open, for which done() never ran. The child widgets
    // and the table still exist at this point, so FormClose can use them; m_closing keeps a later
    // call from closing twice.
    if (m_shown && !m_closing) {
        m_closing = true;
        try {
            FormClose();
        } catch (const EDatabaseError &) {
            // The window goes anyway.
        }
    }
    m_grid->CloseLookups();
    // The global is cleared only if it points at this list, so that another list's pointer
    // survives.
    if (PatientList == this)
        PatientList = nullptr;
}

// The code is 13 for a chosen patient, 113 for new and 114 for edit under ReturnNewOrEdit, and 0
// for cancelling or when the list opened the patient window itself. FormClose has run by now but
// leaves ResultCode alone.
int TPatientList::ShowModal()
{
    ExecModalDialog(*this);
    return ResultCode;
}

// Plain choosing: no option bits, so OK returns the patient and the edit buttons stay visible.
int TPatientList::Pick(const QString &searchText)
{
    return ShowPatientList(this, searchText, 0);
}

void TPatientList::showEvent(QShowEvent *event)
{
    // Errors are caught here because an exception must not travel out through Qt's event handling.
    QDialog::showEvent(event);
    try {
        FormShow();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Brings the window to a known state each time it is shown, since the same object is used again.
// The order is fixed: the table is opened first, then the kind and the position are chosen, and
// the grid model is switched on last.
void TPatientList::FormShow()
{
    NameLastPart.clear();
    NameFirstPart.clear();
    const bool mayEdit = HasClearance(PatientsFeature);
    BitBtnNew->setEnabled(mayEdit);
    BitBtnEdit->setEnabled(mayEdit);
    BitBtnNew->setVisible(!HideEditButtons);
    BitBtnEdit->setVisible(!HideEditButtons);
    BitBtnDelete->setVisible(!HideEditButtons);
    // Saved on the first pass alone; a second show event while the list is open would otherwise
    // save the false set on the next line as the user's setting.
    if (!m_shown)
        m_savedEnterAsTab = EnterAsTab;
    EnterAsTab = false;

    if (!Table1->Active()) {
        CloneTableSettings(*Table1, *PracticeData().Patient);
        Table1->Open();
    }
    m_shown = true;
    // Closing without a choice, such as with Escape, leaves this 0 for the caller.
    ResultCode = 0;
    {
        // Signals are blocked because clearing the text would start a search before the order has
        // been chosen.
        const QSignalBlocker blocker(MaskEdit1);
        MaskEdit1->SetEditMask(QString());
        MaskEdit1->clear();
    }
    MaskEdit1->setFocus();

    int remembered = GetEmployeeListSetting(SortSetting);
    // A stored number outside the list of kinds falls back to the code order, as it is used as an
    // index into Kinds.
    if (remembered < 0 || remembered >= KindCount)
        remembered = KindCode;
    const QString find = FindText.trimmed().toUpper();
    if (find.isEmpty()) {
        SelectKind(remembered);
    } else {
        // The search text is tried as a patient code first, whatever order is remembered.
        // FindNearest may stop at a row that merely follows the key, so the code has to begin with
        // the text: "12" accepts 1204 but not 13.
        SelectKind(KindCode);
        Table1->FindNearest({find});
        if (Table1->HasRecord()
            && Table1->FieldByName(QStringLiteral("CODE")).AsString().trimmed().toUpper().startsWith(
                find)) {
            // SelectKind searches again in the remembered order and so moves the table. The record
            // number is kept beforehand and the table is put back on it afterwards.
            StartRecordNumber = Table1->RecNo();
            SelectKind(remembered);
            {
                const QSignalBlocker blocker(MaskEdit1);
                MaskEdit1->clear();
            }
            GotoRecordNumber(*Table1, StartRecordNumber);
        } else {
            // No code begins with the text, so it is taken as a name. It is set with signals
            // blocked and searched once by the explicit call, in the spelling the user gave.
            SelectKind(KindName);
            {
                const QSignalBlocker blocker(MaskEdit1);
                MaskEdit1->setText(FindText.trimmed());
            }
            Search();
        }
    }
    // The grid reads the list once, in the order and range it opens on.
    DSPatient->SetEnabled(true);
    SizeColumns();
    SyncGridToTable();
}

// The zero marks the guarantor column, which takes the room left after the first three columns,
// but at least 80. With a view of 720 and a scroll bar of 16 that is 720 - 340 - 16 - 16 = 348, so
// the later columns begin beyond the right edge.
void TPatientList::SizeColumns()
{
    static const int widths[] = {120, 120, 100, 0, 100, 150, 150, 40, 80, 80};
    for (int column = 0; column < int(std::size(widths)); ++column)
        if (widths[column] > 0)
            DBGrid1->setColumnWidth(column, widths[column]);
    const int guarantor = DBGrid1->viewport()->width() - widths[0] - widths[1] - widths[2]
                          - ScrollBarWidth() - 16;
    DBGrid1->setColumnWidth(TPatientGridModel::cClientName, qMax(guarantor, 80));
}

// Switches the order and searches again in it. The combo box is set first, because Search and
// NameFilterOn read the kind from there; setting it by code does not emit activated, so
// ComboBox1Change is not entered again. The grid model goes back to the state it was in, which
// during FormShow means that it stays off.
void TPatientList::SelectKind(int kind)
{
    if (kind < 0 || kind >= KindCount)
        kind = KindCode;
    ComboBox1->setCurrentIndex(kind);
    {
        const QSignalBlocker blocker(MaskEdit1);
        MaskEdit1->SetEditMask(QString());
    }
    LabelFind->setText(TranslateText(QStringLiteral("&Find")) + u' '
                       + TranslateText(QLatin1String(Kinds[kind].Label)) + u':');
    NameLastPart.clear();
    NameFirstPart.clear();
    m_grid->SetFiltering(false);
    // The grid reads the list once, in the new order and range, not once for each.
    const bool showing = DSPatient->Enabled();
    DSPatient->SetEnabled(false);
    try {
        // A range belongs to the order it was set on; the new tag starts without one.
        Table1->SetIndexName(QLatin1String(Kinds[kind].Tag));
        // The masked kinds start with an empty edit. The others keep the text, so it is searched
        // for at once in the new order.
        if (kind == KindBirthDate || kind == KindPhone) {
            const QSignalBlocker blocker(MaskEdit1);
            MaskEdit1->clear();
            // A birth date is typed as every date edit of the run takes it.
            MaskEdit1->SetEditMask(kind == KindBirthDate ? DateEditMask : PhoneMask);
        }
        Search();
    } catch (...) {
        DSPatient->SetEnabled(showing);
        // The model is switched back on before the error goes further, so a failed change of order
        // does not leave the grid dead.
        throw;
    }
    DSPatient->SetEnabled(showing);
}

void TPatientList::ComboBox1Change()
{
    try {
        SelectKind(ComboBox1->currentIndex());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Typing can go on after the choice, also when the change of order failed.
    MaskEdit1->setFocus();
}

void TPatientList::MaskEdit1Change()
{
    try {
        Search();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Runs at each change of the text and for each new order. Names, dates, phones and addresses
// narrow the table to a range, while the remaining kinds only move to the nearest row and hide
// nothing.
void TPatientList::Search()
{
    if (!Table1->Active())
        return;
    // What the user typed reaches the engine only as key values of searches and ranges.
    const QString text = MaskEdit1->text().trimmed().toUpper();
    switch (ComboBox1->currentIndex()) {
    case KindName:
        // The name search gets the text as typed, because quotes and blanks matter to
        // SplitNameSearch; it does its own trimming and upper case.
        SearchName(MaskEdit1->text());
        break;
    case KindBirthDate:
        // A date that is not complete yet gives a range from 1800 to 3000 in place of one day, so
        // the list stays filled while the user types.
        if (IsValidDateText(text)) {
            const QDate date = ShortTextToDate(text);
            Table1->SetRange({date}, {date});
        } else {
            Table1->SetRange({QDate(1800, 1, 1)}, {QDate(3000, 1, 1)});
        }
        break;
    case KindPhone:
        // The mask shows blanks for missing digits, so both the length and the absence of blanks
        // are needed to know that the number is complete. Until then the whole list is shown.
        if (text.size() == CompletePhoneLength && !text.contains(u' ')) {
            Table1->SetRange({text}, {text});
        } else {
            Table1->CancelRange();
            Table1->First();
        }
        break;
    case KindAddress:
        // The key is cut to 20 characters, so a text of 25 finds the same rows as its first 20.
        if (text.isEmpty())
            Table1->CancelRange();
        else
            Table1->SetRange({text.left(20)}, {text.left(20)});
        Table1->First();
        break;
    default:
        Table1->FindNearest({text});
        break;
    }
}

// The first item is the last name, cut to 10 characters, and the second the first name, cut to 5:
// "Smithsonian, Jonathan" becomes SMITHSONIA and JONAT. Further items are ignored. The last name
// sets the range of the table; the first name works through the filters.
void TPatientList::SearchName(const QString &text)
{
    const QStringList items = SplitNameSearch(text);
    NameLastPart = items.value(0).trimmed().left(10).toUpper();
    NameFirstPart = items.value(1).trimmed().left(5).toUpper();
    // Both name parts must be stored before this, because NameFilterOn looks at the first-name
    // part.
    m_grid->SetFiltering(NameFilterOn());
    if (NameLastPart.isEmpty())
        Table1->CancelRange();
    else
        Table1->SetRange({NameLastPart}, {NameLastPart});
    // The first-name part may change without the range: the grid's rows follow it here.
    m_grid->Rebuild();
    Table1->First();
}

// A last name alone is handled by the range, so the slower pass over the rows starts only with a
// first name. The check of the kind keeps it out of the other orders.
bool TPatientList::NameFilterOn() const
{
    return ComboBox1->currentIndex() == KindName && !NameFirstPart.trimmed().isEmpty();
}

// Compares the beginnings in upper case: SMI and JO accept Smith, John but not Smith, Ann. An
// empty part accepts everything, as each text starts with the empty one.
bool TPatientList::AcceptName(const QString &lastName, const QString &firstName) const
{
    if (!NameLastPart.isEmpty() && !lastName.trimmed().toUpper().startsWith(NameLastPart))
        return false;
    return firstName.trimmed().toUpper().startsWith(NameFirstPart.trimmed());
}

// Also reached by a double click in the grid and through the key handling in eventFilter.
void TPatientList::BitBtnOKClick()
{
    if (!Table1->HasRecord()) {
        // Nothing chosen: the caller must not copy whatever row the shared table holds.
        ResultCode = 0;
        done(QDialog::Rejected);
        return;
    }
    // Runs while Table1 is still open; done() closes the table, and the code could not be read
    // after that.
    TAlertForm::CheckRecall(Table1->FieldByName(QStringLiteral("CODE")).AsString(),
                            QStringLiteral("L"));
    // When the edit buttons are hidden, EditOnAccept has no effect and the patient is returned as
    // an ordinary choice.
    if (EditOnAccept && !HideEditButtons) {
        BitBtnEditClick();
        return;
    }
    ResultCode = 13;
    done(QDialog::Accepted);
}

void TPatientList::BitBtnCancelClick()
{
    ResultCode = 0;
    done(QDialog::Rejected);
}

void TPatientList::BitBtnNewClick()
{
    EditOrNew(true);
}

void TPatientList::BitBtnEditClick()
{
    EditOrNew(false);
}

// Ends the list and starts work on a patient in one of three ways: the caller is told to do it, a
// separate window is created, or the registered patient window is used. What is needed from the
// list must be taken before done(), because FormClose closes Table1 and clears the flags and
// CallBack.
void TPatientList::EditOrNew(bool isNew)
{
    if (!CheckClearance(PatientsFeature))
        return;
    TFileForm &data = PracticeData();
    TTable &shared = *data.Patient;
    // Refreshed only in browse state, so a pending edit on the shared table is left alone.
    if (shared.Active() && shared.State() == TDataSetState::Browse)
        shared.Refresh();
    // With no patient to edit, an edit request turns into a new patient.
    isNew = isNew || !shared.Active() || shared.IsEmpty();
    const qint64 recno = Table1->HasRecord() ? Table1->RecNo() : 0;

    // The list opens nothing here; 113 asks the caller for a new patient and 114 for an edit of
    // the chosen one.
    if (ReturnNewOrEdit) {
        ResultCode = isNew ? 113 : 114;
        done(QDialog::Accepted);
        return;
    }

    // A firm row without this field counts as a no, since FindField is checked before its value is
    // read. With it set, a list opened for editing creates a window of its own for each patient.
    const TField multi = data.Firm->FindField(QStringLiteral("MULTI_PAT"));
    if (EditOnAccept && multi.IsValid() && multi.AsBoolean()) {
        TPatientForm *form = nullptr;
        CreateLocalisedForm(form);
        hide();
        done(QDialog::Rejected);
        // The record number has to be in place before FormSetup, and New is pressed afterwards, on
        // a form that has been set up.
        if (!isNew)
            form->SavedRecordNumber = recno;
        form->FormSetup();
        form->ReleaseOnClose = true;
        if (isNew)
            form->BitBtnNewClick();
        return;
    }

    EnsureRegisteredForm(69);
    QWidget *window = RegisteredForm(69);
    auto *form = qobject_cast<TPatientForm *>(window);
    // Copied before done(), which clears this list's CallBack through FormClose.
    if (form)
        CallBack.CopyTo(form->CallBack);
    hide();
    done(QDialog::Rejected);
    if (!form) {
        if (auto *standIn = qobject_cast<TStandInForm *>(window))
            standIn->FormSetup();
        return;
    }
    if (!isNew)
        form->SavedRecordNumber = recno;
    form->FormSetup();
    if (isNew)
        form->BitBtnNewClick();
}

// Clearance is checked first, then the record, then the user's answer; No and Cancel both leave
// the record alone.
void TPatientList::BitBtnDeleteClick()
{
    if (!CheckClearance(PatientsFeature))
        return;
    if (!Table1->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel) != mrYes)
        return;
    try {
        // A refusal comes back as text, and an empty text means that nothing stood in the way.
        // Database errors arrive separately, as exceptions.
        if (const QString refusal = DeletePatientRecord(*Table1); !refusal.isEmpty())
            TranslatedMessageDlg(refusal, mtError, mbOK);
    } catch (const EDatabaseError &error) {
        // An operation that broke off may leave the table in an edit state, which is cancelled so
        // that the list can move again.
        if (Table1->State() != TDataSetState::Browse)
            Table1->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    SyncGridToTable();
}

// The one way out for OK, Cancel and Escape alike, since QDialog's reject() also calls done().
// FormClose runs before the base class ends the dialog, so it is complete when ShowModal returns.
void TPatientList::done(int result)
{
    if (m_shown)
        CloseListOnce(m_closing, [this] { FormClose(); });
    QDialog::done(result);
}

// Puts back what FormShow and the caller set, so that the next use starts clean. The steps depend
// on each other: the record number is read while Table1 is open and its range still stands, and
// the search text is tested before it is cleared.
void TPatientList::FormClose()
{
    m_shown = false;
    EditOnAccept = false;
    ReturnNewOrEdit = false;
    HideEditButtons = false;
    NameLastPart.clear();
    NameFirstPart.clear();
    m_grid->SetFiltering(false);
    // A closing list reads nothing more into its grid.
    DSPatient->SetEnabled(false);
    qint64 recno = 0;
    if (Table1->Active()) {
        if (Table1->State() != TDataSetState::Browse)
            Table1->Cancel();
        recno = Table1->HasRecord() ? Table1->RecNo() : 0;
        Table1->CancelRange();
        Table1->SetIndexName(QStringLiteral("CODE"));
    }
    TFileForm &data = PracticeData();
    TTable &shared = *data.Patient;
    // The shared table is moved to the list's record, in code order, so that the caller finds the
    // patient there. It is left where it stands while somebody is editing in it.
    if (shared.Active() && shared.State() == TDataSetState::Browse) {
        shared.SetIndexName(QStringLiteral("CODE"));
        GotoRecordNumber(shared, recno);
    }
    Table1->Close();
    Table1->SetIndexName(QStringLiteral("NAME"));
    m_grid->CloseLookups();
    const TField trapCr = data.Firm->FindField(QStringLiteral("TRAP_CR"));
    // The firm's setting decides when the field exists; the value saved in FormShow is the
    // fallback.
    EnterAsTab = trapCr.IsValid() ? trapCr.AsBoolean() : m_savedEnterAsTab;
    // The order is remembered only if the list was opened without a search text, because such a
    // text can force the name order without the user having chosen it.
    if (FindText.trimmed().isEmpty())
        SetEmployeeListSetting(SortSetting, ComboBox1->currentIndex());
    FindText.clear();
    StartRecordNumber = 0;
    // A caller's target refers to its own variables; it must not reach a later use.
    CallBack.Clear();
}

// Selects the grid row of the table's record. Selecting a row reports a new current row, which
// would call SyncTableToGrid and move the table again; m_syncing breaks that circle. Nothing is
// done while the model is off, as its rows are not valid then.
void TPatientList::SyncGridToTable()
{
    if (m_syncing || !DSPatient->Enabled())
        return;
    m_syncing = true;
    const int row = m_grid->RowOfSource(DSPatient->CurrentRow());
    if (row >= 0)
        DBGrid1->selectRow(row);
    else
        DBGrid1->clearSelection();
    m_syncing = false;
}

// The opposite way: the table follows the row chosen in the grid. The grid row is translated
// first, because under a name filter grid row 1 may be source row 3.
void TPatientList::SyncTableToGrid()
{
    if (m_syncing || !DSPatient->Enabled())
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    const int sourceRow = m_grid->SourceRow(current.row());
    if (sourceRow < 0)
        return;
    m_syncing = true;
    try {
        DSPatient->MoveCursorTo(sourceRow);
    } catch (const EDatabaseError &error) {
        // Released before the message, since the dialog runs its own event loop and the two sides
        // must be able to follow each other meanwhile.
        m_syncing = false;
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    m_syncing = false;
}

// Keys of the search field and the grid go to the shared list handling first, with OK as the
// action to accept; an event it takes is not passed on.
bool TPatientList::eventFilter(QObject *watched, QEvent *event)
{
    if (ListSearchKey(watched, event, MaskEdit1, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    if (watched == MaskEdit1
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonDblClick)) {
        // After the click has placed the cursor, so the selection stays.
        QTimer::singleShot(0, MaskEdit1, [edit = MaskEdit1] { edit->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}

// The bits of options can be combined. They are set anew for each call, since FormClose clears the
// flags when the list closes. A null list gives 0, the same as a cancelled one.
int ShowPatientList(TPatientList *list, const QString &searchText, int options)
{
    if (!list)
        return 0;
    list->FindText = searchText.trimmed();
    list->EditOnAccept = (options & TPatientList::OptionEditOnAccept) != 0;
    list->ReturnNewOrEdit = (options & TPatientList::OptionReturnNewOrEdit) != 0;
    list->HideEditButtons = (options & TPatientList::OptionHideEditButtons) != 0;
    return list->ShowModal();
}

int ShowPatientList(const QString &searchText, int options)
{
    EnsureRegisteredForm(70);
    QWidget *window = RegisteredForm(70);
    if (auto *list = qobject_cast<TPatientList *>(window))
        return ShowPatientList(list, searchText, options);
    if (auto *standIn = qobject_cast<TStandInForm *>(window))
        standIn->FormSetup();
    return 0;
}
