/*
 * Turns the texts of a run's filter rows into typed rows and tests those rows against the records
 * the tables stand on. Each test finds the table behind a row's source, in the run itself or in
 * the open file form, and compares one field of its current record. The caller must therefore have
 * placed the tables before asking whether a record matches.
 */
#include "statements/statementfilters.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "reports/comparenumbers.h"
#include "reports/recordfilter.h"

TFilterSource FilterTable(const QString &fileText)
{
    QString word = fileText;
    word.remove(u' ');
    word = word.toUpper();
    if (word == u"CLIENT")
        return TFilterSource::Client;
    if (word == u"PATIENT")
        return TFilterSource::Patient;
    if (word == u"BILLING")
        return TFilterSource::Billing;
    if (word == u"BILLINGDETAIL")
        return TFilterSource::BillingDetail;
    if (word == u"EMPLOYEE")
        return TFilterSource::Employee;
    if (word == u"BILLINGCODE")
        return TFilterSource::BillingCode;
    return TFilterSource::None;
}

TStatementFilterRow LoadFilterRow(const QString &fileText, const QString &fieldText,
                                  int operatorIndex, const QString &valueText)
{
    TStatementFilterRow row;
    row.Source = FilterTable(fileText);
    row.Field = fieldText.left(20);
    row.Op = operatorIndex > 0 ? operatorIndex : 0;
    // Blanks go before the cut, so leading ones do not use up the 20 characters.
    row.Value = valueText.trimmed().toUpper().left(20);
    return row;
}

TTable *FilterSourceTable(const TStatementRun &run, TFilterSource source)
{
    switch (source) {
    case TFilterSource::Client:
        return run.AccountTable;
    case TFilterSource::Patient:
        return run.TablePatient.get();
    case TFilterSource::Billing:
        return run.TableInvoice.get();
    case TFilterSource::BillingDetail:
        return run.TableTran.get();
    case TFilterSource::Employee:
        return FileForm ? FileForm->Employee : nullptr;
    case TFilterSource::BillingCode:
        return FileForm ? FileForm->Code : nullptr;
    case TFilterSource::None:
        break;
    }
    return nullptr;
}

bool RowMatches(const TStatementFilterRow &row, TTable &table)
{
    const TField field = table.FieldByName(row.Field.trimmed());
    // A blank date reads as the first day of the date count, 30 December, so it compares
    // as 1230 against a month and day.
    if (field.Def().Kind == TFieldKind::Date && field.IsNull()) {
        const QString value = row.Value.trimmed();
        // Only a value under six characters is taken as a month and day: "12/30" loses its slash,
        // becomes 1230 and equals a blank date. Text that is no number counts as 0.
        if (value.size() < 6) {
            QString digits = value;
            digits.remove(u'/').remove(u'-').remove(u'.');
            bool ok = false;
            const int monthDay = digits.toInt(&ok);
            return CompareNumbers(row.Op, 1230, ok ? monthDay : 0);
        }
    }
    return RecordPassesFilter({&table, row.Field, row.Op, row.Value});
}

bool RecordMatches(const TStatementRun &run)
{
    for (const TStatementFilterRow &row : run.Filters) {
        TTable *table = FilterSourceTable(run, row.Source);
        // A row without a table is passed over and does not fail the record; this covers inactive
        // rows, and employee and code rows while no file form is open.
        if (!table)
            continue;
        if (!RowMatches(row, *table))
            return false;
    }
    return true;
}
