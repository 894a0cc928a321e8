/*
 * Exercises the report list, its new and copy dialogs, the print window and the menu commands that
 * lead to them, against a practice that a sign-on fixture sets up. Tests seed tables through
 * separate cursors, drive the windows by calling their click handlers, and then read the shared
 * FileForm->ReportHeader cursor, whose position, filter and index the windows also use. Modal
 * dialogs and messages are met by recorders whose answers must be queued before the call that
 * opens them. Printed output is checked through the stored text items of a preview, or through the
 * file a run writes. Process-wide state such as CurrentEmployee, the form registry and the command
 * actions has to be put back so that one test does not shape the next.
 */
#include "../shell/signonfixture.h"
#include "reportfixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "patients/patientlist.h"
#include "patients/patientsforms.h"
#include "reports/customformform.h"
#include "reports/customprintform.h"
#include "reports/customreportform.h"
#include "reports/customstatementform.h"
#include "reports/graphform.h"
#include "reports/insurancefileform.h"
#include "reports/outputfilename.h"
#include "reports/profilelist.h"
#include "reports/reportlistform.h"
#include "reports/reportsforms.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

namespace {

// Codes a new practice is expected to hold without any test adding them. DEPOSIT has to stay last:
// shippedDefinitionsRunOverAPractice cuts the final entry off its general loop, so of the 15 codes
// 14 are previewed there and DEPOSIT is handled apart.
const QStringList kShippedCodes = {"AUDIT",    "ACCESS",   "PATIENTS", "GUARANTOR", "INSURANCE",
                                   "COMPANY",  "CONTACT",  "CODELIST", "DIAGLIST",  "BILLCODES",
                                   "LABELS",   "GUARLABEL", "INSLABEL1", "ADDLABEL", "DEPOSIT"};

// Lets closed windows really go away before a test looks at what is left. Outside a running event
// loop processEvents does not deliver deferred deletions, so they are sent explicitly, and sent
// again afterwards because the events handled in between may have asked for more.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Adds one report definition. The three named arguments are inserted after the extra fields are
// copied, so they win over a CODE, TYPE or DESC in the map. The row goes in through a separate
// cursor, which is why several tests refresh the shared header before they rely on it.
void Define(const QString &code, const QString &type, const QString &desc,
            const QVariantMap &more = {})
{
    QVariantMap row = more;
    row.insert("CODE", code);
    row.insert("TYPE", type);
    row.insert("DESC", desc);
    AddThroughOwnCursor(*FileForm->ReportHeader, row);
}

// Reads the record the shared header cursor stands on. It looks nothing up, so the answer tells
// where the last window or Locate left the cursor.
QString CurrentCode()
{
    return FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString();
}

// The text items of a preview's page table, in order.
QStringList PrintedTexts(TReportForm *report)
{
    QStringList texts;
    // A missing report yields a marker instead of an empty list, so that a caller can tell "no
    // preview" from a preview without text.
    if (!report)
        return {QStringLiteral("<no preview>")};
    // Blank items are dropped and the rest trimmed, so callers can compare whole cells with
    // contains, count and indexOf without caring about padding.
    for (const TStoredItem &item : StoredItems(*report))
        if (item.code == picText && !item.text.trimmed().isEmpty())
            texts << item.text.trimmed();
    return texts;
}

// Accepts null. Read the texts before calling this, because the report may be deleted by the time
// Settle returns.
void ClosePreview(TReportForm *report)
{
    if (report)
        report->close();
    Settle();
}

} // namespace

