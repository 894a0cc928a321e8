/*
 * Gives a lab test a running practice with one lab connection, whose spool folder lies in a
 * temporary directory. A test calls Start first, since the table helpers go through the form it
 * makes, then drops message files, drives the program and reads tables and folders back. The
 * destructor clears the program-wide hooks a test may have set, so that they don't reach the next
 * test.
 */
#pragma once

#include "../data/fixturehelpers.h"
#include "hl7fixture.h"

#include "billing/billnumbering.h"
#include "clinical/hl7spoolqueue.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/messagerecorder.h"
#include "framework/rtfdocument.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// Types into a field of the page it is on and leaves it with Enter.
inline void TypeOnPage(QLineEdit *edit, const QString &text)
{
    // In a QTabWidget a page's parent is the inner stack and its grandparent the tab widget, hence
    // the cast two levels up. The loop runs on to the top, so nested tab widgets are all switched.
    for (QWidget *page = edit->parentWidget(); page; page = page->parentWidget())
        if (auto *pages = qobject_cast<QTabWidget *>(page->parentWidget()
                                                         ? page->parentWidget()->parentWidget()
                                                         : nullptr))
            pages->setCurrentWidget(page);
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Typing starts at the first position, wherever the deletion left the cursor.
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A practice of its own per test, with a lab connection "CONN1" whose spool folder is a
// fresh folder, and the default lab reviewer DEFREV. Rows go in through cursors of their
// own, so no rule of the data module runs.
class TLabPractice
{
public:
    std::unique_ptr<TPracticeFixture> Practice;
    TFakeFileFormHost Host;
    std::unique_ptr<TFileForm> Form;
    QTemporaryDir Spool;

    // False means the fixture was unavailable or the form aborted; firm and connection are then
    // not set up, and Form is still null in the first case.
    bool Start()
    {
        Practice = std::make_unique<TPracticeFixture>();
        if (!Practice->Unavailable().isEmpty())
            return false;
        Form = Practice->Start(Host);
        if (Form->Aborted)
            return false;
        SetFirm({{"DEF_LABEMP", "DEFREV"}});
        AddConnection(QStringLiteral("CONN1"), QStringLiteral("SP"));
        return true;
    }
    ~TLabPractice()
    {
        SetLockRetryWait({});
        THL7SpoolQueue::MoveFileHook = {};
        ResetCommandActions();
        // The form goes before the practice that started it; Host, a member, outlives both.
        Form.reset();
        Practice.reset();
    }

    qint64 Add(TTable &shared, const QVariantMap &values)
    {
        return AddThroughOwnCursor(shared, values);
    }

    void SetFirm(const QVariantMap &values) { SetFirstRow(*Form->Firm, values); }

    void AddConnection(const QString &code, const QString &type)
    {
        Add(*Form->LabConnection, {{"CODE", code}, {"TYPE", type}, {"DIR", Spool.path()},
                                   {"FACILITY", "LABCO"}});
    }

    QString Incoming() const { return Spool.filePath(QStringLiteral("incoming")); }
    QString Processed() const { return Spool.filePath(QStringLiteral("processed")); }
    void Drop(const QString &name, const QByteArray &bytes)
    {
        WriteFile(Incoming() + u'/' + name, bytes);
    }
    static QStringList Files(const QString &folder)
    {
        // Hidden files are listed too, so a leftover dot file shows up; subfolders are not.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    // Every row, in record order, each field as text (RECORD and NOTES as they are).
    QList<QVariantMap> Rows(TTable &shared)
    {
        // A separate cursor leaves the shared table on its current row.
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        QList<QVariantMap> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            QVariantMap row;
            for (int i = 0; i < cursor.FieldCount(); ++i) {
                const TFieldDef &def = cursor.FieldDefs()[i];
                const TField field = cursor.Fields(i);
                const QString name = def.Name.toUpper();
                // This test comes first, so RECORD is kept as bytes whatever its kind. Further
                // down, a null logical becomes an invalid QVariant, which keeps it apart from
                // false.
                if (def.Kind == TFieldKind::Binary || name == u"RECORD")
                    row.insert(name, field.AsBytes());
                else if (def.Kind == TFieldKind::Date)
                    row.insert(name, field.AsDate());
                else if (def.Kind == TFieldKind::Logical)
                    row.insert(name, field.IsNull() ? QVariant() : QVariant(field.AsBoolean()));
                else
                    row.insert(name, field.AsString());
            }
            rows << row;
        }
        return rows;
    }

    static TRtfDocument Notes(const QVariantMap &lab)
    {
        return TRtfDocument::FromRtf(lab.value(QStringLiteral("NOTES")).toString().toLatin1());
    }
};
