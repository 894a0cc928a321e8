#pragma once

#include "../data/fixturehelpers.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "patients/alertform.h"
#include "patients/patientform.h"
#include "schedule/bookclock.h"
#include "schedule/taskdetailform.h"
#include "schedule/taskform.h"
#include "schedule/taskremindform.h"
#include "shell/maincommands.h"

#include <QtTest>
#include <optional>

// A small practice for the task and wait-list tests: employees A (signed on) and DRB
// (Jane Doe), patients P1 (guarantor G1, kind "G") and P2, the billing code OV, and the
// clock at 3 March 2008 14:05 unless a test moves it.
class TTaskFixture
{
public:
    std::unique_ptr<TPracticeFixture> Practice;
    TFakeFileFormHost Host;
    std::unique_ptr<TFileForm> Form;
    QDateTime Now{QDate(2008, 3, 3), QTime(14, 5)};

    // Tables a test declares after the fixture close before the practice goes.
    ~TTaskFixture() { Stop(); }

    std::optional<TDialogRecorder> m_alertFormShown;

    bool Start()
    {
        Practice = std::make_unique<TPracticeFixture>();
        if (!Practice->Unavailable().isEmpty())
            return false;
        ResetFormValues();
        Form = Practice->Start(Host);
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        SetDateClock([this] { return Now.date(); });
        SetBookClock([this] { return Now; });
        ResetFormRegistry();
        ResetCommandActions();
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([](TAlertForm &) {});
        CurrentEmployee = QStringLiteral("A");
        DefaultProvider = QStringLiteral("A");
        AddEmployee(QStringLiteral("A"), QStringLiteral("ANN"), QStringLiteral("ADAMS"), {});
        AddEmployee(QStringLiteral("DRB"), QStringLiteral("JANE"), QStringLiteral("DOE"), {});
        Add(*Form->Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Paul"}, {"LASTNAME", "One"},
                             {"CLIENT", "G1"}, {"CLIENTTYPE", "G"}});
        Add(*Form->Patient, {{"CODE", "P2"}, {"FIRSTNAME", "Pia"}, {"MIDDLE", "M"},
                             {"LASTNAME", "Two"}, {"CLIENT", "P2"}, {"CLIENTTYPE", "S"}});
        Add(*Form->Code, {{"CODE", "OV"}, {"DESC", "Office visit"}});
        return !Form->Aborted;
    }

    void Stop()
    {
        // The registered windows hold tables of this practice.
        delete TaskForm;
        delete TaskDetailForm;
        delete TaskRemindForm;
        delete PatientForm;
        m_alertFormShown.reset();
        SetDateClock({});
        SetBookClock({});
        ResetFormRegistry();
        ResetCommandActions();
        CurrentEmployee.clear();
        DefaultProvider.clear();
        ResetFormValues();
        Form.reset();
        Practice.reset();
    }

    // An employee whose ADMIN grants exactly the features given (with the practice's
    // security on, they decide).
    void AddEmployee(const QString &code, const QString &first, const QString &last,
                     const QList<int> &features)
    {
        QString admin = PaddedAdmin(QString());
        for (int feature : features)
            SetAdminFlag(admin, feature + 1, true);
        Add(*Form->Employee,
            {{"EMPLOYEE", code}, {"FIRSTNAME", first}, {"LASTNAME", last}, {"ADMIN", admin}});
    }

    // Rows go in through cursors of their own, so no rule of the data module runs.
    qint64 Add(TTable &shared, const QVariantMap &values)
    {
        return AddThroughOwnCursor(shared, values);
    }

    qint64 AddTask(const QVariantMap &values)
    {
        QVariantMap row{{"DONE", "N"}, {"REMINDER", "N"}, {"PRT_KEY", "Z"}, {"PILOT_STAT", 1}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return Add(*Form->Task, row);
    }

    // The stored row of a record number, every field as read (an empty map when gone).
    QVariantMap Row(TTable &shared, qint64 recno)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        QVariantMap row;
        if (!cursor.GotoRecord(recno))
            return row;
        for (int i = 0; i < cursor.FieldCount(); ++i)
        {
            const TField field = cursor.Fields(i);
            row[field.FieldName()] = field.Def().Kind == TFieldKind::Date
                                         ? QVariant(field.AsDate())
                                         : (field.IsNull() ? QVariant() : field.AsString());
        }
        return row;
    }

    int Count(TTable &shared) { return CountRows(shared); }

    QList<qint64> RecordNumbers(TTable &shared)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        return cursor.OrderedRecordNumbers();
    }
};

// The text of a stored value (dates as yyyy-MM-dd, empty for NULL).
inline QString Stored(const QVariantMap &row, const char *field)
{
    const QVariant value = row.value(QLatin1String(field));
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? value.toDate().toString(Qt::ISODate) : QString();
    return value.toString().trimmed();
}
