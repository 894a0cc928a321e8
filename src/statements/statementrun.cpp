/*
 * Gives a run its own cursors on the practice tables and remembers which of them stand on no
 * record. SeekKey notes the outcome of each search in m_noRecord and StandsOnRecord consults it,
 * so printing code can ask before it reads a field.
 */
#include "statements/statementrun.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "reports/templatereader.h"


TStatementRun::TStatementRun()
{
    DateFormat = ShortDateFormat;
}

TStatementRun::~TStatementRun() = default;

void TStatementRun::SetTemplate(const QString &text)
{
    TemplateLines = SplitTemplateLines(text);
}

std::unique_ptr<TTable> OpenTableCopy(TTable &source, const QString &index)
{
    auto copy = std::make_unique<TTable>();
    CloneTableSettings(*copy, source);
    copy->SetIndexName(index);
    copy->Open();
    return copy;
}

void TStatementRun::OpenBillTables(TTable &bills, TTable &lines, const QString &lineIndex)
{
    TableInvoice = OpenTableCopy(bills, QStringLiteral("INVOICE"));
    TableTran = OpenTableCopy(lines, lineIndex);
}

TTable &TStatementRun::ApptTable()
{
    // An empty index name is passed, since callers here name no order for the appointments.
    if (!TableAppt)
        TableAppt = OpenTableCopy(*FileForm->Appt, QString());
    return *TableAppt;
}

bool TStatementRun::SeekKey(TTable *table, const QVariantList &key)
{
    if (!table)
        return false;
    const bool found = table->FindKey(key);
    // A hit removes the mark that an earlier miss left, so a table becomes readable again with the
    // next successful search.
    SetNoRecord(table, !found);
    return found;
}

bool TStatementRun::StandsOnRecord(const TTable *table) const
{
    return table && table->Active() && !table->Eof() && table->HasRecord()
           && !m_noRecord.contains(table);
}

void TStatementRun::SetNoRecord(const TTable *table, bool none)
{
    if (none)
        m_noRecord.insert(table);
    else
        m_noRecord.remove(table);
}

bool TStatementRun::IsPatientTable(const TTable *table) const
{
    return table && FileForm && table->TableName() == FileForm->Patient->TableName();
}
