/*
 * Sets up a practice, its data module and employee rows for tests that sign on or change rights.
 * The constructor starts the module only when the practice is available; otherwise m_form stays
 * null and the members that reach through it must not be called. AddEmployee() writes through the
 * module's shared table, while the two Stored readers open a table of their own and so leave that
 * cursor where it is.
 */
#pragma once

#include "../data/practicefixture.h"

#include "data/accessrights.h"
#include "data/optionset.h"
#include "data/secretstore.h"
#include "framework/formglobals.h"
#include "framework/messagerecorder.h"
#include "modalhelpers.h"
#include "shell/employeepicker.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// A practice with its data module started, for the sign-on and security windows, and the
// employees they work on.
class TSignOnFixture
{
public:
    struct TEmployeeRow
    {
        QString Code = {};
        QString Admin = {};    // padded to 200 when stored
        QString Password = {}; // stored in the secret store with its mark
        QString FirstName = {};
        QString LastName = {};
        QString Location = {};
        bool Inactive = false;
        int IconSet = 0;
        int GridColor = 0;
        bool NoGridLines = false;
    };

    TSignOnFixture()
    {
        ResetFormValues();
        if (!m_practice.Unavailable().isEmpty())
            return;
        m_form = m_practice.Start(m_host);
    }
    ~TSignOnFixture()
    {
        // Cleared before the module goes, so that no picker set by a test outlives the data it may
        // use.
        SetEmployeePicker({});
        m_form.reset();
    }

    TPracticeFixture &Practice() { return m_practice; }
    TFakeFileFormHost &Host() { return m_host; }
    TFileForm &Form() { return *m_form; }
    TTable &Employee() { return *m_form->Employee; }

    void AddEmployee(const TEmployeeRow &row)
    {
        QString admin = PaddedAdmin(row.Admin);
        // The password itself goes to the secret store under the employee's code; ADMIN gets just
        // the mark, which must be set before the row is written.
        if (!row.Password.isEmpty()) {
            PracticeSecretStore().Set(row.Code, TSecretKind::Password, row.Password);
            SetSecretMark(admin, TSecretKind::Password, true);
        }
        TTable &employee = Employee();
        employee.Insert();
        employee.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(row.Code);
        employee.FieldByName(QStringLiteral("ADMIN")).SetAsString(admin);
        employee.FieldByName(QStringLiteral("FIRSTNAME")).SetAsString(row.FirstName);
        employee.FieldByName(QStringLiteral("LASTNAME")).SetAsString(row.LastName);
        employee.FieldByName(QStringLiteral("LOCATION")).SetAsString(row.Location);
        employee.FieldByName(QStringLiteral("INACTIVE")).SetAsBoolean(row.Inactive);
        employee.FieldByName(QStringLiteral("ICON_SET")).SetAsInteger(row.IconSet);
        employee.FieldByName(QStringLiteral("GRID_COLOR")).SetAsInteger(row.GridColor);
        employee.FieldByName(QStringLiteral("GRID_NLINE")).SetAsBoolean(row.NoGridLines);
        employee.Post();
    }

    // The row as stored now, read past the data module's cursor.
    QString StoredAdmin(const QString &code)
    {
        TTable employee(m_form->Database());
        employee.SetTableName(m_form->Employee->TableName());
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        employee.Open();
        // An unknown code gives an empty string; a found row is padded, so callers can index its
        // positions.
        if (!employee.FindKey({code}))
            return {};
        return PaddedAdmin(employee.FieldByName(QStringLiteral("ADMIN")).AsString());
    }
    QStringList StoredFieldTexts(const QString &code)
    {
        TTable employee(m_form->Database());
        employee.SetTableName(m_form->Employee->TableName());
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        employee.Open();
        QStringList texts;
        if (employee.FindKey({code})) {
            for (int i = 0; i < employee.FieldCount(); ++i)
                texts << employee.Fields(i).AsString();
        }
        return texts;
    }

    void SetPracticeSecurity(bool on)
    {
        TPracticeOptionSet options;
        // Loaded first so that Save() writes the other options back as they were.
        options.Load();
        options.SetFlag(SecuritySwitchPosition, on);
        QVERIFY(options.Save());
    }

    bool PositionOn(const QString &code)
    {
        // Moves the shared cursor and leaves its index on EMPLOYEE; the result is false when no
        // row has the code.
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        return Employee().FindKey({code});
    }

private:
    // Members are destroyed in reverse order, so the form goes before its host and the practice.
    TPracticeFixture m_practice;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
};

// ADMIN with "X" at the 1-based positions.
inline QString AdminWith(const QList<int> &positions)
{
    QString admin(AdminLength, u' ');
    // Position 1 is index 0, so {1, 5} marks indexes 0 and 4; a position must lie from 1 to
    // AdminLength.
    for (int position : positions)
        admin[position - 1] = u'X';
    return admin;
}

