/*
 * Tests the stored claim rules: their rows in the lookup table, the window that edits them and the
 * validation that reads them. Rules go in directly with AddRule or through the window with
 * OpenRules and TypeCell, and come back from storage with StoredRules and RulesOf, so a test sees
 * what was saved. The practice is started once for the class. Before each test init removes rules,
 * bills and bill lines, while the patients, provider, code and insurer added at the start stay.
 * The last test goes from stored rules through the claim window to the report's text.
 */
#include "../data/fixturehelpers.h"
#include "../reports/recordingdevice.h"
#include "../reports/reportfixture.h"

#include "claims/claimrules.h"
#include "claims/claimrulesform.h"
#include "claims/claimrun.h"
#include "claims/claimsforms.h"
#include "claims/insurance.h"
#include "claims/printinsuranceform.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/datagrid.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

namespace {

// The run's engine takes this function as its clock, so a validation does not depend on the day
// the test is run.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

// The member order is the order in which StoredRules fills the struct: CODE, DESC1, DESC2, DESC3,
// DESC4. The initializer there is positional, so a member moved here would silently receive
// another column.
struct TRule
{
    QString Form, File, Field, Op, Value;
};

} // namespace

class TstClaimRules : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;

    // Every claim rule stored, in the lookup's KEY order.
    static QList<TRule> StoredRules()
    {
        // A cursor of its own, so that changing the index and walking the rows leaves
        // FileForm->Lookup where it stands.
        TTable lookup;
        CloneTableSettings(lookup, *FileForm->Lookup);
        lookup.SetIndexName(QStringLiteral("KEY"));
        lookup.Open();
        QList<TRule> rules;
        for (lookup.First(); !lookup.Eof(); lookup.Next()) {
            // The lookup table holds rows of other types too; a rule is a row whose TYPE, without
            // padding, is 29.
            if (lookup.FieldByName(QStringLiteral("TYPE")).AsString().trimmed() != u"29")
                continue;
            rules << TRule{lookup.FieldByName(QStringLiteral("CODE")).AsString(),
                           lookup.FieldByName(QStringLiteral("DESC1")).AsString(),
                           lookup.FieldByName(QStringLiteral("DESC2")).AsString(),
                           lookup.FieldByName(QStringLiteral("DESC3")).AsString(),
                           lookup.FieldByName(QStringLiteral("DESC4")).AsString()};
        }
        return rules;
    }

    static QStringList RulesOf(const QString &form)
    {
        QStringList texts;
        // One rule becomes "File Field Op|Value", for example "Patient CITY =|X". The bar keeps an
        // empty value visible: a rule that a first name must not be empty reads "Patient FirstName
        // <>|".
        for (const TRule &rule : StoredRules())
            if (rule.Form == form)
                texts << rule.File + u' ' + rule.Field + u' ' + rule.Op + u'|' + rule.Value;
        return texts;
    }

    static void AddRule(const QString &form, const QString &file, const QString &field)
    {
        // Operator and value are the same for each rule added here, so in RulesOf these rows end
        // in "=|X" and can't be mistaken for a default rule, which ends in "<>|".
        AddThroughOwnCursor(*FileForm->Lookup, {{"TYPE", "29"}, {"CODE", form}, {"DESC1", file},
                                                {"DESC2", field}, {"DESC3", "="},
                                                {"DESC4", "X"}});
    }

    // Types into the cell of the grid's current row, then leaves the row with Down.
    static void TypeCell(TDataGrid *grid, int column, const QString &text)
    {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), column));
        // The first character goes to the grid, which must open an editor and give it the focus;
        // the rest is typed into that editor. For "Patient" the grid gets "P" and the editor
        // "atient".
        QTest::keyClicks(grid, text.left(1));
        QWidget *editor = QApplication::focusWidget();
        // A failed QVERIFY returns from this helper alone. The test is marked as failed but its
        // next statement still runs.
        QVERIFY(editor && editor != grid);
        if (text.size() > 1)
            QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    static std::unique_ptr<TClaimRulesForm> OpenRules(const QString &form)
    {
        auto window = std::make_unique<TClaimRulesForm>();
        window->show();
        // Qt reports a focus widget only for the active window, and TypeCell finds the cell's
        // editor through it, so the window is shown and made active before anything is typed.
        QApplication::setActiveWindow(window.get());
        window->SetFormCode(form);
        return window;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // A skip in initTestCase skips the tests of the whole class, so a machine where the
        // practice cannot be started reports a reason and no failures.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        RegisterClaimForms();
        TFileForm &f = *FileForm;
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "99213"}, {"DESC", "Office visit"},
                                      {"CODE_TYPE", "CH"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSA"}, {"TYPE", "I"}, {"COMPANY", "Insurer A"}});
        // P1 has a first name, last name, sex and birth date. P2 below lacks the first name, and
        // that gap is what validationWithTheDefaults looks for.
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Ann"},
                                         {"LASTNAME", "Smith"}, {"SEX", "F"},
                                         {"BIRTHDATE", QDate(1980, 9, 5)}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P2"}, {"LASTNAME", "Jones"}, {"SEX", "M"}});
    }

    void init()
    {
        TTable lookup;
        CloneTableSettings(lookup, *FileForm->Lookup);
        lookup.Open();
        for (lookup.First(); !lookup.Eof();) {
            // After Delete the cursor already stands on the following row, so Next is called only
            // when nothing was deleted. Stepping in both cases would jump over the second of two
            // adjacent rules.
            if (lookup.FieldByName(QStringLiteral("TYPE")).AsString().trimmed() == u"29")
                lookup.Delete();
            else
                lookup.Next();
        }
        for (TTable *table : {FileForm->Invoice, FileForm->Tran})
            ClearRows(*table);
    }

    void cleanupTestCase()
    {
        // Closed windows may still wait for their deferred deletion. They are destroyed here,
        // while the practice whose tables they use is still running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    // "Set to Default" replaces the form's own rules by the sixteen defaults, in order,
    // and leaves another form's rules alone.
    void defaultsReplaceOnlyTheFormsRules()
    {
        // The HCFA rule must disappear and the UB rule must survive. CITY is not among the default
        // fields, so a leftover would show up in the comparison.
        AddRule(QStringLiteral("HCFA"), QStringLiteral("Patient"), QStringLiteral("CITY"));
        AddRule(QStringLiteral("UB"), QStringLiteral("Billing"), QStringLiteral("DATE"));
        auto window = OpenRules(QStringLiteral("HCFA"));
        // Two rules are stored but the grid shows one, so the window lists the rules of its own
        // form code.
        QCOMPARE(window->GridRules->model()->rowCount(), 1);
        QTest::mouseClick(window->ButtonDefault, Qt::LeftButton);
        QCOMPARE(RulesOf(QStringLiteral("UB")), QStringList{QStringLiteral("Billing DATE =|X")});
        const QStringList expected{
            "Patient FirstName <>|",   "Patient LastName <>|",     "Patient BirthDate <>|",
            "Patient Sex <>|",         "Billing Ins1_ID <>|",      "Billing Ins1_Group <>|",
            "Employee SS <>|",         "Employee Tax_ID <>|",      "Guarantor1 FirstName <>|",
            "Guarantor1 LastName <>|", "Guarantor1 BirthDate <>|", "Guarantor1 Sex <>|",
            "InsuranceID Prov_ID <>|", "Detail Local <>|",         "Fee CPT_Code <>|",
            "UB Billing <>|"};
        // The key order of the lookup keeps rows of one form in the order they were added.
        TTable rules;
        CloneTableSettings(rules, *FileForm->Lookup);
        rules.Open();
        // The order is read through SelectClaimRules, the selection meant for one form's rules,
        // because the order of the rows is part of what is checked here.
        SelectClaimRules(rules, QStringLiteral("HCFA"));
        QStringList inOrder;
        for (rules.First(); !rules.Eof(); rules.Next())
            inOrder << rules.FieldByName(QStringLiteral("DESC1")).AsString() + u' '
                           + rules.FieldByName(QStringLiteral("DESC2")).AsString() + u' '
                           + rules.FieldByName(QStringLiteral("DESC3")).AsString() + u'|'
                           + rules.FieldByName(QStringLiteral("DESC4")).AsString();
        QCOMPARE(inOrder, expected);
        QCOMPARE(window->GridRules->model()->rowCount(), 16);
        // "Validate" hands the rules over in that order.
        window->ButtonValidateClick();
        QCOMPARE(window->result(), TClaimRulesForm::ValidateResult);
        // The lists run in parallel: entry n of Files, Fields and Operators belongs to the same
        // rule. Sixteen rules therefore give sixteen files, with the patient's first name at
        // position 0.
        QCOMPARE(window->Rules.Files.size(), 16);
        QCOMPARE(window->Rules.Fields.first(), QStringLiteral("FirstName"));
        QCOMPARE(window->Rules.Operators.last(), QStringLiteral("<>"));
    }

    // Typed rules: the display label stores the field name, the operator caption its code,
    // and a rule typed while no form is set is dropped.
    void typedRules()
    {
        auto window = OpenRules(QStringLiteral("HCFA"));
        TDataGrid *grid = window->GridRules;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        TypeCell(grid, 0, QStringLiteral("Patient"));
        // The label is typed, as a user would, and the stored rule must hold FIRSTNAME. The label
        // comes from ClaimRuleFieldLabel, so the test does not depend on its wording.
        TypeCell(grid, 1, ClaimRuleFieldLabel(QStringLiteral("Patient"), QStringLiteral("FIRSTNAME")));
        TypeCell(grid, 2, QStringLiteral("not equal to"));
        TypeCell(grid, 3, QStringLiteral("NULL"));
        QVERIFY(grid->PostRow());
        QCOMPARE(RulesOf(QStringLiteral("HCFA")),
                 QStringList{QStringLiteral("Patient FIRSTNAME <>|NULL")});
        // The grid turns the stored values back into display texts: FIRSTNAME reads as its label
        // and "<>" as "not equal to".
        QCOMPARE(grid->model()->index(0, 1).data().toString(),
                 ClaimRuleFieldLabel(QStringLiteral("Patient"), QStringLiteral("FIRSTNAME")));
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("not equal to"));

        // With an empty form code the typed row has no form to belong to.
        auto blank = OpenRules(QString());
        grid = blank->GridRules;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        TypeCell(grid, 0, QStringLiteral("Patient"));
        grid->PostRow();
        // StoredRules counts rules of whatever form, so a row saved under an empty code would make
        // this 2. The one left is the rule typed in the first half.
        QCOMPARE(StoredRules().size(), 1);
    }

    // The form code is a value of the selection, never part of its text.
    void formCodeWithAQuote()
    {
        // If the code were pasted into a quoted expression, the quote in A'B would end the text
        // after A. The rules of A and B stand beside it to show a selection or a replacement that
        // reaches too far.
        AddRule(QStringLiteral("A'B"), QStringLiteral("Patient"), QStringLiteral("CITY"));
        AddRule(QStringLiteral("A"), QStringLiteral("Patient"), QStringLiteral("ZIP"));
        AddRule(QStringLiteral("B"), QStringLiteral("Patient"), QStringLiteral("STATE"));
        TTable rules;
        CloneTableSettings(rules, *FileForm->Lookup);
        rules.Open();
        SelectClaimRules(rules, QStringLiteral("A'B"));
        const TClaimRuleLists lists = ReadClaimRules(rules);
        QCOMPARE(lists.Fields, QStringList{QStringLiteral("CITY")});
        // The cursor is still narrowed to A'B. Its one rule gives way to the sixteen defaults,
        // while A and B keep one each.
        SetDefaultClaimRules(rules, QStringLiteral("A'B"));
        QCOMPARE(RulesOf(QStringLiteral("A")).size(), 1);
        QCOMPARE(RulesOf(QStringLiteral("B")).size(), 1);
        QCOMPARE(RulesOf(QStringLiteral("A'B")).size(), 16);
    }

    void deleteAsks()
    {
        AddRule(QStringLiteral("HCFA"), QStringLiteral("Patient"), QStringLiteral("CITY"));
        auto window = OpenRules(QStringLiteral("HCFA"));
        TMessageRecorder messages;
        // The answers are used in the order queued: the first delete is refused and leaves the
        // rule, the second is confirmed and removes it.
        messages.Answer(mrNo);
        messages.Answer(mrYes);
        window->ButtonDeleteClick();
        QCOMPARE(StoredRules().size(), 1);
        window->ButtonDeleteClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete record?"));
        QCOMPARE(StoredRules().size(), 0);
    }

    // "Validate Claims..." of the claim window: the default rules list the patient without
    // a first name and pass the one who has every field.
    void validationWithTheDefaults()
    {
        AddThroughOwnCursor(*FileForm->ReportHeader,
                            {{"CODE", "T_RULES"}, {"TYPE", "S"}, {"DESC", "Rules"},
                             {"FORMDATA", "[PATIENTINFORMATION]\n[PATIENT:FIRSTNAME,0,0,2,,0]"
                                          "[PATIENT:SEX,3,0,2,,0];\n[END\n"}});
        TTable lookup;
        CloneTableSettings(lookup, *FileForm->Lookup);
        lookup.Open();
        // The rules are stored under the template's own code, which is also the code typed into
        // the claim window below.
        SetDefaultClaimRules(lookup, QStringLiteral("T_RULES"));
        lookup.Close();
        // Bill 1001 belongs to P2, who has no first name, and bill 1002 to P1. Apart from number,
        // patient and client the two bills are alike.
        for (const auto &[number, patient] : {std::pair{1001, "P2"}, std::pair{1002, "P1"}}) {
            AddThroughOwnCursor(*FileForm->Invoice,
                                {{"INVOICE", number}, {"PATIENT", patient}, {"EMPLOYEE", "DR1"},
                                 {"CLIENTTYPE", "P"}, {"CLIENT", patient},
                                 {"DATE", QDate(2024, 2, 1)}, {"PENDING", "Y"},
                                 {"PRINT_FLAG", "N"}, {"INS1_CODE", "INSA"}, {"INS1_BILL", true}});
            AddThroughOwnCursor(*FileForm->Tran, {{"INVOICE", number}, {"ITEM", 1},
                                                  {"CODE", "99213"}, {"EXTENDED", "10.00"}});
        }
        // Runs "Validate" in a fresh claim window over a single bill, giving its number as both
        // ends of the range, and returns the report's texts joined by bars.
        const auto validate = [](qint64 number) {
            TPrintInsuranceForm *window = OpenPrintInsuranceForm(false);
            window->MaskEditForm->setText(QStringLiteral("T_RULES"));
            window->ComboBoxReprint->setCurrentIndex(2);
            window->MaskEditInvoice1->setText(QString::number(number));
            window->MaskEditInvoice2->setText(QString::number(number));
            QStringList texts;
            window->PrepareRun = [](TClaimRun &run) {
                run.Engine.Clock = PinnedNow;
                run.PrepareReport = [](TInsurance &report) { report.NoPrinterDialog = true; };
            };
            TDialogRecorder dialogs;
            // The rules window opens as a dialog during the click. The answer presses its Validate
            // button and hands back the result. The cast to a reference throws if some other
            // dialog comes up, so an unexpected one cannot pass unnoticed.
            dialogs.Answer([](QDialog &dialog) {
                auto &rules = dynamic_cast<TClaimRulesForm &>(dialog);
                rules.ButtonValidateClick();
                return rules.result();
            });
            TMessageRecorder messages;
            window->ButtonValidate->click();
            QCoreApplication::processEvents();
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *report = qobject_cast<TInsurance *>(widget)) {
                    // The texts are taken before the report is closed, because closing leads to
                    // its deletion.
                    texts << StoredTextList(*report);
                    report->close();
                }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return texts.join(u'|');
        };
        const QString failing = validate(1001);
        // The default rule is spelled FirstName, but the report names the field in capitals, and
        // the search is case-sensitive.
        QVERIFY2(failing.contains(QStringLiteral("Billing: 1001")), qPrintable(failing));
        QVERIFY2(failing.contains(QStringLiteral("FIRSTNAME")), qPrintable(failing));
        const QString passing = validate(1002);
        QVERIFY2(passing.contains(QStringLiteral("All claims selected meet validation criteria.")),
                 qPrintable(passing));
    }
};

QTEST_MAIN(TstClaimRules)
#include "tst_claimrules.moc"
