/*
 * Drives the lab connection list and its editor from the main menu, the lab import that chooses a
 * connection in that list, and the billing code window that picks one with F5. Dialogs are
 * answered by functions queued in a TDialogRecorder, so an answer has to be set before the command
 * that opens its dialog; messages land in a TMessageRecorder. The editor is not answered that way:
 * it is looked up among the application's widgets once the menu command has returned, and flushing
 * deferred deletes makes its closing visible. Each test starts its own practice and is skipped if
 * that fails.
 */
#include "labfixture.h"

#include "billing/codeform.h"
#include "clinical/clinicalforms.h"
#include "clinical/editlabsource.h"
#include "clinical/labconnectionlist.h"
#include "data/engine/table.h"
#include "framework/callback.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/reportlistform.h"
#include "reports/reportsforms.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers the connection list: checks which buttons it shows, puts it on the row of code
// (none: stays on the first) and clicks the button.
TDialogRecorder::TAnswer ClickInList(const char *button, const QString &code = {},
                                     QStringList *shown = nullptr)
{
    // Captures by value, because the answer runs after this function has returned. The button name
    // and the list behind shown are still plain pointers, so they must outlive the dialog. The
    // cast to a reference throws if a different dialog opens.
    return [=](QDialog &dialog) {
        auto &list = dynamic_cast<TLabConnectionList &>(dialog);
        // isHidden() reports buttons that were hidden themselves, even if the dialog as a whole is
        // not on screen, so the names collected are those the chosen mode offers.
        if (shown)
            for (QPushButton *b : list.findChildren<QPushButton *>())
                if (!b->isHidden())
                    *shown << b->objectName();
        // Has to come before the click, since the buttons act on the table's current row.
        if (!code.isEmpty())
            list.TableConnection->FindKey({code});
        list.findChild<QPushButton *>(QLatin1String(button))->click();
        // The click has already set the dialog's result; passing it on lets the caller see the
        // same outcome as after a user's click.
        return list.result();
    };
}

// Returns null when no editor is open. The tests close one editor before they open the next, so
// the first match is the right one.
TEditLabSource *OpenEditor()
{
    // In the main window's MDI area, which is not shown here: shown means not hidden.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *editor = qobject_cast<TEditLabSource *>(widget); editor && !editor->isHidden())
            return editor;
    return nullptr;
}

// Sends real key events instead of setting the text, so the field's own handling runs, such as
// raising the facility to upper case. Selecting everything first makes the typed text replace what
// was there.
void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

// The main menu's lab connections and lab import, the connection list and its editor.
class TstLabConnections : public QObject
{
    Q_OBJECT

private slots:
    void menuImportsTheChosenConnection()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // The practice already has CONN1. AAA sorts before it, so an import that ignored the
        // chosen row and took the first one would record the wrong connection.
        lab.AddConnection(QStringLiteral("AAA"), QStringLiteral("DU"));
        lab.Drop(QStringLiteral("r.hl7"), THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX")));
        RegisterClinicalForms();
        // Declared after the practice and so destroyed before it, while the tables are still
        // there.
        TMainForm mainForm;
        TDialogRecorder dialogs;
        QStringList shown;
        dialogs.Answer(ClickInList("BitBtnImport", QStringLiteral("CONN1"), &shown));
        TMessageRecorder recorder;
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuImportLabs")));
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().title, QStringLiteral("Import HL7 Labs"));
        // findChildren() follows the object tree, so the names are sorted before comparing. Opened
        // for an import, the list offers Import and Cancel, without the buttons that change
        // connections.
        shown.sort();
        QCOMPARE(shown, (QStringList{"BitBtnCancel", "BitBtnImport"}));
        QCOMPARE(Texts(recorder), QStringList{"1 labs processed."});
        QCOMPARE(lab.Rows(*lab.Form->Labs).size(), 1);
        QCOMPARE(lab.Rows(*lab.Form->Labs).first().value("RECORDED").toString(),
                 QStringLiteral("CONN1"));

