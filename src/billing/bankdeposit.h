#pragma once

#include "data/engine/decimal.h"
#include "data/engine/fielddef.h"

#include <QDate>
#include <QString>

#include <functional>

class QWidget;
class TFileForm;

// The bank deposit sheet's work table for one day: the cash row and one row per check,
// built from the day's lines whose billing code is a check or marked for the deposit sheet.
// The table (DEP00 to DEP99, the first name free) has the field names of a transaction
// line, so the report definition "DEPOSIT" reads its rows as lines.
class TBankDepositRun
{
public:
    explicit TBankDepositRun(TFileForm &files) : m_files(files) {}

    QString BankName;
    QString BankAccount;
    QDate DepositDate;
    TMoney Cash;

    // Stores the bank name and account in the practice record (a failure is ignored), builds
    // the work table and returns its name. Throws EDatabaseError when no table can be made.
    QString Build();

    static TFieldDefs WorkTableFields();
    // "CHECK" and the note left-aligned, cut or padded to 40 characters.
    static QString CheckKey(const QString &notes);

private:
    void SaveBankFields();
    QString CreateWorkTable();

    TFileForm &m_files;
};

// Drops a bank deposit work table (nothing when it is gone already).
void DropDepositTable(const QString &name);

// What the custom print window is opened with.
struct TCustomPrintRequest
{
    QString ReportCode;
    QDate ReportDate;
    QString TableName; // the primary data source, read on IndexName
    QString IndexName;
};
// Opens the custom print window (registry 34) on a work table and returns it; set when the
// billing windows are registered (billingforms.cpp). Unset, the registry's window for the
// number is shown.
void SetCustomPrintHook(std::function<QWidget *(const TCustomPrintRequest &request)> hook);
// Opens the print window for the request and drops the request's table once that window
// closes, so no two runs share a name and no table is left behind.
QWidget *OpenCustomPrint(const TCustomPrintRequest &request);
