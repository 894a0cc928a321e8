/*
 * Collects one day's bank deposit in a temporary table and ties the life of that table to the
 * window that prints it. Build stores the bank texts, claims a table name, writes the cash row and
 * adds the day's check lines up by key, then returns the name. OpenCustomPrint hands the name to a
 * print window and attaches a dropper, which deletes the table when the window closes or is
 * destroyed. If filling the table fails, or no window can be had, the table is dropped at once.
 */
#include "billing/bankdeposit.h"

#include "billing/ledgerrules.h"
#include "billing/tablefields.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/formregistry.h"
#include "framework/standinform.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

using namespace billing;

namespace {

// A function-local static is constructed at its first use, so the hook can be set without regard
// to the order in which other static objects start.
std::function<QWidget *(const TCustomPrintRequest &)> &CustomPrintHook()
{
    static std::function<QWidget *(const TCustomPrintRequest &)> hook;
    return hook;
}

TDatabase &Data()
{
    return *PracticeData().Patient->Database();
}

// Numbers are padded to two digits: 7 gives DEP07 and 42 gives DEP42.
QString WorkTableName(int number)
{
    return QStringLiteral("DEP%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Drops the work table the print window read once that window closes.
class TDepositTableDropper : public QObject
{
public:
    // The window is the parent, so a window destroyed without a close event still takes this
    // object with it, and the destructor drops the table.
    TDepositTableDropper(QWidget *window, const QString &table)
        : QObject(window), m_table(table)
    {
        window->installEventFilter(this);
    }

    ~TDepositTableDropper() override { DropDepositTable(m_table); }

    // The name is cleared after the drop, because deleteLater runs the destructor later: by then
    // another run may have taken the same name, and a second drop would delete its table.
    // Returning false lets the window go on to handle the close itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            watched->removeEventFilter(this);
            DropDepositTable(m_table);
            m_table.clear();
            deleteLater();
        }
        return false;
    }

private:
    QString m_table;
};

} // namespace

// Build copies a line's fields by matching name, so a field renamed here would stay empty on the
// sheet. CODE_TYPE holds one character, which is why Build cuts the line's text to fit.
TFieldDefs TBankDepositRun::WorkTableFields()
{
    auto text = [](const char *name, int length) {
        return TFieldDef{QLatin1String(name), TFieldKind::Char, length, 0};
    };
    auto number = [](const char *name, int decimals) {
        return TFieldDef{QLatin1String(name), TFieldKind::Numeric, 15, decimals};
    };
    auto date = [](const char *name) {
        return TFieldDef{QLatin1String(name), TFieldKind::Date, 0, 0};
    };
    return {text("CLIENT", 10),   text("CLIENTTYPE", 1), text("PATIENT", 10),
            text("CODE", 10),     text("CODE_TYPE", 1),  date("DATE"),
            text("EMPLOYEE", 10), text("KEY", 60),       {QStringLiteral("NOTES"), TFieldKind::Memo, 0, 0},
            number("INVOICE", 0), text("USER_CODE", 10), date("USER_DATE"),
            date("AGE_DATE"),     text("MED_POS", 10),   text("MED_TOS", 10),
            number("AMOUNT", 2),  number("UNITS", 3),    number("EXTENDED", 2)};
}

// With the five letters of CHECK the key has 45 characters, within the 60 of KEY. Notes that agree
// in their first 40 characters give the same key and so count as one check.
QString TBankDepositRun::CheckKey(const QString &notes)
{
    return QStringLiteral("CHECK") + notes.left(40).leftJustified(40, u' ');
}

void TBankDepositRun::SaveBankFields()
{
    // The sheet is built all the same; the next run proposes the old texts.
    StoreFirmTexts(*m_files.Firm, {{"BANK_NAME", BankName}, {"BANK_ACCT", BankAccount}});
}

QString TBankDepositRun::CreateWorkTable()
{
    TDatabase &db = Data();
    TSqlDriver &driver = db.Driver();
    QString lastError;
    // First a name never used; with all hundred taken, one that no workstation has open (a
    // run that stopped before its print window closed left it behind).
    for (const bool reuse : {false, true}) {
        for (int number = 0; number <= 99; ++number) {
            const QString name = WorkTableName(number);
            // The lock spans the test, the delete and the create, so two workstations cannot both
            // find the same name free.
            if (!driver.TryLockTable(name, true))
                continue; // another workstation is making or reading it
            try {
                if (db.TableExists(name)) {
                    if (!reuse) {
                        driver.UnlockTable(name, true);
                        continue;
                    }
                    db.DeleteTable(name);
                }
                db.CreateTable(name, WorkTableFields(),
                               {TIndexDef{QStringLiteral("KEY"), QStringLiteral("KEY")}});
            } catch (const EDatabaseError &error) {
                lastError = error.Message();
                driver.UnlockTable(name, true);
                continue;
            }
            driver.UnlockTable(name, true);
            return name;
        }
    }
    // No engine error by now means that the second pass was turned away from each name by its
    // lock.
    throw EDatabaseError(lastError.isEmpty()
                             ? QStringLiteral("All deposit tables DEP00 to DEP99 are in use.")
                             : lastError);
}

