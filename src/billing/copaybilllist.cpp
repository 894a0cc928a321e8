/*
 * Presents bills as one flat list joined from three filtered cursors: the patient's own, others on
 * the same account, and the rest. SetPatient builds filters that do not overlap, so a bill appears
 * in one part only. Each part has its own table model, whose change signals are passed on with row
 * numbers shifted by the rows of the parts before it. Reads go the other way: PartOf turns a list
 * row into a part and a row inside it. Parts not in use count as having no rows.
 */
#include "billing/copaybilllist.h"

#include "billing/tablefields.h"
#include "data/engine/filterexpression.h"
#include "data/fileform.h"
#include "data/views/tablemodel.h"
#include "framework/messagedlg.h"

using namespace billing;

namespace {

// The order must match the titles in headerData and the column constants used by BillAt and data.
const QStringList Columns{QStringLiteral("INVOICE"), QStringLiteral("DATE"),
                          QStringLiteral("PATIENT"), QStringLiteral("BALANCE")};

// Which kind of account a bill's CLIENT names: a guarantor's code and a patient's may be the
// same text.
QString AccountKind(bool guarantor)
{
    return guarantor ? QStringLiteral("(CLIENTTYPE = 'G')") : QStringLiteral("(CLIENTTYPE <> 'G')");
}

} // namespace

TCoPayBillList::TCoPayBillList(QObject *parent) : QAbstractTableModel(parent) {}

TCoPayBillList::~TCoPayBillList() = default;

void TCoPayBillList::OpenPart(TPart &part, const QString &tag)
{
    // Later calls keep the existing cursor and model, so the signals are connected only once.
    if (part.Bills)
        return;
    part.Bills = OwnCursor(*PracticeData().Invoice, tag);
    part.Rows = new TTableModel(part.Bills.get(), Columns, this);
    // The part's number is its distance from the start of m_parts, so the argument must be an
    // element of that array.
    Follow(int(&part - m_parts.data()));
}

void TCoPayBillList::Follow(int part)
{
    TTableModel *rows = m_parts[part].Rows;
    // Evaluated when a signal arrives, not when it is connected. Signals are dropped while the
    // list is off, the part is unused, or SetPatient has its own reset open. The answer must not
    // change between a begin and its end, or the calls would not pair.
    const auto live = [this, part] { return m_enabled && !m_resetting && m_parts[part].Used; };
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this, live] {
        if (live())
            beginResetModel();
    });
    connect(rows, &QAbstractItemModel::modelReset, this, [this, live] {
        if (live())
            endResetModel();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, part, live](const QModelIndex &, int first, int last) {
                // With 3 and 2 rows in the parts before this one, its row 0 is row 5 of the list.
                if (live())
                    beginInsertRows({}, Offset(part) + first, Offset(part) + last);
            });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this, live] {
        if (live())
            endInsertRows();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, part, live](const QModelIndex &, int first, int last) {
                if (live())
                    beginRemoveRows({}, Offset(part) + first, Offset(part) + last);
            });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this, live] {
        if (live())
            endRemoveRows();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this, part, live](const QModelIndex &, int first, int last, const QModelIndex &,
                               int to) {
                // A move stays inside its part, so the source and the destination take the same
                // offset.
                if (live())
                    beginMoveRows({}, Offset(part) + first, Offset(part) + last, {},
                                  Offset(part) + to);
            });
    connect(rows, &QAbstractItemModel::rowsMoved, this, [this, live] {
        if (live())
            endMoveRows();
    });
    connect(rows, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, live] {
        if (live())
            emit layoutAboutToBeChanged();
    });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this, live] {
        if (live())
            emit layoutChanged();
    });
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this, part, live](const QModelIndex &from, const QModelIndex &to) {
                if (live())
                    emit dataChanged(index(Offset(part) + from.row(), from.column()),
                                     index(Offset(part) + to.row(), to.column()));
            });
}

