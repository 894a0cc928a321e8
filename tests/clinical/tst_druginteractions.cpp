/*
 * Tests the drug-interaction form against small drug tables written for each test. Names go in one
 * per line, are resolved to drug classes, and the classes are tested against each other to give a
 * report. Most tests compare two ways in: CheckInteractions, which asks nothing, and
 * ButtonTestClick, which may show dialogs and messages. Recorders stand in for the user and must
 * exist before the click they answer. The tables are written before the form is made, because its
 * database state is fixed by then.
 */
#include "drugfixture.h"
#include "immunizationfixture.h"

#include "clinical/drugform.h"
#include "clinical/druginteractions.h"
#include "clinical/ignoredrugform.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest>

namespace {

// Report text has CR LF line ends, whereas text read straight from a plain-text widget has bare
// line feeds, as printingTheReport shows with MemoPrint.
const QString CrLf = QStringLiteral("\r\n");
const QString Stars = QString(41, u'*');
const QString Credit = QStringLiteral("Interaction content provided by: The Medical Letter, Inc.");
const QString NotChecked =
    QStringLiteral("Not found in the drug interaction database and not checked: ");

} // namespace

// The drug-interaction check on the project's own fixture tables.
class TstDrugInteractions : public QObject
{
    Q_OBJECT

private:
    // Practice and drug tables are set up anew for each test; the settings folder is shared by the
    // whole run.
    TImmunizationPractice m_practice;
    std::unique_ptr<TDrugFixture> m_drugs;
    QTemporaryDir m_config;

    // Puts one name on each line of the input. Tables a test needs must be written before this
    // call, as the form's database can be asked for its open error right after construction.
    std::unique_ptr<TDrugForm> NewForm(const QStringList &names)
    {
        auto form = std::make_unique<TDrugForm>();
        form->MemoIn->setPlainText(names.join(u'\n'));
        return form;
    }

    // DESC2 holds "I" for a name left out of the checks. PILOT_STAT starts at 0, so a test can
    // tell a changed row, which has 1, from an untouched one.
    void AddMedication(const QString &code, const QString &name, const QString &desc2 = {})
    {
        TImmunizationPractice::Add(*m_practice.Form().Lookup,
                                   {{"TYPE", "14"}, {"CODE", code}, {"DESC1", name},
                                    {"DESC2", desc2}, {"PILOT_STAT", 0}});
    }

    // DESC1, DESC2 and PILOT_STAT of a medication row by code.
    QStringList Medication(const QString &code)
    {
        // Reads through a cursor of its own, so the form's lookup table keeps its place and index.
        // A missing row gives an empty list, which makes the caller's comparison fail plainly.
        TTable lookup;
        CloneTableSettings(lookup, *m_practice.Form().Lookup);
        lookup.SetIndexName("KEY");
        lookup.Open();
        if (!lookup.FindKey({"14", code}))
            return {};
        return {lookup.FieldByName("DESC1").AsString().trimmed(),
                lookup.FieldByName("DESC2").AsString().trimmed(),
                lookup.FieldByName("PILOT_STAT").AsString().trimmed()};
    }

    // The answers below click the dialog's real buttons, so its own handlers run, and hand back
    // the result those handlers set. The casts hold only if the dialog shown is a TIgnoreDrugForm,
    // so queue these answers for no other dialog.
    static TDialogRecorder::TAnswer Ignore()
    {
        return [](QDialog &dialog) {
            auto &ask = static_cast<TIgnoreDrugForm &>(dialog);
            QTest::mouseClick(ask.BitBtnOK, Qt::LeftButton);
            return dialog.result();
        };
    }
    // Notes the names offered before choosing one. The list is written through the pointer when
    // the dialog appears, so it must still exist at that time.
    static TDialogRecorder::TAnswer Alternative(QStringList *offered)
    {
        return [offered](QDialog &dialog) {
            auto &ask = static_cast<TIgnoreDrugForm &>(dialog);
            for (int i = 0; i < ask.ListBoxAlternatives->count(); ++i)
                *offered << ask.ListBoxAlternatives->item(i)->text();
            ask.RadioButtonAlternative->setChecked(true);
            QTest::mouseClick(ask.BitBtnOK, Qt::LeftButton);
            return dialog.result();
        };
    }
    static TDialogRecorder::TAnswer Cancel()
    {
        return [](QDialog &dialog) {
            QTest::mouseClick(static_cast<TIgnoreDrugForm &>(dialog).BitBtnCancel,
                              Qt::LeftButton);
            return dialog.result();
        };
    }