QString TBankDepositRun::Build()
{
    SaveBankFields();
    const QString name = CreateWorkTable();
    TTable work(&Data());
    work.SetTableName(name);
    // Set before Open, so no one else reads the table while it is half filled.
    work.SetExclusive(true);
    work.SetIndexName(QStringLiteral("KEY"));
    try {
        work.Open();
        if (Cash > NearZero) {
            work.Append();
            Field(work, "DATE").SetAsDate(DepositDate);
            Field(work, "MED_TOS").SetAsString(QStringLiteral("CASH"));
            Field(work, "KEY").SetAsString(QStringLiteral("CASH"));
            Field(work, "AMOUNT").SetAsMoney(Cash);
            Field(work, "UNITS").SetAsInteger(1);
            Field(work, "EXTENDED").SetAsMoney(Cash);
            work.Post();
        }
        // The run's own cursor: the shared line table keeps its index and range.
        auto lines = OwnCursor(*m_files.Tran, QStringLiteral("DATE"));
        lines->SetRange({DepositDate}, {DepositDate});
        auto codes = OwnCursor(*m_files.Code, QStringLiteral("CODE"));
        for (lines->First(); !lines->Eof(); lines->Next()) {
            // A line whose code is not on file cannot be told to be a check and is left out.
            if (!codes->FindKey({Text(*lines, "CODE")}))
                continue;
            if (Text(*codes, "MED_TOS").toUpper() != u"CHECK"
                && !Field(*codes, "DEPOSIT").AsBoolean())
                continue;
            const QString notes = Field(*lines, "NOTES").AsString();
            const QString key = CheckKey(notes);
            const TMoney extended = Field(*lines, "EXTENDED").AsMoney();
            // Lines with the same note are parts of one check and share a row. A blank note
            // identifies no check, so such a line gets a row of its own.
            if (!notes.trimmed().isEmpty() && work.FindKey({key})) {
                work.Edit();
                // Payments are stored below zero, so subtracting adds them: 100.00 on the sheet
                // and a line of -25.50 give 125.50.
                const TMoney total = Field(work, "EXTENDED").AsMoney() - extended;
                Field(work, "AMOUNT").SetAsMoney(total);
                Field(work, "UNITS").SetAsInteger(1);
                Field(work, "EXTENDED").SetAsMoney(total);
            } else {
                work.Append();
                CopyMatchingFields(work, *lines);
                // These fields are set after the copy, which would otherwise overwrite them with
                // the line's own values.
                Field(work, "CODE_TYPE").SetAsString(Text(*lines, "CODE_TYPE").left(1));
                Field(work, "MED_TOS").SetAsString(QStringLiteral("CHECK"));
                Field(work, "KEY").SetAsString(key);
                Field(work, "AMOUNT").SetAsMoney(Field(*lines, "AMOUNT").AsMoney());
                Field(work, "UNITS").SetAsInteger(1);
                Field(work, "EXTENDED").SetAsMoney(-extended);
            }
            work.Post();
        }
        work.Close();
    } catch (...) {
        // The table must be closed before the drop, since this cursor holds it exclusively.
        work.Close();
        DropDepositTable(name);
        throw;
    }
    return name;
}

void DropDepositTable(const QString &name)
{
    // An empty name means that the table was dropped before; without FileForm there is no database
    // to reach.
    if (name.isEmpty() || !FileForm)
        return;
    try {
        TDatabase &db = Data();
        if (db.TableExists(name))
            db.DeleteTable(name);
    } catch (const EDatabaseError &) {
        // Still open somewhere: the next run takes another name.
    }
}

// Passing an empty function brings back the registry's window.
void SetCustomPrintHook(std::function<QWidget *(const TCustomPrintRequest &request)> hook)
{
    CustomPrintHook() = std::move(hook);
}

QWidget *OpenCustomPrint(const TCustomPrintRequest &request)
{
    QWidget *window = nullptr;
    if (CustomPrintHook()) {
        window = CustomPrintHook()(request);
    } else {
        EnsureRegisteredForm(34);
        window = RegisteredForm(34);
        if (auto *standIn = qobject_cast<TStandInForm *>(window))
            standIn->FormSetup();
    }
    // Without a window no close event would come, so the table is dropped here.
    if (!window) {
        DropDepositTable(request.TableName);
        return nullptr;
    }
    new TDepositTableDropper(window, request.TableName);
    return window;
}
