/*
 * Works the memo list and the memo editor as a user would, then compares the list with the rows
 * really stored. Actions that open a dialog need their answer queued in a recorder first, because
 * the click does not return until the dialog is closed. The tests depend on their order: the first
 * one builds the list window, and later ones use that window and the rows left by those before.
 * Filters, edits, deletion, spelling, printing and employee picks are covered.
 */
#include "../data/practicefixture.h"
#include "scriptedpicklist.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/exchangecommands.h"
#include "exchange/memoforms.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "framework/spellingform.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// Qt Test runs the slots in the order declared here. A test moved or run alone may find no list
// window, or different memos.
class TstMemos : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    QTemporaryDir m_files;
    // Set by the factory in employeeListsFillTheCodes and null before that; deleting it in the
    // cleanup is harmless either way.
    TScriptedPickList *m_picks = nullptr; // the registered employee list

    // Reads through a table of its own, opened anew at each call, so it sees saved rows and does
    // not move the cursor the list window uses. It also returns rows that the list hides.
    QList<QVariantMap> Stored()
    {
        TTable memos;
        CloneTableSettings(memos, *m_form->PilotMemos);
        memos.Open();
        QList<QVariantMap> rows;
        for (memos.First(); !memos.Eof(); memos.Next())
            rows << QVariantMap{{"EMPLOYEE", memos.FieldByName("EMPLOYEE").AsString()},
                                {"CATEGORY", memos.FieldByName("CATEGORY").AsString()},
                                {"DESC", memos.FieldByName("DESC").AsString()},
                                {"NOTES", memos.FieldByName("NOTES").AsString()},
                                {"PILOT_STAT", memos.FieldByName("PILOT_STAT").AsInteger()}};
        return rows;
    }

    // Builds an answer that fills in the editor and clicks OK. A null string leaves its field
    // alone, while an empty one that is not null clears it: QString() keeps the notes, QString("")
    // wipes them.
    static TDialogRecorder::TAnswer Type(const QString &employee, const QString &notes)
    {
        // Captures by value, since the arguments are gone by the time the dialog opens. The cast
        // is unchecked, so the answer may be queued only for the memo editor.
        return [=](QDialog &dialog) {
            auto &editor = static_cast<TMemoEditForm &>(dialog);
            if (!employee.isNull()) {
                editor.DBEditEmployee->clear();
                QTest::keyClicks(editor.DBEditEmployee, employee);
            }
            if (!notes.isNull())
                editor.DBMemo1->setPlainText(notes);
            editor.BitBtnOK->click();
            // Passes on the dialog's own result, so an editor that refused OK is not reported as
            // accepted.
            return editor.result();
        };
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        for (const char *code : {"JOHN", "JONES", "MARY"})
            AddEmployeeWithFeatures(*m_form->Employee, code, {});
        // Two memos for JOHN and one each for JONES and MARY. Only "Synced" has a PILOT_ID other
        // than 0, which decides later whether an emptied memo is deleted or just marked.
        for (const auto &[employee, category, desc, pilot] :
             {std::tuple{"JOHN", "Lab", "Call lab", 0}, {"JONES", "Phone", "Ring back", 0},
              {"MARY", "Lab", "Mary's lab", 0}, {"JOHN", "Misc", "Synced", 7}})
            AddThroughOwnCursor(*m_form->PilotMemos,
                                {{"EMPLOYEE", employee}, {"CATEGORY", category},
                                 {"DESC", desc}, {"NOTES", desc}, {"PILOT_ID", pilot}});
        ResetFormRegistry();
        RegisterTransferCommands();
    }

    void cleanupTestCase()
    {
        // The windows go first, while the practice form and its tables still exist.
        delete MemoListForm;
        delete MemoEditForm;
        delete SpellingForm;
        SpellingForm = nullptr;
        delete m_picks;
        m_form.reset();
        m_fixture.reset();
    }

    void filters()
    {
        // Builds the list window that MemoListForm points to; the other tests use that pointer
        // without asking for the window again.
        EnsureRegisteredForm(81);
        TMemoListForm &list = *MemoListForm;
        list.FormShow();
        list.MaskEdit1->clear();
        QCOMPARE(list.Descriptions().size(), 4);
        // Typed key by key, as the list filters while the user types. "JO" matches the start of
        // both JOHN and JONES, so three of the four memos remain.
        QTest::keyClicks(list.MaskEdit1, "JO");
        QCOMPARE(list.Descriptions(), (QStringList{"Call lab", "Synced", "Ring back"}));
        list.MaskEdit1->clear();
        // Lower case on purpose: it has to find the two memos whose category is "Lab".
        QTest::keyClicks(list.Edit1, "lab");
        QCOMPARE(list.Descriptions(), (QStringList{"Call lab", "Mary's lab"}));
        list.Edit1->clear();
    }

    void editorChecksAndSaves()
    {
        TMemoListForm &list = *MemoListForm;
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        list.FormShow();
        list.MaskEdit1->setText("MARY");
        list.Edit1->setText("Todo");
        // An empty list: Edit starts a new memo with the filter's employee and category.
        QVERIFY(list.Descriptions().isEmpty());
        // The first line is 101 characters long. The description takes that line alone, cut to
        // 100, so neither the last x nor "second line" appears in the list.
        dialogs.Answer(Type(QString(), QString(101, u'x') + "\nsecond line"));
        QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
        QCOMPARE(list.Descriptions(), QStringList{QString(100, u'x')});
        // Counts on the new memo coming last in the table's order.
        QVariantMap added = Stored().last();
        QCOMPARE(added["EMPLOYEE"].toString(), "MARY");
        QCOMPARE(added["CATEGORY"].toString(), "Todo");
        // A new memo is stored with PILOT_STAT 1; one emptied but kept gets 2 in the next test.
        QCOMPARE(added["PILOT_STAT"].toInt(), 1);

        // An unknown employee keeps the editor open; Cancel then leaves nothing stored.
        const int before = Stored().size();
        // Clicks OK and notes whether the editor refused, then cancels so that the click in the
        // test can return. The 1 or 0 it returns is what the recorder reports as the result.
        dialogs.Answer([](QDialog &dialog) {
            auto &editor = static_cast<TMemoEditForm &>(dialog);
            editor.DBEditEmployee->setText("NOBODY");
            editor.DBMemo1->setPlainText("text");
            editor.BitBtnOK->click();
            const bool stayed = editor.result() != QDialog::Accepted;
            editor.BitBtnCancel->click();
            return stayed ? 1 : 0;
        });
        QTest::mouseClick(list.BitBtnAdd, Qt::LeftButton);
        QCOMPARE(messages.Last().text, "Invalid employee code.");
        QCOMPARE(dialogs.Dialogs().last().result, 1);
        QCOMPARE(Stored().size(), before);
    }

    void emptiedMemoIsDeletedOrMarked()
    {
        TMemoListForm &list = *MemoListForm;
        TDialogRecorder dialogs;
        list.FormShow();
        list.MaskEdit1->setText("JOHN");
        list.Edit1->clear();
        QCOMPARE(list.Descriptions(), (QStringList{"Call lab", "Synced"}));
        // Row 1, "Synced", is emptied first, so "Call lab" is still at row 0 for the second edit.
        list.DBGrid1->selectRow(1);
        dialogs.Answer(Type(QString(), QString("")));
        QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
        list.DBGrid1->selectRow(0);
        dialogs.Answer(Type(QString(), QString("")));
        QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
        QVERIFY(list.Descriptions().isEmpty());
        QList<QVariantMap> john;
        // Counts in the table, since the list shows neither memo any more. "Call lab", with
        // PILOT_ID 0, is gone; "Synced", with 7, stays as an empty row marked 2.
        for (const QVariantMap &row : Stored())
            if (row["EMPLOYEE"] == "JOHN")
                john << row;
        QCOMPARE(john.size(), 1);
        QCOMPARE(john[0]["PILOT_STAT"].toInt(), 2);
        QCOMPARE(john[0]["DESC"].toString(), "");
    }

    void editorSpellsAndPrints()
    {
        RegisterSpellingForm();
        TMemoListForm &list = *MemoListForm;
        list.FormShow();
        list.MaskEdit1->setText("MARY");
        list.Edit1->setText("Lab");
        const QString pdf = m_files.filePath("memo.pdf");
        bool spelled = false, cancelledPrintsNothing = false;
        TDialogRecorder dialogs;
        // Runs inside the click on Edit further down, while the editor is open. The captured
        // variables belong to the test and carry the findings out, to be checked after the editor
        // has closed.
        dialogs.Answer([&](QDialog &dialog) {
            auto &editor = static_cast<TMemoEditForm &>(dialog);
            TMessageRecorder messages;
            editor.BitBtnSpell->click();
            spelled = RegisteredForm(40) && RegisteredForm(40) == SpellingForm
                      && editor.DBMemo1->toPlainText() == "Mary's lab";
            // A second recorder for the print dialogs, used in the order queued: the first is
            // rejected, the second accepted. They do not count in the outer recorder, which sees
            // just the editor.
            TDialogRecorder printDialogs;
            printDialogs.Answer(QDialog::Rejected);
            printDialogs.Answer([&pdf](QDialog &shown) {
                // Sends the output to a file before the dialog is accepted, so the test needs no
                // real printer.
                QPrinter *printer = static_cast<QPrintDialog &>(shown).printer();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(pdf);
                return int(QDialog::Accepted);
            });
            editor.BitBtnPrint->click();
            // Must be read between the two clicks, because the second one creates the file.
            cancelledPrintsNothing = !QFile::exists(pdf);
            editor.BitBtnPrint->click();
            // Leaves through Cancel, so the memo stays as it was for later tests.
            editor.BitBtnCancel->click();
            return editor.result();
        });
        QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
        QCOMPARE(dialogs.Count(), 1);
        QVERIFY(spelled);
        QVERIFY(cancelledPrintsNothing);
        QVERIFY(QFileInfo(pdf).size() > 0);
    }

    void employeeListsFillTheCodes()
    {
        // The factory has to be registered before the next call, which builds the list and so sets
        // m_picks.
        RegisterFormFactory(5, [this] {
            return m_picks = new TScriptedPickList(m_form->Employee, "EMPLOYEE");
        });
        EnsureRegisteredForm(5);
        TMemoListForm &list = *MemoListForm;
        list.FormShow();
        list.MaskEdit1->setText("J");
        // [F5] anywhere in the list window, here on the grid.
        m_picks->Choice = "JONES";
        // The grid has the key press, yet the employee filter must supply the search text and
        // receive the choice.
        QTest::keyClick(list.DBGrid1, Qt::Key_F5);
        QCOMPARE(m_picks->Searched, QStringList{"J"});
        QCOMPARE(list.MaskEdit1->text(), "JONES");
        QCOMPARE(list.Descriptions(), QStringList{"Ring back"});

        // In the editor, [F5] in the employee code; the list's choice is stored on OK.
        TDialogRecorder dialogs;
        // The editor opens on JONES's memo, so "JONES" is the text its list searches for, and MARY
        // replaces it.
        dialogs.Answer([this](QDialog &dialog) {
            auto &editor = static_cast<TMemoEditForm &>(dialog);
            m_picks->Choice = "MARY";
            QTest::keyClick(editor.DBEditEmployee, Qt::Key_F5);
            editor.BitBtnOK->click();
            return editor.result();
        });
        QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
        QCOMPARE(m_picks->Searched.last(), "JONES");
        // Looks for MARY and "Ring back" in the same row, which shows that the memo changed hands.
        bool moved = false;
        for (const QVariantMap &row : Stored())
            moved |= row["EMPLOYEE"] == "MARY" && row["DESC"] == "Ring back";
        QVERIFY(moved);
        // Back to JONES for the test that follows.
        list.MaskEdit1->setText("MARY");
        m_picks->Choice = "JONES";
        // Makes the same change the other way, this time with the button instead of [F5].
        dialogs.Answer([](QDialog &dialog) {
            auto &editor = static_cast<TMemoEditForm &>(dialog);
            QTest::mouseClick(editor.SpeedButtonEmployee, Qt::LeftButton);
            editor.BitBtnOK->click();
            return editor.result();
        });
        // MARY has other memos by now, so the row is found by its description and not by a fixed
        // number.
        list.DBGrid1->selectRow(int(list.Descriptions().indexOf("Ring back")));
        QTest::mouseClick(list.BitBtnEdit, Qt::LeftButton);
        list.MaskEdit1->setText("JONES");
        QCOMPARE(list.Descriptions(), QStringList{"Ring back"});
    }

    void listDeleteRemovesTheRow()
    {
        TMemoListForm &list = *MemoListForm;
        TMessageRecorder messages;
        list.FormShow();
        list.MaskEdit1->setText("JONES");
        // The confirmation is answered in advance, because the click on Delete waits for it.
        messages.Answer(mrYes);
        QTest::mouseClick(list.BitBtnDelete, Qt::LeftButton);
        QCOMPARE(messages.Last().text, "Delete memo?");
        QVERIFY(list.Descriptions().isEmpty());
        // "Ring back" was the only memo of JONES and has PILOT_ID 0, so no row may be left, not
        // even a marked one.
        for (const QVariantMap &row : Stored())
            QVERIFY(row["EMPLOYEE"] != "JONES");
    }
};

// Supplies main for the class; the moc include must come after the class declaration.
QTEST_MAIN(TstMemos)
#include "tst_memos.moc"
