/*
 * Collects the claims of a print run in a work table from which labels are printed per company or
 * per claim. Create makes the table and publishes it through FileForm, AddClaim fills it,
 * SelectBatch chooses the rows to print, and Drop withdraws and removes it. AddClaim and
 * SelectBatch use the table unchecked, so Create must have succeeded first. Drop does nothing when
 * there is no table.
 */
#include "claims/insurancelabels.h"

#include "data/engine/database.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

namespace {

TFieldDef TextField(const char *name, int length)
{
    return {QLatin1String(name), TFieldKind::Char, length, 0};
}

} // namespace

TInsuranceLabelList::TInsuranceLabelList() = default;

TInsuranceLabelList::~TInsuranceLabelList()
{
    // An exception leaving a destructor would end the program, so a failed removal is swallowed
    // here.
    try {
        Drop();
    } catch (const std::exception &) {
    }
}

void TInsuranceLabelList::Create()
{
    Drop();
    m_table = std::make_unique<TTable>();
    SetTableLocation(*m_table);
    // Numbers are padded to two digits: 7 gives "label07".
    const QString name = CreateNumberedWorkTable(
        *m_table,
        [](int n) { return QStringLiteral("label%1").arg(n, 2, 10, QLatin1Char('0')); },
        {TextField("TYPE", 1), TextField("CODE", 10), TextField("COMPANY", 10)},
        TIndexDef{QStringLiteral("KEY"), QStringLiteral("TYPE;CODE")},
        QStringLiteral("All label tables LABEL00 to LABEL99 are in use"));
    // The label run reads the table through a cursor of its own, so it is opened shared
    // once its second order is made; the name stays locked in between, so no other
    // workstation takes it meanwhile.
    TDatabase *db = m_table->Database();
    // Remembers whether the lock was obtained, so that both the normal and the failing path
    // release only a lock taken here.
    const bool held = db->Driver().TryLockTable(name, true);
    m_table->Close();
    try {
        db->AddIndex(name, {QStringLiteral("COMPANY"), QStringLiteral("TYPE;COMPANY")});
        m_table->SetExclusive(false);
        m_table->SetIndexName(QStringLiteral("KEY"));
        m_table->Open();
    } catch (...) {
        if (held)
            db->Driver().UnlockTable(name, true);
        // m_table stays set after a failure, so a later Drop, at the latest the destructor's,
        // still deals with it.
        throw;
    }
    if (held)
        db->Driver().UnlockTable(name, true);
    // Published only once the table is open again. FileForm gets a plain pointer while this object
    // stays the owner, so Drop has to clear it.
    if (FileForm)
        FileForm->InsuranceLabelTable = m_table.get();
}

void TInsuranceLabelList::AddClaim(const QString &code, const QString &company)
{
    TTable &table = *m_table;
    // FindKey needs the TYPE;CODE order, which SelectBatch may have switched off.
    table.SetIndexName(QStringLiteral("KEY"));
    // Looks for the company's "0" row: claims for codes A, B, A get the types 0, 0, 1, so each
    // code has a single "0" row.
    const bool seen = table.FindKey({QStringLiteral("0"), code});
    table.Append();
    table.FieldByName(QStringLiteral("TYPE")).SetAsString(seen ? QStringLiteral("1")
                                                               : QStringLiteral("0"));
    table.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    table.FieldByName(QStringLiteral("COMPANY")).SetAsString(company.left(10));
    table.Post();
}

void TInsuranceLabelList::SelectBatch(bool batch)
{
    TTable &table = *m_table;
    table.SetIndexName(QString());
    table.SetFilter(batch ? QStringLiteral("TYPE = '0'") : QString());
    table.SetFiltered(batch);
    table.First();
}

void TInsuranceLabelList::Drop()
{
    if (!m_table)
        return;
    // Withdraws the pointer before the table is destroyed, and only if it is this list's own;
    // another list may have published its table since.
    if (FileForm && FileForm->InsuranceLabelTable == m_table.get())
        FileForm->InsuranceLabelTable = nullptr;
    // A row still being edited or inserted is abandoned before the table goes.
    if (m_table->Active() && m_table->State() != TDataSetState::Browse)
        m_table->Cancel();
    DropNumberedWorkTable(*m_table);
    m_table.reset();
}