    // Builds the expected block for the one pair most tests use. Quinofen comes first even when
    // Zetalin is entered first, because the classes are listed in sorted order. The default
    // arguments match the form's check boxes as they start: comments on, references off.
    static QString QuinofenZetaBlock(bool comments = true, bool references = false)
    {
        QString text = "DRUG INTERACTION: " + CrLf + "  Drug 1: Quinofen (quinofen) " + CrLf
                       + "  Drug 2: Zeta Blockers (zeta blockers) " + CrLf + CrLf + "EFFECTS:"
                       + CrLf + "Quinofen slows the clearing of zeta blockers." + CrLf + CrLf;
        if (comments)
            text += "COMMENTS:" + CrLf + "Watch the pulse." + CrLf + CrLf;
        if (references)
            text += "REFERENCES:" + CrLf + "Invented Journal 1 (2001)" + CrLf + CrLf;
        // The block closes with an empty line and the row of stars. The credit is not part of it;
        // callers add it after two more line ends.
        return text + CrLf + Stars + CrLf;
    }

private slots:
    void initTestCase()
    {
        // The data-table password setting is changed below; never in the user's settings.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    void init()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_drugs = std::make_unique<TDrugFixture>();
    }
    void cleanup()
    {
        // A failed check leaves its test at once, so the removal at the end of the password test
        // may not be reached. Doing it here keeps a changed password from the tests that follow.
        QSettings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"))
            .remove(QStringLiteral("Security/DataTablePassword"));
        // Taken down in the reverse order of init.
        m_drugs.reset();
        m_practice.Stop();
    }

    void reportOfAnInteraction_data()
    {
        QTest::addColumn<bool>("comments");
        QTest::addColumn<bool>("references");
        QTest::newRow("comments by default") << true << false;
        QTest::newRow("references only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void reportOfAnInteraction()
    {
        QFETCH(bool, comments);
        QFETCH(bool, references);
        m_drugs->Write();
        auto form = NewForm({"Zetalin", "Quinofen"});
        // The defaults are checked before the row's own values overwrite them.
        QVERIFY(form->CheckBoxComments->isChecked());
        QVERIFY(!form->CheckBoxReferences->isChecked());
        form->CheckBoxComments->setChecked(comments);
        form->CheckBoxReferences->setChecked(references);
        const QString expected = QuinofenZetaBlock(comments, references) + CrLf + CrLf + Credit;
        QVERIFY(form->CheckInteractions());
        QCOMPARE(form->ReportText(), expected);
        TMessageRecorder messages;
        // With every name known, the button has nothing to ask and must give the very same report
        // as the silent check.
        form->ButtonTestClick();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->ReportText(), expected);
    }

    void twoClassesOfOneDrugAreTestedAgainstEachOther()
    {
        // Mixtra alone brings in two classes, and these must be tested against each other although
        // they come from one input line. The three names give four classes and so six pairs; just
        // the Alpha and Beta pair is reported, hence the count of 1 below.
        m_drugs->Write();
        auto form = NewForm({"Mixtra", "Plainol", "zetaprolol"});
        QVERIFY(form->CheckInteractions());
        QCOMPARE(form->ClassLines(), QStringList({"Alpha Class", "Beta Class", "PLAIN CLASS",
                                                  "ZETA BLOCKERS"}));
        QVERIFY(form->ReportText().startsWith("DRUG INTERACTION: " + CrLf
                                              + "  Drug 1: Alpha Class (alpha class) " + CrLf
                                              + "  Drug 2: Beta Class (beta class) " + CrLf));
        QCOMPARE(form->ReportText().count("DRUG INTERACTION: "), 1);
    }

    void fewerThanTwoItems()
    {
        m_drugs->Write();
        auto form = NewForm({"Zetalin"});
        // With too few items the silent check returns false and leaves the report empty; the
        // button adds an error message but still writes no report.
        QVERIFY(!form->CheckInteractions());
        QCOMPARE(form->ReportText(), QString());
        TMessageRecorder messages;
        form->ButtonTestClick();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("The drug interaction test requires 2 or more items."));
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(form->ReportText(), QString());
    }