// Qt Test runs each private slot as a test, with init and cleanup around it, and feeds a slot from
// the table of the same name ending in _data. The tests that need tables build their own fixture,
// so rows added by Define or AddThroughOwnCursor are set up anew where they are needed.
class TstReportList : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Dates and amounts are compared as text, for example "250.00", so the locale must not
        // follow the machine the tests run on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetFormRegistry();
        ResetCommandActions();
    }
    void cleanup()
    {
        // Pending deletions are carried out first, so that windows on their way out are gone
        // before the registry and the actions are reset.
        Settle();
        ResetFormRegistry();
        ResetCommandActions();
    }

    // Every report window's Help button says that there is no help file.
    void helpButtonsSayThereIsNoHelpFile_data()
    {
        // The window names must match the chain of comparisons in the test, whose last branch
        // takes whatever name is left over as TGraphForm. The second column is the button's object
        // name, which is not the same in all windows.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        QTest::newRow("report list") << "TReportListForm" << "BitBtnHelp";
        QTest::newRow("profile list") << "TProfileList" << "BitBtnHelp";
        QTest::newRow("custom print") << "TCustomPrintForm" << "BitBtn1";
        QTest::newRow("custom report") << "TCustomReportForm" << "BitBtnHelp";
        QTest::newRow("custom form") << "TCustomFormForm" << "BitBtnHelp";
        QTest::newRow("custom statement") << "TCustomStatementForm" << "BitBtnHelp";
        QTest::newRow("graph") << "TGraphForm" << "ButtonHelp";
    }
    void helpButtonsSayThereIsNoHelpFile()
    {
        QFETCH(QString, window);
        QFETCH(QString, button);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        std::unique_ptr<QWidget> form;
        if (window == u"TReportListForm")
            form = std::make_unique<TReportListForm>();
        else if (window == u"TProfileList")
            form = std::make_unique<TProfileList>();
        else if (window == u"TCustomPrintForm")
            form = std::make_unique<TCustomPrintForm>();
        else if (window == u"TCustomReportForm")
            form = std::make_unique<TCustomReportForm>();
        else if (window == u"TCustomFormForm")
            form = std::make_unique<TCustomFormForm>();
        else if (window == u"TCustomStatementForm")
            form = std::make_unique<TCustomStatementForm>();
        else
            form = std::make_unique<TGraphForm>();
        // Looked up by object name through the common button base class, so it does not matter
        // which kind of button a window uses.
        auto *help = form->findChild<QAbstractButton *>(button);
        QVERIFY(help);
        TMessageRecorder messages;
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Quillomar has no help file."));
    }

    void newDefinitionKinds_data()
    {
        // Insurance and statement definitions share type "S". What separates them is the form
        // data: an insurance form starts with an empty service section, a statement with no text
        // at all.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("formData");
        QTest::newRow("column") << "RadioColumn" << "C" << QString();
        QTest::newRow("form") << "RadioForm" << "F"
                              << "[FONTS]\r\n[END FONTS]\r\n\r\n[FORM DETAIL]\r\n[END FORM DETAIL]";
        QTest::newRow("insurance") << "RadioInsurance" << "S"
                                   << "[FONTS]\r\n[END FONTS]\r\n\r\n[SERVICE DETAIL]\r\n[END SERVICE DETAIL]";
        QTest::newRow("statement") << "RadioStatement" << "S" << QString();
    }
    void newDefinitionKinds()
    {
        QFETCH(QString, radio);
        QFETCH(QString, type);
        QFETCH(QString, formData);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TNewReportForm dialog;
        // The dialog is never shown, so its show handler is called by hand. The column kind has to
        // be preselected after it, before the row's own radio button is set.
        dialog.FormShow();
        QVERIFY(dialog.RadioColumn->isChecked());
        dialog.EditCode->setText(QStringLiteral("newone"));
        dialog.EditDesc->setText(QStringLiteral("A new one"));
        dialog.findChild<QRadioButton *>(radio)->setChecked(true);
        dialog.BitBtnOKClick();
        // An accepted dialog ends with 13. A refused one keeps 0, as the second half of this test
        // shows.
        QCOMPARE(dialog.ResultCode, 13);
        TTable &header = *FileForm->ReportHeader;
        // The header cursor is left on the new record, with "newone" stored as "NEWONE".
        QCOMPARE(CurrentCode(), QStringLiteral("NEWONE"));
        QCOMPARE(header.FieldByName(QStringLiteral("TYPE")).AsString(), type);
        QCOMPARE(header.FieldByName(QStringLiteral("DESC")).AsString(), QStringLiteral("A new one"));
        QCOMPARE(header.FieldByName(QStringLiteral("FORMDATA")).AsString(), formData);
        QVERIFY(!header.FieldByName(QStringLiteral("LABEL")).AsBoolean());

        // The same code in other letters is refused: codes are upper-cased first.
        TMessageRecorder messages;
        TNewReportForm again;
        again.FormShow();
        again.EditCode->setText(QStringLiteral("newOne"));
        again.BitBtnOKClick();
        QCOMPARE(again.ResultCode, 0);
        QCOMPARE(messages.Last().text, QStringLiteral("Report code entered is invalid or already exists."));
        // An empty code is refused with a message as well, which brings the count from one to two.
        again.EditCode->clear();
        again.BitBtnOKClick();
        QCOMPARE(messages.Count(), 2);
    }

    void copyDefinition()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // The source gets header fields beyond code and description, and two column rows, so that
        // a copy which carries over only part of a definition shows up.
        Define(QStringLiteral("SRC"), QStringLiteral("C"), QStringLiteral("Source"),
               {{"PRI_FILE", "Patient"}, {"HEADING1", "Head"}, {"FORMDATA", "[X]"}});
        for (int n = 1; n <= 2; ++n)
            AddThroughOwnCursor(*FileForm->ReportColumn,
                                {{"CODE", "SRC"}, {"COLUMN", n}, {"FIELD", QStringLiteral("F%1").arg(n)},
                                 {"WIDTH", 1.5}});
        TTable &header = *FileForm->ReportHeader;
        header.Refresh();
        // The copy dialog is given no source code. It copies the record the shared header stands
        // on, so the cursor has to be on SRC first, and the refresh lets it see the row just added
        // elsewhere.
        QVERIFY(header.Locate(QStringLiteral("CODE"), {QStringLiteral("SRC")}));
        TMessageRecorder messages;
        TCopyReportForm copy;
        // Two refusals come first: an empty code, then the source's own code. Neither may set a
        // result, and the dialog stays usable for the third try.
        copy.BitBtnOKClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Missing report code."));
        copy.EditCode->setText(QStringLiteral("SRC"));
        copy.BitBtnOKClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Report code already exists."));
        QCOMPARE(copy.ResultCode, 0);
        copy.EditCode->setText(QStringLiteral("DST"));
        // The blanks around the description must not reach the table.
        copy.EditDesc->setText(QStringLiteral("  The copy "));
        copy.BitBtnOKClick();
        QCOMPARE(copy.ResultCode, 13);
        QCOMPARE(CurrentCode(), QStringLiteral("DST"));
        QCOMPARE(header.FieldByName(QStringLiteral("DESC")).AsString(), QStringLiteral("The copy"));
        QCOMPARE(header.FieldByName(QStringLiteral("HEADING1")).AsString(), QStringLiteral("Head"));
        QCOMPARE(header.FieldByName(QStringLiteral("FORMDATA")).AsString(), QStringLiteral("[X]"));
        // A second cursor on the column table, limited to the range from DST to DST, reads only
        // the copy's rows and leaves the shared column cursor where it is.
        TTable columns;
        CloneTableSettings(columns, *FileForm->ReportColumn);
        columns.SetIndexName(QStringLiteral("CODE"));
        columns.Open();
        columns.SetRange({QStringLiteral("DST")}, {QStringLiteral("DST")});
        QStringList copied;
        // Each row becomes one string of number, field and width, so column 1 with F1 and 1.5
        // reads "1 F1 1.5". One list comparison then covers count, order and values.
        for (columns.First(); !columns.Eof(); columns.Next())
            copied << QStringLiteral("%1 %2 %3")
                          .arg(columns.FieldByName(QStringLiteral("COLUMN")).AsInteger())
                          .arg(columns.FieldByName(QStringLiteral("FIELD")).AsString())
                          .arg(columns.FieldByName(QStringLiteral("WIDTH")).AsFloat());
        QCOMPARE(copied, (QStringList{"1 F1 1.5", "2 F2 1.5"}));
    }

    void presetCodesAndTheRememberedSort()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        AddEmployeeWithFeatures(*FileForm->Employee, QStringLiteral("PAT"), {37});
        CurrentEmployee = QStringLiteral("PAT");
        // ABD is added before ABC on purpose. Both begin with "ab", and ABC comes first by code as
        // well as by description, so landing on it cannot be a result of insertion order.
        Define(QStringLiteral("ABD"), QStringLiteral("C"), QStringLiteral("Second"));
        Define(QStringLiteral("ABC"), QStringLiteral("C"), QStringLiteral("First"));
        FileForm->ReportHeader->Refresh();
        SetEmployeeListSetting(QStringLiteral("LIST5"), 1);
        RegisterReportForms();
        EnsureRegisteredForm(36);
        auto *list = ReportListForm;
        QVERIFY(list);

        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &shown = static_cast<TReportListForm &>(dialog);
            // The checks run while the list is up. A Qt Test macro cannot be used in a function
            // that returns a value, so a failed check answers -1, which matches neither expected
            // result and makes the comparison on ReportListSetup fail.
            if (CurrentCode() != u"ABC" || shown.ComboBoxSort->currentIndex() != 1
                || !shown.EditFind->text().isEmpty())
                return -1;
            shown.BitBtnOKClick();
            return shown.result();
        });
        QCOMPARE(ReportListSetup(list, QStringLiteral("ab"), TReportListForm::OnlyNotStatements), 13);
        // After an accepted choice the cursor stays on the chosen record, while the index is back
        // on CODE and the filter is off, ready for other users of the shared table.
        QCOMPARE(CurrentCode(), QStringLiteral("ABC"));
        QCOMPARE(FileForm->ReportHeader->IndexName(), QStringLiteral("CODE"));
        QVERIFY(!FileForm->ReportHeader->Filtered());

        // LIST5 is now 0 and the preset "ZZ" begins neither definition's code. The list must still
        // open on sort 1 with the text kept in the find box, and closing it must turn the stored 0
        // into 1.
        SetEmployeeListSetting(QStringLiteral("LIST5"), 0);
        dialogs.Answer([](QDialog &dialog) {
            auto &shown = static_cast<TReportListForm &>(dialog);
            return shown.ComboBoxSort->currentIndex() == 1 && shown.EditFind->text() == u"ZZ"
                       ? 0
                       : -1;
        });
        QCOMPARE(ReportListSetup(list, QStringLiteral("ZZ"), 0), 0);
        // The sort the list closed with is remembered.
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST5")), 1);
        QCOMPARE(dialogs.Count(), 2);
        // CurrentEmployee is global, so it is cleared to keep later tests from running as PAT.
        CurrentEmployee.clear();
    }

    // Quotes in the find box are ordinary characters of a key, not part of an expression. With
    // case ignored, an apostrophe sorts before A, so the first code at or after the typed text is
    // QZA. The header must not be left filtered either.
    void findBoxSeeksItsTextAsAKey()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        Define(QStringLiteral("QZA"), QStringLiteral("C"), QStringLiteral("Quoted"));
        FileForm->ReportHeader->Refresh();
        TReportListForm list;
        TDialogRecorder dialogs;
        QString found;
        dialogs.Answer([&list, &found](QDialog &) {
            // The sort is chosen before the text is set, because changing the text is what moves
            // the cursor. The code is read straight afterwards, while the list is still open.
            list.ComboBoxSort->setCurrentIndex(0);
            list.EditFind->setText(QStringLiteral("qz' or 'a'='a"));
            found = CurrentCode();
            return 0;
        });
        ReportListSetup(&list, QString(), TReportListForm::OnlyNotStatements);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(found, QStringLiteral("QZA"));
        QVERIFY(!FileForm->ReportHeader->Filtered());
    }

    void newCancelledInAFilteredListListsEverything()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        RegisterReportForms();
        TReportListForm list;
        TDialogRecorder dialogs;
        // Noted inside the dialog answer. ReportListSetup leaves the header unfiltered when it
        // ends, so a check made only afterwards could not tell whether the New button had taken
        // the filter off.
        bool unfiltered = false;
        dialogs.Answer([&unfiltered](QDialog &dialog) {
            auto &shown = static_cast<TReportListForm &>(dialog);
            if (!FileForm->ReportHeader->Filtered())
                return -1;
            // Opens the new-definition dialog from within the running answer. That nested dialog
            // takes the second queued answer, so the order in which the two are queued matters.
            shown.BitBtnNewClick();
            unfiltered = !FileForm->ReportHeader->Filtered();
            return 0;
        });
        dialogs.Answer(0); // the new-definition dialog, cancelled
        ReportListSetup(&list, QString(), TReportListForm::OnlyStatements);
        QCOMPARE(dialogs.Count(), 2);
        QVERIFY(unfiltered);
        QVERIFY(!FileForm->ReportHeader->Filtered());
    }

    void changingDefinitionsNeedsTheCustomReportFeature()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // The two employees differ only in feature 37; both have 39. A difference in the buttons
        // can therefore come only from 37, and it is looked at with the practice's security
        // switched on.
        AddEmployeeWithFeatures(*FileForm->Employee, QStringLiteral("NOREP"), {39});
        AddEmployeeWithFeatures(*FileForm->Employee, QStringLiteral("REP"), {37, 39});
        QVERIFY(SetPracticeSecuritySwitch(true));
        for (const QString &employee : {QStringLiteral("NOREP"), QStringLiteral("REP")}) {
            CurrentEmployee = employee;
            TReportListForm list;
            TDialogRecorder dialogs;
            QList<bool> enabled;
            // The button states are collected while the list is being shown, after ReportListSetup
            // has prepared it for the current employee.
            dialogs.Answer([&list, &enabled](QDialog &) {
                for (QPushButton *button : {list.BitBtnNew, list.BitBtnEdit, list.BitBtnDelete,
                                            list.BitBtnCopy, list.BitBtnDetail})
                    enabled << button->isEnabled();
                return 0;
            });
            ReportListSetup(&list, QString(), TReportListForm::OnlyNotStatements);
            const bool cleared = employee == u"REP";
            // Five buttons are compared at once: five times false for NOREP, five times true for
            // REP.
            QCOMPARE(enabled, QList<bool>(5, cleared));
        }
        // Both the current employee and the security switch are put back, since either would
        // change what later tests are allowed to do.
        CurrentEmployee.clear();
        SetPracticeSecuritySwitch(false);
    }

    void deleteRemovesTheColumnsThenTheDefinition()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        Define(QStringLiteral("GONE"), QStringLiteral("C"), QStringLiteral("Gone"));
        AddThroughOwnCursor(*FileForm->ReportColumn, {{"CODE", "GONE"}, {"COLUMN", 1}});
        TReportListForm list;
        TMessageRecorder messages;
        // The answers are used in order: the first click is told No, the second Yes. Both clicks
        // must ask, hence two messages.
        messages.Answer(mrNo);
        messages.Answer(mrYes);
        TDialogRecorder dialogs;
        dialogs.Answer([&list](QDialog &) {
            // Delete works on the record under the shared header cursor, so the cursor is placed
            // on GONE once the list is up and not before.
            FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("GONE")});
            list.BitBtnDeleteClick();
            list.BitBtnDeleteClick();
            return 0;
        });
        ReportListSetup(&list, QString(), 0);
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Last().text, QStringLiteral("Delete report?"));
        QVERIFY(!FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("GONE")}));
        // The column rows are looked for through a fresh cursor without a range, so leftovers of
        // GONE would be found wherever they stand in the table.
        TTable columns;
        CloneTableSettings(columns, *FileForm->ReportColumn);
        columns.Open();
        QVERIFY(!columns.Locate(QStringLiteral("CODE"), {QStringLiteral("GONE")}));
    }

    // -----------------------------------------------------------------------------------
    // The print window

    void choosingACodeFillsTheFilterRows()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // The first filter value is a placeholder with blanks around it, which has to come out as
        // the report date. The second row has a value but no operator, so that a row without an
        // operator can be told from one with operator 2.
        Define(QStringLiteral("TODAY"), QStringLiteral("C"), QStringLiteral("Today"),
               {{"PRI_FILE", "Patient"}, {"FLTR_FILE1", "Patient"}, {"FLTR_FLD1", "BIRTHDATE"},
                {"FLTR_OP1", 2}, {"FLTR_VAL1", " {today} "}, {"FLTR_VAL2", "X"}});
        TCustomPrintForm *form = nullptr;
        CreateLocalisedForm(form);
        // The window deletes itself after closing. The guard turns null when that happens, whereas
        // the plain pointer would be left dangling.
        QPointer<TCustomPrintForm> guard(form);
        // The date is set before the code, because entering a code fills the filter rows at once
        // and {today} is replaced then.
        form->SetReportDate(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
        QVERIFY(!form->CheckBox1->isChecked());
        form->MaskEditReport->setText(QStringLiteral("TODAY"));
        QCOMPARE(form->EditData[0]->text(), DateToShortText(QDate(2024, 3, 5)));
        QCOMPARE(form->EditData[1]->text(), QStringLiteral("X"));
        QCOMPARE(form->ComboBoxOp[0]->currentIndex(), 2);
        // No stored operator leaves the box without a selection, which is -1 and not the first
        // entry.
        QCOMPARE(form->ComboBoxOp[1]->currentIndex(), -1);
        QCOMPARE(form->ComboBoxFile[0]->currentText(), QStringLiteral("Patient"));
        QVERIFY(form->CheckBox1->isChecked());
        // Position 2 is given as -1, meaning nothing selected, and reaches the run's filter as 0.
        // The others pass unchanged, so {0, 3, -1, 2, 1} becomes {0, 3, 0, 2, 1}.
        form->SetFilterOps({0, 3, -1, 2, 1});
        QList<int> ops;
        for (const TRecordFilter &filter : form->Run.Filters)
            ops << filter.Op;
        QCOMPARE(ops, (QList<int>{0, 3, 0, 2, 1}));
        // "&Cancel" removes a caller's temporary table too.
        CopyTableFiles(*FileForm->Database(), FileForm->ReportColumn->TableName(), QStringLiteral("tmp19c"));
        TTable temp;
        CloneTableSettings(temp, *FileForm->ReportColumn);
        temp.SetTableName(QStringLiteral("tmp19c"));
        temp.Open();
        // The run only points at the caller's table object, which must outlive the window.
        // Cancelling closes the cursor and removes the table from the database, but the object
        // itself still belongs to the test and is queried below.
        form->Run.TempTable = &temp;
        form->BitBtnCancelClick();
        Settle();
        QVERIFY(!guard);
        QVERIFY(!temp.Active());
        QVERIFY(!FileForm->Database()->TableExists(QStringLiteral("tmp19c")));
    }

    void listButtonPicksTheCode()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        Define(QStringLiteral("PICKME"), QStringLiteral("C"), QStringLiteral("Picked"));
        FileForm->ReportHeader->Refresh();
        RegisterReportForms();
        TCustomPrintForm *form = nullptr;
        CreateLocalisedForm(form);
        QPointer<TCustomPrintForm> guard(form);
        TDialogRecorder dialogs;
        // The answer runs while the list is open over the print window's code. If the header is
        // unfiltered or the code cannot be found it cancels, and the comparison of the code field
        // then fails.
        dialogs.Answer([](QDialog &dialog) {
            auto &list = static_cast<TReportListForm &>(dialog);
            if (!FileForm->ReportHeader->Filtered()
                || !FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("PICKME")}))
                return 0;
            list.BitBtnOKClick();
            return list.result();
        });
        form->SpeedButtonReportClick();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(form->MaskEditReport->text(), QStringLiteral("PICKME"));
        QVERIFY(!FileForm->ReportHeader->Filtered());
        QCOMPARE(FileForm->ReportHeader->IndexName(), QStringLiteral("CODE"));
        form->close();
        Settle();
        QVERIFY(!guard);
    }

    void invalidCodesPrintNothing()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // STMT does exist, but it has type "S". The print window must turn it away with the same
        // message as a code that is not there at all.
        Define(QStringLiteral("STMT"), QStringLiteral("S"), QStringLiteral("Statement"));
        for (const QString &code : {QStringLiteral("NOSUCH"), QStringLiteral("STMT")}) {
            TMessageRecorder messages;
            TCustomPrintForm *form = OpenCustomPrint(code);
            QPointer<TCustomPrintForm> guard(form);
            form->BitBtnPreviewClick();
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(messages.Last().text, QStringLiteral("Invalid report entered."));
            QVERIFY(!form->ReportForm);
            // After the error the window stays open so that another code can be entered. A run
            // that goes through closes it, as the file test below relies on.
            QVERIFY(guard);
            form->close();
            Settle();
        }
    }

    void fileOptionWritesIntoTheDataFolder_data()
    {
        // An empty "typed" keeps the name the dialog offers, and "-" makes the test cancel the
        // dialog. An empty "written" means that no file may appear.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("stored name") << QString() << "OUT.TXT";
        QTest::newRow("folder") << "CLAIMS\\OUT.TXT" << "CLAIMS/OUT.TXT";
        QTest::newRow("plain name") << "REPORT.TXT" << "REPORT.TXT";
        QTest::newRow("cancelled") << "-" << QString();
    }
    void fileOptionWritesIntoTheDataFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        AddThroughOwnCursor(*FileForm->Patient, {{"CODE", "ADAMS"}, {"LASTNAME", "ADAMS"}});
        // The FILE entry is the name the dialog has to offer, and the detail line writes the
        // patient's last name. That is why ADAMS is looked for in the finished file.
        Define(QStringLiteral("FILEFORM"), QStringLiteral("F"), QStringLiteral("File"),
               {{"PRI_FILE", "Patient"}, {"PRI_KEY", "CODE"},
                {"FORMDATA", "[FORMOPTIONS]\r\nFILE=\"C:\\OUT.TXT\"\r\n[END\r\n"
                             "[FORMDETAIL]\r\n[PATIENT:LASTNAME,0,0,2,left,0];\r\n[END"}});
        // A caller's temporary table goes with the run.
        CopyTableFiles(*FileForm->Database(), FileForm->ReportColumn->TableName(), QStringLiteral("tmp19"));
        // Unlike in the cancel test, this table is never opened here. It must be removed from the
        // database even so.
        TTable temp;
        CloneTableSettings(temp, *FileForm->ReportColumn);
        temp.SetTableName(QStringLiteral("tmp19"));
        QVERIFY(FileForm->Database()->TableExists(QStringLiteral("tmp19")));

        TDialogRecorder dialogs;
        QString offered;
        dialogs.Answer([&offered, typed](QDialog &dialog) {
            auto &file = static_cast<TInsuranceFileForm &>(dialog);
            // The offered name is kept before a row's own text replaces it, so the stored name is
            // checked for each row.
            offered = file.FileNameEdit()->text();
            if (typed == u"-")
                return 0;
            if (!typed.isEmpty())
                file.FileNameEdit()->setText(typed);
            return 13;
        });
        TCustomPrintForm *form = OpenCustomPrint(QStringLiteral("FILEFORM"));
        QPointer<TCustomPrintForm> guard(form);
        form->Run.TempTable = &temp;
        form->BitBtnPrintClick();
        // The window goes away after the file dialog is answered, whether by accepting or by
        // cancelling, and the temporary table goes with it in both cases.
        Settle();
        QCOMPARE(offered, QStringLiteral("C:\\OUT.TXT"));
        QVERIFY(!guard);
        QVERIFY(!FileForm->Database()->TableExists(QStringLiteral("tmp19")));
        const QDir root(DataRoot);
        // On systems where a colon and a backslash are legal in file names, an unconverted
        // "C:\OUT.TXT" would create a file with exactly that name in the data folder. This looks
        // for such names.
        for (const QString &name : root.entryList(QDir::Files))
            QVERIFY2(!name.contains(u':') && !name.contains(u'\\'), qPrintable(name));
        // The cancelled row ends here: there is no file to open, and no report window may be left
        // behind.
        if (written.isEmpty()) {
            QVERIFY(!root.exists(QStringLiteral("OUT.TXT")));
            QVERIFY(!ReportForm);
            return;
        }
        QFile file(root.filePath(written));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QVERIFY(QString::fromLatin1(file.readAll()).contains(QStringLiteral("ADAMS")));
    }

    // Shows the mapping on names alone, without a practice. A drive letter goes, with or without a
    // backslash after it; backslashes become slashes; outer blanks and quotes are stripped. The
    // rest is placed under the data folder, so "d:CLAIMS\A.CLM" ends in "CLAIMS/A.CLM". A path
    // that starts with a slash is kept, and an empty name stays empty instead of turning into the
    // folder.
    void resolvedOutputNames()
    {
        const QString saved = DataRoot;
        // A made-up root keeps the expected paths independent of where a fixture puts its folder.
        // No file is touched.
        DataRoot = QStringLiteral("/srv/practice/");
        QCOMPARE(ResolveOutputFileName(QStringLiteral("C:\\OUT.TXT")), QStringLiteral("/srv/practice/OUT.TXT"));
        QCOMPARE(ResolveOutputFileName(QStringLiteral("d:CLAIMS\\A.CLM")), QStringLiteral("/srv/practice/CLAIMS/A.CLM"));
        QCOMPARE(ResolveOutputFileName(QStringLiteral(" \"REPORT.TXT\" ")), QStringLiteral("/srv/practice/REPORT.TXT"));
        QCOMPARE(ResolveOutputFileName(QStringLiteral("/tmp/out.txt")), QStringLiteral("/tmp/out.txt"));
        QCOMPARE(ResolveOutputFileName(QString()), QString());
        DataRoot = saved;
    }

    // -----------------------------------------------------------------------------------
    // Shipped definitions and the callers

    void shippedDefinitionsRunOverAPractice()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TTable &header = *FileForm->ReportHeader;
        header.Open();
        header.Refresh();
        for (const QString &code : kShippedCodes)
            QVERIFY2(header.Locate(QStringLiteral("CODE"), {code}), qPrintable(code));

        TFileForm &f = *FileForm;
        // ZED is added before AMY, although "ABLE, AMY" sorts before "ZED, ZOE". The order check
        // on the PATIENTS report therefore fails if rows come out as they were entered. Each
        // patient also gets one audit entry, so that a filtered log can be told from a full one.
        AddThroughOwnCursor(*f.Patient, {{"CODE", "ZED"}, {"LASTNAME", "ZED"}, {"FIRSTNAME", "ZOE"},
                                         {"FULLNAME", "ZED, ZOE"}, {"ADDRESS1", "9 Elm"},
                                         {"CITY", "Salem"}, {"STATE", "OR"}, {"ZIP", "97301"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "AMY"}, {"LASTNAME", "ABLE"}, {"FIRSTNAME", "AMY"},
                                         {"FULLNAME", "ABLE, AMY"}, {"ADDRESS1", "1 Oak"},
                                         {"CITY", "Bend"}, {"STATE", "OR"}, {"ZIP", "97701"}});
        AddThroughOwnCursor(*f.Audit, {{"AUDIT_DESC", "Opened the ledger"}, {"PATIENT", "ZED"},
                                       {"AUDIT_SEQ", 1}});
        AddThroughOwnCursor(*f.Audit, {{"AUDIT_DESC", "Printed a statement"}, {"PATIENT", "AMY"},
                                       {"AUDIT_SEQ", 2}});

        // Runs one definition to a preview and returns its texts. If a message appears, the result
        // is "<error>" followed by the message text, so callers can check failure and wording from
        // the same list.
        const auto preview = [](const QString &code, const QString &value = {}) {
            TCustomPrintForm *form = OpenCustomPrint(code);
            // Keeps the label reports from stopping to ask for their options, since no dialog
            // answer is queued here.
            form->Run.AskLabelOptions = false;
            // Must come after OpenCustomPrint, because choosing the code fills the filter rows and
            // would overwrite the value.
            if (!value.isEmpty())
                form->EditData[0]->setText(value);
            TMessageRecorder messages;
            form->BitBtnPreviewClick();
            if (messages.Count() > 0)
                return QStringList{QStringLiteral("<error>"), messages.Last().text};
            const QStringList texts = PrintedTexts(form->ReportForm);
            ClosePreview(form->ReportForm);
            return texts;
        };
        // The deposit sheet runs over the bank deposit sheet's lines (below).
        for (const QString &code : kShippedCodes.mid(0, kShippedCodes.size() - 1))
        {
            const QStringList texts = preview(code);
            QVERIFY2(!texts.contains(QStringLiteral("<error>")) && !texts.contains(QStringLiteral("<no preview>")),
                     qPrintable(code + u' ' + texts.join(u'|')));
        }

        const QStringList patients = preview(QStringLiteral("PATIENTS"));
        QCOMPARE(patients.count(QStringLiteral("ABLE, AMY")), 1);
        QCOMPARE(patients.count(QStringLiteral("ZED, ZOE")), 1);
        QVERIFY(patients.indexOf(QStringLiteral("ABLE, AMY")) < patients.indexOf(QStringLiteral("ZED, ZOE")));

        const QStringList labels = preview(QStringLiteral("LABELS"));
        QVERIFY(labels.contains(QStringLiteral("ZED, ZOE")));
        QVERIFY(labels.contains(QStringLiteral("9 Elm")));
        // City, state and zip code are separate fields of the patient and have to be joined into
        // one line of the label.
        QVERIFY(labels.contains(QStringLiteral("Salem, OR 97301")));
        QCOMPARE(labels.count(QStringLiteral("ABLE, AMY")), 1);

        const QStringList audit = preview(QStringLiteral("AUDIT"));
        QVERIFY(audit.contains(QStringLiteral("Opened the ledger")));
        QVERIFY(audit.contains(QStringLiteral("Printed a statement")));

        // The value goes into the first filter row and limits the log to one patient, where the
        // AUDIT report above shows the entries of both.
        const QStringList access = preview(QStringLiteral("ACCESS"), QStringLiteral("ZED"));
        QVERIFY(access.contains(QStringLiteral("Opened the ledger")));
        QVERIFY(!access.contains(QStringLiteral("Printed a statement")));

        // Without the deposit run's work table the deposit sheet stops with the engine's error.
        const QStringList deposit = preview(QStringLiteral("DEPOSIT"));
        // value() gives an empty string when the list is too short, so a missing error fails the
        // comparison instead of reading past the end. The message must name KEY, a field that the
        // deposit work table brings with it.
        QCOMPARE(deposit.value(0), QStringLiteral("<error>"));
        QVERIFY2(deposit.value(1).contains(QStringLiteral("KEY")), qPrintable(deposit.value(1)));
    }

    void accessLogOfThePickedPatient()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TFileForm &f = *FileForm;
        AddThroughOwnCursor(*f.Patient, {{"CODE", "ZED"}, {"LASTNAME", "ZED"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "AMY"}, {"LASTNAME", "ABLE"}});
        AddThroughOwnCursor(*f.Audit, {{"AUDIT_DESC", "Opened the ledger"}, {"PATIENT", "ZED"}});
        AddThroughOwnCursor(*f.Audit, {{"AUDIT_DESC", "Printed a statement"}, {"PATIENT", "AMY"}});
        f.Patient->Open();
        RegisterPatientForms();
        RegisterReportForms();
        TMainForm mainForm;
        // Picks the patient once the modal list is up.
        QTimer pick;
        // RunCommand does not return while the patient list is open, so the choice has to be made
        // from inside the list's own event loop. The timer checks every 20 ms until the list is
        // visible, then stops itself before choosing, so that it cannot pick twice.
        QObject::connect(&pick, &QTimer::timeout, [&pick] {
            if (!PatientList || !PatientList->isVisible())
                return;
            pick.stop();
            PatientList->Table1->Locate(QStringLiteral("CODE"), {QStringLiteral("ZED")});
            PatientList->BitBtnOKClick();
        });
        // Has to run before the command is started, since nothing after RunCommand is reached
        // until the list closes.
        pick.start(20);
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAccessLog")));
        QVERIFY(CustomPrintForm);
        TCustomPrintForm *form = CustomPrintForm;
        // The picked patient must arrive as the first filter value of the ACCESS report, so that
        // previewing needs no further input.
        QCOMPARE(form->MaskEditReport->text(), QStringLiteral("ACCESS"));
        QCOMPARE(form->EditData[0]->text(), QStringLiteral("ZED"));
        TMessageRecorder messages;
        form->BitBtnPreviewClick();
        QCOMPARE(messages.Count(), 0);
        const QStringList texts = PrintedTexts(form->ReportForm);
        ClosePreview(form->ReportForm);
        QVERIFY(texts.contains(QStringLiteral("Opened the ledger")));
        QVERIFY(!texts.contains(QStringLiteral("Printed a statement")));
    }

    void depositSheetReadsTheWorkTable()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TFileForm &f = *FileForm;
        // The bank deposit sheet's work table as the deposit run builds it.
        TTable work;
        f.SetTableLocation(work);
        work.SetTableName(QStringLiteral("dep00"));
        const TFieldDefs fields = {
            {"CLIENT", TFieldKind::Char, 10},   {"CLIENTTYPE", TFieldKind::Char, 1},
            {"PATIENT", TFieldKind::Char, 10},  {"CODE", TFieldKind::Char, 10},
            {"CODE_TYPE", TFieldKind::Char, 1}, {"DATE", TFieldKind::Date},
            {"EMPLOYEE", TFieldKind::Char, 10}, {"KEY", TFieldKind::Char, 60},
            {"NOTES", TFieldKind::Memo},        {"INVOICE", TFieldKind::Numeric, 10},
            {"USER_CODE", TFieldKind::Char, 10}, {"USER_DATE", TFieldKind::Date},
            {"AGE_DATE", TFieldKind::Date},     {"MED_POS", TFieldKind::Char, 10},
            {"MED_TOS", TFieldKind::Char, 10},  {"AMOUNT", TFieldKind::Numeric, 15, 2},
            {"UNITS", TFieldKind::Numeric, 11, 5}, {"EXTENDED", TFieldKind::Numeric, 15, 2}};
        // The table is indexed on KEY, which puts the "CASH" line before the lines that begin with
        // "CHECK".
        f.Database()->CreateTable(QStringLiteral("dep00"), fields, {{"KEY", "KEY"}});
        work.Open();
        const QDate day(2024, 4, 2);
        AddRow(work, {{"KEY", "CASH"}, {"MED_TOS", "CASH"}, {"DATE", day}, {"AMOUNT", 250.0},
                      {"UNITS", 1.0}, {"EXTENDED", 250.0}});
        for (const auto &[note, amount] : {std::pair{"Check# 101, Payor: ACME", 100.0},
                                           std::pair{"Check# 202, Payor: BOLT", 40.5}})
            AddRow(work, {{"KEY", QStringLiteral("CHECK%1").arg(QLatin1String(note), -40)},
                          {"MED_TOS", "CHECK"}, {"NOTES", note}, {"DATE", day},
                          {"AMOUNT", amount}, {"UNITS", 1.0}, {"EXTENDED", amount}});
        // The rows are written and the cursor closed before the table is handed to the print
        // window.
        work.Close();

        TCustomPrintForm *form = nullptr;
        CreateLocalisedForm(form);
        form->SetReportDate(QDateTime(day, QTime(8, 0)));
        form->MaskEditReport->setText(QStringLiteral("DEPOSIT"));
        form->SetDepositTable(work);
        TMessageRecorder messages;
        form->BitBtnPreviewClick();
        QCOMPARE(messages.Count(), 0);
        const QStringList texts = PrintedTexts(form->ReportForm);
        ClosePreview(form->ReportForm);
        // One cash line and two check lines are expected, each showing its kind once. A count
        // other than this means that lines were lost, merged or repeated.
        QCOMPARE(texts.count(QStringLiteral("CASH")), 1);
        QCOMPARE(texts.count(QStringLiteral("CHECK")), 2);
        QVERIFY(texts.contains(QStringLiteral("Check# 101, Payor: ACME")));
        QVERIFY(texts.contains(QStringLiteral("250.00")));
        QVERIFY(texts.contains(QStringLiteral("40.50")));
        // The total of the sheet: 250.00 + 100.00 + 40.50 = 390.50. None of the rows holds this
        // amount, so it can only come from adding them up.
        QVERIFY(texts.contains(QStringLiteral("390.50")));
    }

    void reopeningBringsBackMissingDefinitionsOnly()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TTable &header = *FileForm->ReportHeader;
        header.Open();
        QVERIFY(header.Locate(QStringLiteral("CODE"), {QStringLiteral("AUDIT")}));
        // One shipped definition is removed and another is reworded. Loading the defaults must
        // bring AUDIT back but leave the changed PATIENTS description alone, so a practice keeps
        // its own edits.
        header.Delete();
        QVERIFY(header.Locate(QStringLiteral("CODE"), {QStringLiteral("PATIENTS")}));
        header.Edit();
        header.FieldByName(QStringLiteral("DESC")).SetAsString(QStringLiteral("Our patients"));
        header.Post();
        FileForm->LoadDefaultReports();
        header.Refresh();
        QVERIFY(header.Locate(QStringLiteral("CODE"), {QStringLiteral("AUDIT")}));
        QVERIFY(header.Locate(QStringLiteral("CODE"), {QStringLiteral("PATIENTS")}));
        QCOMPARE(header.FieldByName(QStringLiteral("DESC")).AsString(), QStringLiteral("Our patients"));
    }

    void menuCommandsOpenTheWindows()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // A statement definition is added so that the design list has something to hide.
        Define(QStringLiteral("STMT"), QStringLiteral("S"), QStringLiteral("Statement"));
        RegisterReportForms();
        TMainForm mainForm;
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuListPatients")));
        QVERIFY(CustomPrintForm);
        QCOMPARE(CustomPrintForm->MaskEditReport->text(), QStringLiteral("PATIENTS"));
        CustomPrintForm->close();
        Settle();
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuPrintReminders")));
        QVERIFY(CustomPrintForm);
        // The reminders command opens the same print window with no code chosen, where the patient
        // list command fills one in.
        QCOMPARE(CustomPrintForm->MaskEditReport->text(), QString());
        CustomPrintForm->close();
        Settle();

        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuDesignReports")));
        // The design list is shown without waiting (lists of earlier tests stay hidden).
        TReportListForm *list = nullptr;
        // The list is searched for among the visible windows because RunCommand hands back no
        // pointer to it.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<TReportListForm *>(widget); shown && shown->isVisible())
                list = shown;
        QVERIFY(list);
        QVERIFY(list->Modeless);
        QVERIFY(FileForm->ReportHeader->Filtered());
        QCOMPARE(FileForm->ReportHeader->Filter(), QStringLiteral("TYPE <> 'S'"));
        // The filter is in force on the shared cursor itself, so Locate cannot reach STMT although
        // the record is in the table.
        QVERIFY(!FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("STMT")}));
        list->close();
        Settle();
        // A list shown without waiting has no caller to tidy up after it, so closing it must take
        // the filter off the shared header.
        QVERIFY(!FileForm->ReportHeader->Filtered());
    }
};

// Supplies main with an application object and runs the class. Because the class is declared in a
// .cpp file, its moc output has to be included below it, or the meta-object code would be missing
// at link time.
QTEST_MAIN(TstReportList)
#include "tst_reportlist.moc"