// An unknown patient code leaves the client empty, so the account part is switched off and only
// the own and other parts are used. A blank code leaves just the others, unfiltered, which lists
// all bills.
void TCoPayBillList::SetPatient(const QString &code)
{
    const QString patient = code.trimmed();
    QString client;
    bool guarantor = false;
    if (!patient.isEmpty()) {
        auto patients = OwnCursor(*PracticeData().Patient, QStringLiteral("CODE"));
        if (patients->FindKey({patient})) {
            client = Text(*patients, "CLIENT");
            guarantor = Text(*patients, "CLIENTTYPE") == u"G";
        }
    }
    // One reset covers all three parts. The parts' own signals are silenced by m_resetting
    // meanwhile, as a reset nested in this one would break the model's begin and end pairing.
    beginResetModel();
    m_resetting = true;
    try {
        OpenPart(m_parts[Own], QStringLiteral("PATIENT1"));
        OpenPart(m_parts[Family], QStringLiteral("CLIENT"));
        OpenPart(m_parts[Others], QStringLiteral("PATIENT1"));
        // Codes travel as filter literals, never as filter text of their own.
        const QString thePatient = FilterLiteral(patient);
        const QString theClient = FilterLiteral(client);
        SetPart(Own, !patient.isEmpty(), QStringLiteral("(PATIENT = %1)").arg(thePatient));
        // The patient's own bills are excluded here because the first part already lists them.
        SetPart(Family, !client.isEmpty(),
                QStringLiteral("(CLIENT = %1) AND (PATIENT <> %2) AND %3")
                    .arg(theClient, thePatient, AccountKind(guarantor)));
        QStringList rest;
        if (!patient.isEmpty())
            rest << QStringLiteral("(PATIENT <> %1)").arg(thePatient);
        // The exact opposite of the account test above: a bill belongs here if its client differs
        // or its kind of account does. If the account is guarantor "A1", a bill of a patient
        // account "A1" therefore falls in this part.
        if (!client.isEmpty())
            rest << QStringLiteral("((CLIENT <> %1) OR %2)").arg(theClient, AccountKind(!guarantor));
        SetPart(Others, true, rest.join(QStringLiteral(" AND ")));
    } catch (...) {
        // The reset has to be closed on failure too, or views would wait for its end and later
        // signals would stay silenced.
        m_resetting = false;
        endResetModel();
        throw;
    }
    m_resetting = false;
    endResetModel();
}

void TCoPayBillList::SetPart(int part, bool used, const QString &filter)
{
    TPart &which = m_parts[part];
    which.Used = used;
    // A part left out reads nothing; one in reads its rows anew as its filter changes.
    if (!used)
        which.Rows->SetEnabled(false);
    which.Bills->SetFilter(filter);
    // An empty filter turns filtering off, which the last part needs when no patient is given.
    which.Bills->SetFiltered(!filter.isEmpty());
    // Switched on after the filter is in place, so the first read already brings the right rows.
    if (used && !which.Rows->Enabled())
        which.Rows->SetEnabled(true);
}

// Hides or shows the rows without touching the parts, which keep their cursors and filters. Part
// signals are dropped while the list is off, so the reset on switching on is what brings views up
// to date.
void TCoPayBillList::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    beginResetModel();
    m_enabled = on;
    endResetModel();
}

// Sums the used parts before the given one; called with PartCount it gives the length of the whole
// list.
int TCoPayBillList::Offset(int part) const
{
    int rows = 0;
    for (int before = 0; before < part; ++before)
        if (m_parts[before].Used)
            rows += m_parts[before].Rows->rowCount();
    return rows;
}

// Takes off each part's rows in turn until the row falls inside one. With 3 and 2 rows in the
// first two parts, row 4 becomes row 1 of the second. Returns -1, leaving inner as it was, when
// the list is off or the row is out of range.
int TCoPayBillList::PartOf(int row, int &inner) const
{
    if (!m_enabled || row < 0)
        return -1;
    for (int part = 0; part < PartCount; ++part) {
        const int count = m_parts[part].Used ? m_parts[part].Rows->rowCount() : 0;
        if (row < count) {
            inner = row;
            return part;
        }
        row -= count;
    }
    return -1;
}

// Gives 0 when no bill stands at the row, so callers must test for it before using the number.
qint64 TCoPayBillList::BillAt(int row) const
{
    int inner = 0;
    const int part = PartOf(row, inner);
    if (part < 0)
        return 0;
    const TTableModel *rows = m_parts[part].Rows;
    return rows->data(rows->index(inner, InvoiceColumn), Qt::EditRole).toLongLong();
}

qint64 TCoPayBillList::RecnoAt(int row) const
{
    int inner = 0;
    const int part = PartOf(row, inner);
    return part < 0 ? 0 : m_parts[part].Rows->RecnoOfRow(inner);
}

int TCoPayBillList::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() || !m_enabled ? 0 : Offset(PartCount);
}

int TCoPayBillList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TCoPayBillList::data(const QModelIndex &index, int role) const
{
    int inner = 0;
    const int part = index.isValid() ? PartOf(index.row(), inner) : -1;
    if (part < 0)
        return {};
    const TTableModel *rows = m_parts[part].Rows;
    const QModelIndex at = rows->index(inner, index.column());
    // Only the displayed text becomes a name; other roles still give what the part's model holds,
    // so the patient code can be read with EditRole.
    if (index.column() == PatientColumn && role == Qt::DisplayRole)
        return m_names.Name(rows->data(at, Qt::EditRole).toString());
    return rows->data(at, role);
}

QVariant TCoPayBillList::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const Titles[] = {"Invoice", "Date", "Patient", "Balance"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < ColumnCount)
        return TranslateText(QLatin1String(Titles[section]));
    return QAbstractTableModel::headerData(section, orientation, role);
}