    void knownNamesWithoutInteraction()
    {
        m_drugs->Write();
        auto form = NewForm({"Zetalin", "Plainol"});
        // False here means that nothing was found, and the pane stays empty. Only the button
        // writes the sentence saying so.
        QVERIFY(!form->CheckInteractions());
        QCOMPARE(form->ReportText(), QString());
        form->ButtonTestClick();
        QCOMPARE(form->ReportText(), QStringLiteral("** No drug interactions found **"));
    }

    void ignoringAnUnknownName()
    {
        m_drugs->Write();
        AddMedication("M1", "Oddrug");
        auto form = NewForm({"Zetalin", "Oddrug"});
        // The silent check leaves unknown names out without asking.
        {
            // This recorder has no answer queued, and its scope ends before the next one is made,
            // so the two counts stay apart.
            TDialogRecorder dialogs;
            QVERIFY(!form->CheckInteractions());
            QCOMPARE(dialogs.Count(), 0);
            QCOMPARE(Medication("M1"), QStringList({"Oddrug", "", "0"}));
        }
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.Answer(Ignore());
        form->ButtonTestClick();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().title, QStringLiteral("Drug Not Found"));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtInformation);
        QVERIFY(messages.Last().text.startsWith(
            "Oddrug will be ignored for drug interaction checks until your next interaction"));
        // Ignoring writes the mark to the medication row and sets PILOT_STAT from 0 to 1; the name
        // itself is kept.
        QCOMPARE(Medication("M1"), QStringList({"Oddrug", "I", "1"}));
        // The user chose to leave it out: it is not listed as unchecked.
        QCOMPARE(form->ReportText(), QStringLiteral("** No drug interactions found **"));

        form->ButtonTestClick();
        // Still 1 after the second click: the marked name was taken out of the input, so there is
        // nothing left to ask about.
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(form->InputLines(), QStringList({"Zetalin"}));
    }

    void ignoreMarkGoesOnceTheDatabaseKnowsTheName()
    {
        m_drugs->Write();
        AddMedication("M2", "Plainol", "I");
        auto form = NewForm({"Zetalin", "Plainol"});
        // The row says "Plainol" and the question "plainol": case doesn't matter.
        QVERIFY(form->IsDrugIgnored("plainol"));
        QVERIFY(!form->CheckInteractions());
        // Even the silent check writes here. Plainol is in the drug tables, so its mark is
        // cleared, the row counts as changed, and the name stays in the input.
        QCOMPARE(Medication("M2"), QStringList({"Plainol", "", "1"}));
        QCOMPARE(form->InputLines(), QStringList({"Zetalin", "Plainol"}));
    }

    void alternativeDeclinedStillReplacesTheInput()
    {
        m_drugs->Write();
        AddMedication("M3", "Zetalen");
        auto form = NewForm({"Zetalen", "Quinofen"});
        QStringList offered;
        TMessageRecorder messages;
        // No is the answer to the warning about replacing the name in all prescriptions, not to
        // the dialog, which has already been accepted with the alternative.
        messages.Answer(mrNo);
        TDialogRecorder dialogs;
        dialogs.Answer(Alternative(&offered));
        form->ButtonTestClick();
        // Zetalen and Zetalin share the Soundex code Z34500, as soundex_data shows, which makes
        // one the alternative for the other.
        QCOMPARE(offered, QStringList({"Zetalin"}));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtWarning);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Zetalen will be replaced with Zetalin in all patient "
                                "prescriptions\nincluding existing prescriptions. Do you "
                                "really want to do this?"));
        // Declining protects the stored row alone; the input line is changed all the same.
        QCOMPARE(Medication("M3"), QStringList({"Zetalen", "", "0"}));
        QCOMPARE(form->InputLines(), QStringList({"Zetalin", "Quinofen"}));
        // This run checked Quinofen alone; the report says so rather than "nothing found".
        QCOMPARE(form->ReportText(), "** No drug interactions found **" + CrLf + CrLf + NotChecked
                                         + "Zetalen");
        // The alternative takes part from the next check on.
        form->ButtonTestClick();
        QCOMPARE(form->ReportText(), QuinofenZetaBlock() + CrLf + CrLf + Credit);
    }

    void alternativeConfirmedRenamesTheMedication()
    {
        m_drugs->Write();
        AddMedication("M3", "Zetalen");
        // The lower-case entry still finds the row "Zetalen". The replacement takes the spelling
        // of the drug tables and keeps its place as the second line.
        auto form = NewForm({"Quinofen", "zetalen"});
        QStringList offered;
        TMessageRecorder messages;
        messages.Answer(mrYes);
        TDialogRecorder dialogs;
        dialogs.Answer(Alternative(&offered));
        form->ButtonTestClick();
        QCOMPARE(Medication("M3"), QStringList({"Zetalin", "", "1"}));
        QCOMPARE(form->InputLines(), QStringList({"Quinofen", "Zetalin"}));
    }

    void onlyTheFirstAnsweredDialogIsShown()
    {
        // Two of the four names are unknown. A cancelled dialog leads on to the next unknown name;
        // an answered one ends the questions for this click.
        m_drugs->Write();
        AddMedication("M1", "Oddrug");
        auto form = NewForm({"Zetalin", "Oddrug", "Unheard", "Quinofen"});
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        dialogs.Answer(Cancel());
        dialogs.Answer(Ignore());
        dialogs.Answer(Ignore());
        // Oddrug: cancelled; Unheard: ignored (no medication row, nothing stored).
        form->ButtonTestClick();
        // Three answers were queued but two used: Cancel for Oddrug, then Ignore for Unheard.
        QCOMPARE(dialogs.Count(), 2);
        QCOMPARE(messages.Count(), 1);
        // Zetalin and Quinofen remain and interact, so the report is written in full. Oddrug
        // follows the credit as unchecked; Unheard is not listed, because the user chose to ignore
        // it.
        QCOMPARE(form->ReportText(), QuinofenZetaBlock() + CrLf + CrLf + Credit + CrLf + CrLf
                                         + NotChecked + "Oddrug");

        auto second = NewForm({"Zetalin", "Oddrug", "Unheard", "Plainol"});
        TDialogRecorder more;
        more.Answer(Ignore());
        second->ButtonTestClick();
        // Here the first dialog, for Oddrug, is answered, so Unheard is never asked about and must
        // be named in the report instead.
        QCOMPARE(more.Count(), 1);
        QCOMPARE(second->ReportText(), "** No drug interactions found **" + CrLf + CrLf
                                           + NotChecked + "Unheard");
    }

    void everyDialogCancelledEndsWithoutReport()
    {
        m_drugs->Write();
        // Zetalin and Quinofen would give a report by themselves. The only dialog is cancelled,
        // though, and that ends the click with the pane empty.
        auto form = NewForm({"Zetalin", "Unheard", "Quinofen"});
        QStringList offered;
        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &ask = static_cast<TIgnoreDrugForm &>(dialog);
            // Nothing sounds like it: the choice is not offered.
            [&] {
                // QVERIFY and QCOMPARE leave with a plain return, which doesn't compile in a
                // function that returns int, so they sit in a lambda returning nothing. If one
                // fails, the click on Cancel still closes the dialog.
                QVERIFY(!ask.RadioButtonAlternative->isEnabled());
                QCOMPARE(ask.ListBoxAlternatives->item(0)->text(),
                         QStringLiteral("No alternatives found"));
            }();
            QTest::mouseClick(ask.BitBtnCancel, Qt::LeftButton);
            return dialog.result();
        });
        form->ButtonTestClick();
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(form->ReportText(), QString());
    }

    void resolution_data()
    {
        // A name may be a brand, a generic or a class name, in any case and with blanks around it.
        // It can lead to one class, to several, or to none if it is unknown.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("classes");
        QTest::newRow("brand") << "Zetalin" << QStringList{"ZETA BLOCKERS"};
        QTest::newRow("generic of brands") << "zetaprolol" << QStringList{"ZETA BLOCKERS"};
        QTest::newRow("brand of sees") << "Quinofen" << QStringList{"QUINOFEN"};
        QTest::newRow("class name of sees") << "QUINOFEN" << QStringList{"QUINOFEN"};
        QTest::newRow("generic of sees") << " quinofenic acid " << QStringList{"QUINOFEN"};
        QTest::newRow("two classes") << "Mixtra" << QStringList{"Alpha Class", "Beta Class"};
        QTest::newRow("trailing separator") << "Plainol" << QStringList{"PLAIN CLASS"};
        QTest::newRow("unknown") << "Unheard" << QStringList{};
    }
    void resolution()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, classes);
        m_drugs->Write();
        auto form = NewForm({name});
        // Returns the names it could not place and leaves the classes in ClassLines. For a single
        // name exactly one of the two is empty, which the last check relies on.
        const QStringList unknown = form->ResolveDrugClasses();
        QCOMPARE(form->ClassLines(), classes);
        QCOMPARE(unknown.isEmpty(), !classes.isEmpty());
    }

    void soundex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // The code is the first letter and up to five digits, filled up with zeros: t, l and n
        // give 3, 4 and 5, so Zetalin becomes Z34500.
        QTest::newRow("Zetalin") << "Zetalin" << "Z34500";
        QTest::newRow("Zetalen") << "Zetalen" << "Z34500";
        // In Doshgen the h does not part s from g, both 2, so they count once: D25000. In Dosagen
        // the vowel parts them and both count: D22500.
        QTest::newRow("H between equal digits") << "Doshgen" << "D25000";
        QTest::newRow("vowel between equal digits") << "Dosagen" << "D22500";
        // B and p share the digit 1, so the p is dropped after the first letter, leaving n and l:
        // B54000.
        QTest::newRow("first letter's digit counts") << "Bpanol" << "B54000";
        // The digits would be 3, 6, 2, 2, 4, 5; the last falls away at six characters.
        QTest::newRow("cut at six") << "Tetracycline" << "T36224";
        QTest::newRow("lower-case first letter") << "zetalin" << "Z34500";
        QTest::newRow("W after the first letter") << "Awwad" << "A30000";
        QTest::newRow("empty") << "" << "";
    }
    void soundex()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(SoundexCode(text), code);
    }

    void properCaseNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        // Blanks at both ends go, and each word gets one capital, whatever case it came in.
        QTest::newRow("two words") << " ZETA BLOCKERS " << "Zeta Blockers";
        QTest::newRow("one word") << "quinofen" << "Quinofen";
        QTest::newRow("comma kept") << "TOBACCO, SMOKING" << "Tobacco, Smoking";
    }
    void properCaseNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(ProperCaseName(text), name);
    }

    void missingTables_data()
    {
        // The columns are the tables left out, whether anything is written at all, and the table
        // the open error must name. With several tables missing that is brands, the first one.
        QTest::addColumn<QStringList>("without");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("named");
        QTest::newRow("drugs2 absent") << QStringList{"drugs2"} << true << "drugs2";
        QTest::newRow("no table") << QStringList{"brands", "sees", "drugs1", "drugs2"} << true
                                  << "brands";
        QTest::newRow("no data file") << QStringList{} << false << "brands";
    }
    void missingTables()
    {
        QFETCH(QStringList, without);
        QFETCH(bool, written);
        QFETCH(QString, named);
        if (written)
            m_drugs->Write(DataTablePassword(), without);
        std::unique_ptr<TDrugForm> form;
        form = NewForm({"Zetalin", "Quinofen"});
        // The open error names the table, while the text shown to the user, checked below, is the
        // same for every row.
        QVERIFY(form->Database().OpenError().contains(named));
        QVERIFY(!form->Database().IsInstalled());
        // Neither check leaves an empty pane that would read as "no interactions", and
        // neither names a folder.
        QVERIFY(!form->CheckInteractions());
        QCOMPARE(form->ReportText(), DrugDatabaseMissingText);
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        // Emptied so that the text found after the click must come from the click, not from the
        // silent check before it.
        form->MemoOut->clear();
        form->ButtonTestClick();
        QCOMPARE(dialogs.Count(), 0);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->MemoOut->toPlainText(), DrugDatabaseMissingText);
        // Nothing was made where the licensee's tables belong.
        if (!written)
            QVERIFY(QDir(TDrugDatabase::Folder()).isEmpty() || !QDir(TDrugDatabase::Folder()).exists());
    }

    void tablesOpenWithTheDataTablePasswordSetting()
    {
        // Kept from before the change, to prove below that removing the setting brings this value
        // back.
        const QByteArray builtIn = DataTablePassword();
        QSettings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"))
            .setValue(QStringLiteral("Security/DataTablePassword"), QByteArray("practice-own-key"));
        QCOMPARE(DataTablePassword(), QByteArray("practice-own-key"));
        m_drugs->Write(DataTablePassword());
        {
            // The inner scope destroys this form before the setting changes; the form made
            // afterwards has to open the tables for itself.
            auto form = NewForm({"Zetalin", "Quinofen"});
            QVERIFY2(form->Database().IsOpen(), qPrintable(form->Database().OpenError()));
            QVERIFY(form->CheckInteractions());
        }
        QSettings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"))
            .remove(QStringLiteral("Security/DataTablePassword"));
        QCOMPARE(DataTablePassword(), builtIn);
        auto form = NewForm({"Zetalin", "Quinofen"});
        // The tables are still encrypted with the practice's own key, but the built-in one is in
        // force again, so opening fails.
        QVERIFY(!form->Database().IsOpen());
        QVERIFY(!form->CheckInteractions());
        // There, but not readable with this setting: not called missing.
        QCOMPARE(form->ReportText(), DrugDatabaseUnreadableText);
    }

    void plainTablesOpenToo()
    {
        m_drugs->Write(QByteArray());
        auto form = NewForm({"Zetalin", "Quinofen"});
        QVERIFY2(form->Database().IsOpen(), qPrintable(form->Database().OpenError()));
        QVERIFY(form->CheckInteractions());
    }

    void printingTheReport()
    {
        m_drugs->Write();
        auto form = NewForm({"Zetalin", "Quinofen"});
        QVERIFY(form->CheckInteractions());
        const QString pdf = QDir(m_config.path()).filePath("report.pdf");
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        // The first click is answered with a rejection and must leave no file; the second is
        // accepted and must write one.
        dialogs.Answer(QDialog::Rejected);
        dialogs.Answer([&pdf](QDialog &dialog) {
            // The output is redirected on the dialog's own printer just before it is accepted, so
            // the test needs no real printer and the result can be looked at as a file.
            QPrinter *printer = static_cast<QPrintDialog &>(dialog).printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(form->ButtonPrint, Qt::LeftButton);
        QVERIFY(!QFile::exists(pdf));
        QTest::mouseClick(form->ButtonPrint, Qt::LeftButton);
        QCOMPARE(dialogs.Count(), 2);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(QFileInfo(pdf).size() > 0);
        // Three empty lines, then the report as it stands.
        QVERIFY(form->MemoPrint->toPlainText().startsWith("\n\n\nDRUG INTERACTION: \n"));
        QVERIFY(form->MemoPrint->toPlainText().endsWith(Credit));
    }

    void ageAndCheckedMarkAreTheCallersFields()
    {
        // No tables are written here, so the form has to come up without a drug database. Neither
        // field is set by a check in this test: the age starts at 0, and the mark is set by hand
        // and then cleared.
        auto form = NewForm({});
        QCOMPARE(form->PatientAge, 0);
        form->PatientAge = 42;
        form->CheckedFlag = true;
        form->ClearCheckedFlag();
        QVERIFY(!form->CheckedFlag);
    }
};

QTEST_MAIN(TstDrugInteractions)
#include "tst_druginteractions.moc"
