#pragma once

#include "../data/fixturehelpers.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "billing/billnumbering.h"
#include "data/accessrights.h"
#include "data/audittrail.h"
#include "data/engine/errors.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/alertform.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <optional>

// Runs the step on the modal window of type T once it shows (a window that runs its own
// modal loop, past the dialog seam).
template <class T>
void WhenModalShows(std::function<void(T &)> step)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(*window);
    });
    timer->start();
}

// Answers the code list that opens next: shown takes the names of the New, Edit and Delete
// buttons it shows, and Enter picks the row it stands on (the list is cancelled when that
// chose nothing).
inline void PickOnCodeList(QStringList &shown)
{
    shown = QStringList{QStringLiteral("no list")};
    WhenModalShows<TCodeList>([&shown](TCodeList &list) {
        shown.clear();
        for (QPushButton *button : {list.BitBtnNew, list.BitBtnEdit, list.BitBtnDelete})
            if (!button->isHidden())
                shown << button->objectName();
        QTest::keyClick(list.EditSearch, Qt::Key_Return);
        if (list.isVisible())
            list.BitBtnCancelClick();
    });
}

// A practice for the transaction entry tests: a signed-on employee ANN, the provider DR1,
// the clock at 15 July 2008 14:05, and helpers that write rows past every posting rule and
// drive the window the way its callers do.
class TBillingFixture
{
public:
    std::unique_ptr<TPracticeFixture> Practice;
    TFakeFileFormHost Host;
    std::unique_ptr<TFileForm> Form;
    QDateTime Now{QDate(2008, 7, 15), QTime(14, 5)};
    QList<int> Waits;

    std::optional<TDialogRecorder> m_alertFormShown;

    bool Start()
    {
        Practice = std::make_unique<TPracticeFixture>();
        if (!Practice->Unavailable().isEmpty())
            return false;
        Form = Practice->Start(Host);
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        SystemDate = Now;
        SetDateClock([this] { return Now.date(); });
        TAuditForm::SetClock([this] { return Now; });
        SetLockRetryWait([this](int milliseconds) { Waits << milliseconds; });
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([](TAlertForm &) {});
        ResetFormRegistry();
        ResetCommandActions();
        RegisterBillingForms();
        CurrentEmployee = QStringLiteral("ANN");
        Add(*Form->Employee, {{"EMPLOYEE", "ANN"}, {"LASTNAME", "Clerk"},
                              {"ADMIN", PaddedAdmin(QString())}});
        Add(*Form->Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"},
                              {"ADMIN", PaddedAdmin(QString())}});
        return !Form->Aborted;
    }

    void Stop()
    {
        SetLockRetryWait({});
        TAuditForm::SetClock({});
        SetDateClock({});
        m_alertFormShown.reset();
        TerminalServerMode = false;
        DentalMode = false;
        ResetFormRegistry();
        ResetCommandActions();
        Form.reset();
        Practice.reset();
    }

    // Rows go in through cursors of their own, so no rule of the data module runs.
    qint64 Add(TTable &shared, const QVariantMap &values)
    {
        return AddThroughOwnCursor(shared, values);
    }

    // A billing code described by its own code, written past every rule.
    void AddCode(const QString &code, const QString &type, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CODE_TYPE", type}, {"DESC", code}};
        values.insert(more);
        Add(*Form->Code, values);
    }

    void Clear(TTable &shared) { ClearRows(shared); }

    void SetFields(TTable &shared, const QString &tag, const QVariantList &key,
                   const QVariantMap &values)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
        if (!tag.isEmpty() && !cursor.FindKey(key))
            QFAIL("no such row");
        if (tag.isEmpty())
            cursor.First();
        cursor.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        cursor.Post();
    }

    void SetFirm(const QVariantMap &values) { SetFirstRow(*Form->Firm, values); }

    // The row with the key, as text of each named field (empty map when there is none).
    QVariantMap Row(TTable &shared, const QString &tag, const QVariantList &key)
    {
        return KeyedRow(shared, tag, key);
    }

    int Count(TTable &shared) { return CountRows(shared); }

    // What a bill's stored balance must be: the EXTENDED of its lines summed.
    TMoney LinesTotal(qint64 bill)
    {
        TTable lines;
        CloneTableSettings(lines, *Form->Tran);
        lines.SetIndexName(QStringLiteral("INVOICE"));
        lines.Open();
        lines.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        TMoney total;
        for (lines.First(); !lines.Eof(); lines.Next())
            total += lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        return total;
    }

    // Security on, ANN holding exactly the features given.
    void SetRights(const QList<int> &features)
    {
        QVERIFY(SetEmployeeRights(*Form->Employee, QStringLiteral("ANN"), features));
    }

    void SecurityOff() { SetPracticeSecuritySwitch(false); }

    TBillingForm *Window(bool estimates = false, bool unattended = true)
    {
        TBillingForm *window = nullptr;
        CreateLocalisedForm(window);
        window->EstimateMode = estimates;
        window->Unattended = unattended;
        window->FormSetup();
        return window;
    }

    // Fills the header as a caller does and enters the grid.
    bool Open(TBillingForm *window, const QString &patient, const QString &bill = {},
              const QDate &date = QDate(2008, 7, 15), const QString &provider = "DR1")
    {
        window->MaskEditPatient->setText(patient);
        window->MaskEditPatientExit();
        window->MaskEditBill->setText(bill);
        window->MaskEditBillExit();
        window->MaskEditDate->setText(date.isValid() ? DateToShortText(date) : BlankDate);
        window->MaskEditProvider->setText(provider);
        window->DBGrid1Enter();
        return window->BillOpen();
    }

    // Posts a new line through the window's line table; false when a rule refused it (the
    // line is then still in insert).
    bool Post(TBillingForm *window, const QVariantMap &values)
    {
        TTable &lines = *window->TableTran;
        if (lines.State() == TDataSetState::Browse)
            lines.Append();
        for (auto it = values.begin(); it != values.end(); ++it)
            lines.FieldByName(it.key()).SetValue(it.value());
        try {
            lines.Post();
        } catch (const EAbort &) {
            return false;
        }
        return true;
    }

    void Close(TBillingForm *&window)
    {
        window->ReleaseOnClose = false;
        window->close();
        delete window;
        window = nullptr;
    }

    // Another workstation on the same data, its connection named holder.
    std::unique_ptr<TDatabase> OtherSession(const QString &holder)
    {
        TConnectionParams params = Practice->Engine().Params();
        params.Holder = holder;
        return std::make_unique<TDatabase>(params);
    }

    std::unique_ptr<TTable> OtherCursor(TDatabase &db, TTable &shared, const QString &tag)
    {
        auto cursor = std::make_unique<TTable>(&db);
        cursor->SetTableName(shared.TableName());
        cursor->SetIndexName(tag);
        cursor->Open();
        return cursor;
    }
};