        // The list opens on the first connection in code order; Cancel imports nothing.
        QString first;
        // The captured variables are used while RunCommand() runs below, within the same scope, so
        // holding them by reference is enough.
        dialogs.Answer([&](QDialog &dialog) {
            auto &list = dynamic_cast<TLabConnectionList &>(dialog);
            first = list.TableConnection->FieldByName(QStringLiteral("CODE")).AsString();
            list.BitBtnCancel->click();
            return list.result();
        });
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuImportLabs")));
        QCOMPARE(first, QStringLiteral("AAA"));
        // Still the single message from the first import, so cancelling reported nothing.
        QCOMPARE(recorder.Count(), 1);
    }

    void newAndEditedConnection()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.SetFirm({{"DS_SYNC_ID", 1}});
        {
            // Removes the connection the practice comes with, so that the row counts below speak
            // of the new one alone. A separate cursor leaves the position of the shared table
            // untouched, and the block ends its life right after the deletion.
            TTable cursor;
            CloneTableSettings(cursor, *lab.Form->LabConnection);
            cursor.Open();
            cursor.First();
            cursor.Delete();
        }
        lab.Add(*lab.Form->Contact, {{"CODE", "VALLEY"}, {"COMPANY", "Valley Lab"}});
        RegisterClinicalForms();
        TMainForm mainForm;
        TDialogRecorder dialogs;
        QStringList shown;
        dialogs.Answer(ClickInList("BitBtnNew", {}, &shown));
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuLabConnections")));
        QCOMPARE(dialogs.Dialogs().first().title, QStringLiteral("Lab Connections"));
        shown.sort();
        QCOMPARE(shown, (QStringList{"BitBtnCancel", "BitBtnDelete", "BitBtnEdit", "BitBtnNew",
                                     "BitBtnOK"}));
        // A QPointer turns null when the editor is destroyed. Later checks use this to tell an
        // editor that closed from one that stayed open.
        QPointer<TEditLabSource> editor = OpenEditor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Lab Connection"));
        // A new connection may be given an ID by hand, so the edit field is offered; for an
        // existing one the plain text takes its place, as checked further down.
        QVERIFY(!editor->DBEditCode->isHidden());
        QVERIFY(editor->DBTextCode->isHidden());
        Type(editor->DBEditFacility, QStringLiteral("valley"));
        QCOMPARE(editor->DBEditFacility->text(), QStringLiteral("VALLEY"));
        Type(editor->DBEditDesc, QStringLiteral("Valley results"));
        // The folder field holds 50 characters: a folder of its own under /tmp keeps the
        // typed path whole whatever TMPDIR is.
        QTemporaryDir shortDir(QStringLiteral("/tmp/lab-XXXXXX"));
        QVERIFY(shortDir.isValid());
        const QString folder = shortDir.filePath(QStringLiteral("valley"));
        // No directory yet, or one typed and taken away again: nothing to import from.
        QCOMPARE(editor->LabelImportFrom->text(), QString());
        Type(editor->DBEditDir, folder);
        QCOMPARE(editor->LabelImportFrom->text(), folder + QStringLiteral("/incoming"));
        // Blanks alone count as no directory. Without that rule the label would show "/incoming"
        // behind two blanks.
        editor->DBEditDir->selectAll();
        QTest::keyClick(editor->DBEditDir, Qt::Key_Delete);
        QTest::keyClicks(editor->DBEditDir, QStringLiteral("  "));
        QCOMPARE(editor->LabelImportFrom->text(), QString());
        Type(editor->DBEditDir, folder);
        QCOMPARE(editor->LabelImportFrom->text(), folder + QStringLiteral("/incoming"));

        // The report list, statement templates left out, picks the order and manifest forms:
        // by the button and by [F5], starting at the code typed so far.
        TMessageRecorder recorder;
        RegisterReportForms();
        lab.Add(*lab.Form->ReportHeader, {{"CODE", "LABORD"}, {"TYPE", "F"}});
        // LABORS also begins with the typed "labo", but its type S keeps it off the list.
        lab.Add(*lab.Form->ReportHeader, {{"CODE", "LABORS"}, {"TYPE", "S"}});
        lab.Add(*lab.Form->ReportHeader, {{"CODE", "MANIF"}, {"TYPE", "C"}});
        QStringList listed;
        // Notes the codes in the first column and then accepts the row the list stands on. The
        // list is cleared on each call, so it describes the latest dialog.
        const auto pick = [&listed](QDialog &dialog) {
            auto &list = static_cast<TReportListForm &>(dialog);
            listed.clear();
            for (int row = 0; row < list.DBGrid1->model()->rowCount(); ++row)
                listed << list.DBGrid1->model()->index(row, 0).data().toString().trimmed();
            list.BitBtnOKClick();
            return list.result();
        };
        dialogs.Answer(pick);
        // "labo" is no code by itself: the list starts at the nearest one from there on, LABORD,
        // and accepting it replaces the typed text.
        Type(editor->DBEditOrder, QStringLiteral("labo"));
        editor->SpeedButtonOrder->click();
        QCOMPARE(editor->DBEditOrder->text(), QStringLiteral("LABORD"));
        QVERIFY(!listed.contains(QStringLiteral("LABORS")));
        // The list must not leave its filter on the shared ReportHeader table, or other users of
        // that table would miss the statement templates.
        QVERIFY(!lab.Form->ReportHeader->Filtered());
        dialogs.Answer(pick);
        Type(editor->DBEditManifest, QStringLiteral("ma"));
        QTest::keyClick(editor->DBEditManifest, Qt::Key_F5);
        QCOMPARE(editor->DBEditManifest->text(), QStringLiteral("MANIF"));
        QCOMPARE(recorder.Count(), 0);

        // The folder dialog fills the directory.
        const QString chosen = shortDir.filePath(QStringLiteral("chosen"));
        // The folder is created first so that the file dialog has something real to select.
        QDir().mkpath(chosen);
        QString title;
        // Accepts by its return value without pressing a button; the editor then takes the folder
        // selected in the dialog.
        dialogs.Answer([&](QDialog &dialog) {
            title = dialog.windowTitle();
            auto &files = dynamic_cast<QFileDialog &>(dialog);
            files.setDirectory(chosen);
            files.selectFile(chosen);
            return int(QDialog::Accepted);
        });
        editor->SpeedButtonDir->click();
        QCOMPARE(title, QStringLiteral("Select Spool Directory"));
        QCOMPARE(editor->DBEditDir->text(), chosen);

        editor->BitBtnOK->click();
        // The editor is deleted through the event queue, and no event loop is running here.
        // Without this flush the QPointer would still be set.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        QCOMPARE(recorder.Count(), 0);
        QList<QVariantMap> rows = lab.Rows(*lab.Form->LabConnection);
        QCOMPARE(rows.size(), 1);
        // No ID was typed, so the editor made one; it begins with VALL, the first four letters of
        // the facility. TYPE was not entered either and is stored as SP.
        for (auto [field, value] :
             {std::pair{"CODE", "VALL010000"}, {"FACILITY", "VALLEY"}, {"TYPE", "SP"},
              {"DESC", "Valley results"}, {"ORDER", "LABORD"}, {"MANIFEST", "MANIF"}})
            QCOMPARE(rows.first().value(field).toString(), QString::fromLatin1(value));
        QCOMPARE(rows.first().value("DIR").toString(), chosen);
        // Saving creates the two subfolders under the chosen directory and leaves no files there.
        QCOMPARE(TLabPractice::Files(chosen), QStringList());
        QVERIFY(QFileInfo(chosen + QStringLiteral("/incoming")).isDir());
        QVERIFY(QFileInfo(chosen + QStringLiteral("/outgoing")).isDir());

        // Edit: the ID is shown, not typed over.
        dialogs.Answer(ClickInList("BitBtnEdit", QStringLiteral("VALL010000")));
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuLabConnections")));
        editor = OpenEditor();
        QVERIFY(editor);
        QVERIFY(editor->DBEditCode->isHidden());
        QCOMPARE(editor->DBTextCode->text(), QStringLiteral("VALL010000"));
        Type(editor->DBEditDesc, QStringLiteral("Changed"));
        editor->BitBtnOK->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rows = lab.Rows(*lab.Form->LabConnection);
        // Still one row: the edit changed the existing connection and added none.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("DESC").toString(), QStringLiteral("Changed"));
        QCOMPARE(rows.first().value("CODE").toString(), QStringLiteral("VALL010000"));

        // Cancel drops the change.
        dialogs.Answer(ClickInList("BitBtnEdit", QStringLiteral("VALL010000")));
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuLabConnections")));
        editor = OpenEditor();
        QVERIFY(editor);
        Type(editor->DBEditDesc, QStringLiteral("Dropped"));
        editor->BitBtnCancel->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        // Read back from the table, since the typed text was visible in the editor alone.
        QCOMPARE(lab.Rows(*lab.Form->LabConnection).first().value("DESC").toString(),
                 QStringLiteral("Changed"));

        // A typed ID that another connection has is refused, and the editor stays open.
        dialogs.Answer(ClickInList("BitBtnNew", {}));
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuLabConnections")));
        editor = OpenEditor();
        QVERIFY(editor);
        Type(editor->DBEditCode, QStringLiteral("VALL010000"));
        Type(editor->DBEditFacility, QStringLiteral("valley"));
        editor->BitBtnOK->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Checked after the flush, so it proves that the refused save did not even queue the
        // editor's deletion.
        QVERIFY(editor);
        QCOMPARE(recorder.Last().text, QStringLiteral("This connection ID is already in use."));
        QCOMPARE(lab.Rows(*lab.Form->LabConnection).size(), 1);
        // Closes the refused editor too; the row count then shows that nothing of it was stored.
        editor->BitBtnCancel->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(lab.Rows(*lab.Form->LabConnection).size(), 1);
    }

    void listButtons()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.AddConnection(QStringLiteral("ZZZ"), QStringLiteral("SP"));
        TDialogRecorder dialogs;
        // Without edit mode, Edit asks for a new connection and changes nothing.
        dialogs.Answer(ClickInList("BitBtnEdit", QStringLiteral("ZZZ")));
        QCOMPARE(TLabConnectionList::Execute(QString(), 0), PickNewRecord);
        dialogs.Answer(ClickInList("BitBtnOK", QStringLiteral("ZZZ")));
        // Besides returning PickAccepted, the list leaves the shared table on the chosen row with
        // the CODE index active, and that is where the choice can be read.
        QCOMPARE(TLabConnectionList::Execute(QString(), 0), PickAccepted);
        QCOMPARE(lab.Form->LabConnection->FieldByName(QStringLiteral("CODE")).AsString(),
                 QStringLiteral("ZZZ"));
        QCOMPARE(lab.Form->LabConnection->IndexName(), QStringLiteral("CODE"));

        TMessageRecorder recorder;
        // The answers are used in order. No keeps ZZZ, so the second click meets the same row, and
        // Yes deletes it.
        recorder.Answer(mrNo);
        recorder.Answer(mrYes);
        dialogs.Answer([](QDialog &dialog) {
            auto &list = dynamic_cast<TLabConnectionList &>(dialog);
            list.TableConnection->FindKey({QStringLiteral("ZZZ")});
            list.BitBtnDelete->click();
            list.BitBtnDelete->click();
            list.BitBtnCancel->click();
            return list.result();
        });
        // Cancel ends the list but does not bring back a row deleted before it: CONN1 alone is
        // left.
        QCOMPARE(TLabConnectionList::Execute(QString(), TLabConnectionList::EditMode),
                 PickCancelled);
        QCOMPARE(Texts(recorder), (QStringList{"Delete connection?", "Delete connection?"}));
        QCOMPARE(recorder.Last().buttons, mbYes | mbNo | mbCancel);
        QList<QVariantMap> rows = lab.Rows(*lab.Form->LabConnection);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("CODE").toString(), QStringLiteral("CONN1"));
    }

    // The billing code window's connection edit offers the connection list on [F5] and
    // writes the connection alone, leaving the lab the code orders from.
    void codeWindowPicksAConnection()
    {
        TLabPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.AddConnection(QStringLiteral("ZZZ"), QStringLiteral("SP"));
        // The code starts with a lab and no connection, so a pick that also wrote the lab would be
        // noticed in ORD_FAC.
        lab.Add(*lab.Form->Code, {{"CODE", "LAB1"}, {"CODE_TYPE", "CH"}, {"ORD_FAC", "VALLEY"}});
        RegisterClinicalForms();
        TCodeForm *window = nullptr;
        CreateLocalisedForm(window);
        const std::unique_ptr<TCodeForm> owner(window);
        // Set before FormSetup(), so that the window is set up on this code.
        window->StartCode = QStringLiteral("LAB1");
        window->FormSetup();
        TDialogRecorder dialogs;
        dialogs.Answer(ClickInList("BitBtnOK", QStringLiteral("ZZZ")));
        window->DBEditOrdCon->setFocus();
        QTest::keyClick(window->DBEditOrdCon, Qt::Key_F5);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(window->DBEditOrdCon->text(), QStringLiteral("ZZZ"));
        // Until here the pick stands in the edit field; OK is what writes it to the row.
        window->BitBtnOKClick();
        // Without this flag the test would pass when no LAB1 row came back, because the
        // comparisons in the loop would never run.
        bool found = false;
        for (const QVariantMap &row : lab.Rows(*lab.Form->Code)) {
            if (row.value("CODE").toString() != u"LAB1")
                continue;
            found = true;
            QCOMPARE(row.value("ORD_CON").toString(), QStringLiteral("ZZZ"));
            QCOMPARE(row.value("ORD_FAC").toString(), QStringLiteral("VALLEY"));
        }
        QVERIFY(found);
    }
};

// Supplies main() with a QApplication; the moc include after it is needed because the Q_OBJECT
// class lives in this source file.
QTEST_MAIN(TstLabConnections)

#include "tst_labconnections.moc"