inline QVariant Money(const char *text)
{
    return QVariant::fromValue(*TDecimal::Parse(QLatin1String(text), 2));
}

// Every row of every table of the practice, each field that is not empty as text under its
// name, by table and record number.
using TPracticeRows = QMap<QString, QMap<qint64, QMap<QString, QString>>>;

inline QString PracticeTableLabel(const TFileForm &files, const TTable &shared)
{
    const QList<std::pair<const TTable *, const char *>> names{
        {files.Tran, "Tran"},       {files.Invoice, "Invoice"}, {files.Patient, "Patient"},
        {files.Contact, "Contact"}, {files.Deposit, "Deposit"}, {files.Firm, "Firm"}};
    for (const auto &[table, name] : names)
        if (table == &shared)
            return QLatin1String(name);
    return shared.TableName();
}

inline TPracticeRows PracticeRows(const TFileForm &files)
{
    TPracticeRows rows;
    for (TTable *shared : files.Tables()) {
        TTable cursor;
        CloneTableSettings(cursor, *shared);
        try {
            cursor.Open();
        } catch (const EDatabaseError &) {
            continue; // a table this practice has not made
        }
        auto &table = rows[PracticeTableLabel(files, *shared)];
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            auto &row = table[cursor.RecNo()];
            for (int i = 0; i < cursor.FieldCount(); ++i) {
                const QString value = cursor.Fields(i).AsString();
                if (!value.trimmed().isEmpty())
                    row.insert(cursor.FieldDefs()[i].Name.toUpper(), value);
            }
        }
    }
    return rows;
}

// A row named by what identifies it in its table, not by its record number, which the
// engines give out differently.
inline QString PracticeRowLabel(const QString &table, const QMap<QString, QString> &row)
{
    QStringList key;
    for (const char *name : {"INVOICE", "ITEM", "CODE", "PATIENT", "CHECK_NO"})
        if (row.contains(QLatin1String(name)))
            key << row.value(QLatin1String(name)).trimmed();
    return key.isEmpty() ? table : table + u' ' + key.join(u'/');
}

// What changed from before to after: "+ label: FIELD=value ..." for a new row, "- label" for
// a removed one and "~ label: FIELD=old>new ..." for a changed one, tables and rows in order.
// A row not listed is as it was.
inline QStringList PracticeChanges(const TPracticeRows &before, const TPracticeRows &after)
{
    QStringList changes;
    for (auto table = after.begin(); table != after.end(); ++table) {
        const auto old = before.value(table.key());
        for (auto row = table->begin(); row != table->end(); ++row) {
            QStringList fields;
            if (!old.contains(row.key())) {
                for (auto field = row->begin(); field != row->end(); ++field)
                    fields << field.key() + u'=' + field.value();
                changes << QStringLiteral("+ ") + PracticeRowLabel(table.key(), *row)
                               + QStringLiteral(": ") + fields.join(u' ');
                continue;
            }
            const auto &was = old[row.key()];
            QStringList names = row->keys() + was.keys();
            names.removeDuplicates();
            names.sort();
            for (const QString &name : names)
                if (was.value(name) != row->value(name))
                    fields << name + u'=' + was.value(name) + u'>' + row->value(name);
            if (!fields.isEmpty())
                changes << QStringLiteral("~ ") + PracticeRowLabel(table.key(), *row)
                               + QStringLiteral(": ") + fields.join(u' ');
        }
        for (auto row = old.begin(); row != old.end(); ++row)
            if (!table->contains(row.key()))
                changes << QStringLiteral("- ") + PracticeRowLabel(table.key(), *row);
    }
    return changes;
}

// The titles of a grid's shown columns that are narrower than the title's text with the
// header's margins: a column staff would see cut.
inline QStringList CutColumnTitles(const QTableView &grid)
{
    QStringList cut;
    const QHeaderView *header = grid.horizontalHeader();
    const QAbstractItemModel *model = grid.model();
    if (!model)
        return cut;
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < model->columnCount(); ++column) {
        if (grid.isColumnHidden(column))
            continue;
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        if (grid.columnWidth(column) < header->fontMetrics().horizontalAdvance(title) + margins)
            cut << title;
    }
    return cut;
}
