/*
 * Runs small claim templates through the claim engine against a test practice database and
 * compares what ends up stored on the report form: texts, positions, fonts, page ends and
 * pictures. A typical test builds a TClaimContext from template text, calls Start for options,
 * margins, fonts and the report's start, then OnClaim to place the cursors on a bill, and then
 * PrintClaimSection. That order matters, because options rewrite the template and the printed
 * items read the rows OnClaim found. The rows are added once in initTestCase and shared by the
 * tests, so a changed row there can alter expectations far below. Other tests call the engine's
 * variables, formats, rules and table resolver directly.
 */
#include "../reports/reportfixture.h"

#include "claims/claimengine.h"
#include "claims/claimformats.h"
#include "claims/insurance.h"
#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "reports/colorwords.h"
#include "reports/insurancefileform.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fixed moment that the expected texts are worked out from: 5 March 2024, 13:05. Patient P1,
// born 5 September 2022, is then exactly 18 months old and P2, born 5 March 1994, exactly 30
// years, so moving this date changes the age cases as well as {TODAY} and {TIME:HH:MM}.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

// Joins the parts with line feeds and puts none after the last one, so a template's last line is
// its last element and not an empty line.
QString Lines(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list << QString::fromUtf8(line);
    return list.join(u'\n');
}

// One claim run's engine on a claim report form, with the run's own clones of the bills,
// their lines, the claim's patient, the insured parties and the address file.
class TClaimContext
{
public:
    // Ties form and engine together in both directions, because the engine prints on the form and
    // the form holds a pointer back to the engine. With validation set, the run checks the claim
    // rules instead of printing the claim, and Start then skips the template's margins and fonts.
    explicit TClaimContext(const QString &text, bool validation = false)
    {
        TInsurance *form = nullptr;
        CreateLocalisedForm(form);
        Form = form;
        Form->InitReport();
        // Preview and NoPrinterDialog are set before Start begins the report, so that a test run
        // does not wait for a printer choice.
        Form->Preview = true;
        Form->NoPrinterDialog = true;
        Form->Engine = &Engine;
        Engine.Report = Form;
        // This code is what line errors name as the form, as in "Line: 2 of CLAIMTEST", which
        // lineErrors compares.
        Engine.FormCode = QStringLiteral("CLAIMTEST");
        Engine.Clock = PinnedNow;
        Engine.ValidationRun = validation;
        Engine.SetTemplate(text);
        // The second argument is the index the cursor works on. OnClaim relies on it: it looks up
        // the bill by its number, limits the lines by bill number and finds the patient by code.
        Invoice = OwnCursor(*FileForm->Invoice, QStringLiteral("INVOICE"));
        Tran = OwnCursor(*FileForm->Tran, QStringLiteral("ITEM"));
        Patient = OwnCursor(*FileForm->Patient, QStringLiteral("CODE"));
        Address = OwnCursor(*FileForm->Contact, QStringLiteral("CODE"));
        // The engine gets plain pointers while the context keeps ownership, so the engine's tables
        // can be used only as long as this context lives.
        Engine.Tables.Invoice = Invoice.get();
        Engine.Tables.Tran = Tran.get();
        Engine.Tables.Patient = Patient.get();
        Engine.Tables.Address = Address.get();
        // An insured party can be a patient (type P) or an address entry (type G), so each of the
        // three payer places has a cursor in both files. Separate cursors let the three parties
        // stand on different rows at once, and two payers can even share one row, as P1 does on
        // bill 1002.
        for (int n = 0; n < 3; ++n) {
            Contacts[n] = OwnCursor(*FileForm->Contact, QStringLiteral("CODE"));
            Patients[n] = OwnCursor(*FileForm->Patient, QStringLiteral("CODE"));
            Engine.Tables.Contacts[n] = Contacts[n].get();
            Engine.Tables.Patients[n] = Patients[n].get();
        }
    }
    // Closes the form and then carries out the deletions that were posted, since no event loop
    // runs between tests to do it. This happens in the destructor's body, while the engine and the
    // cursors still exist, because members are destroyed only after it.
    ~TClaimContext()
    {
        if (Form)
            Form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Options, then the layout of the run and its start with the row at the top.
    bool Start()
    {
        // Options come first because they can refuse the run, as when the file dialog is
        // cancelled, and because they change the template text the later steps read.
        if (!Engine.ClaimFormOptions())
            return false;
        // A validation run uses margins of 1 on the four sides and drops any font count, so the
        // report of broken rules looks the same whatever the template's layout says.
        if (Engine.ValidationRun) {
            Form->SetMargins(1, 1, 1, 1);
            Form->FontCount = 0;
        } else {
            Engine.ReadClaimMargins();
            Engine.ReadClaimFonts();
        }
        // With no font read from the template, or in a validation run, slot 0 gets Arial 10, so
        // that items have a font to print in.
        if (Form->FontCount == 0) {
            Form->FontName[0] = QStringLiteral("Arial");
            Form->FontSize[0] = 10;
            Form->FontCount = 1;
        }
        if (!Form->StartReport())
            return false;
        // Positions are expected from the top of the page: an item at row 2.0 is to be stored at
        // 144, without an offset from a heading.
        Form->Row = 0;
        return true;
    }

    // The claim of a bill for a payer level (1 to 3), as the claim outputs set it up.
    void OnClaim(int invoice, int level)
    {
        // A failing QVERIFY returns from this method only, and the calling test goes on, so the
        // first failure reported is the one that counts when a bill number is wrong.
        QVERIFY(Invoice->FindKey({invoice}));
        // Both ends of the range are the same bill, so the cursor sees that bill's lines and no
        // others, and First puts it on the first of them for the DETAIL items.
        Tran->SetRange({invoice}, {invoice});
        Tran->First();
        QVERIFY(Patient->FindKey({Invoice->FieldByName(QStringLiteral("PATIENT")).AsString()}));
        // The billed payer comes first and the other two follow in their usual order: level 2
        // gives INS2, INS1, INS3. A template's INS1_ fields therefore mean the payer being billed,
        // which is why [BILL:INS1_CODE] prints INSC for bill 1002 at level 3. The level is used as
        // an index less one, so it must be 1, 2 or 3.
        static const std::array<std::array<const char *, 3>, 3> order = {{
            {"INS1", "INS2", "INS3"}, {"INS2", "INS1", "INS3"}, {"INS3", "INS1", "INS2"}}};
        for (int n = 0; n < 3; ++n)
            Engine.PayerPrefixes[size_t(n)] = QLatin1String(order[size_t(level - 1)][size_t(n)]);
        // Must follow the bill's look-up, since the insured parties are found through the fields
        // of the bill the cursor stands on, under the prefixes just set.
        Engine.PositionInsuredTables(Engine.PayerPrefixes[0], Engine.PayerPrefixes[1],
                                     Engine.PayerPrefixes[2]);
    }

    // Items also returns what is not text, such as page ends, line ends and pictures. Tests that
    // look at the order or the kind of stored items need it, while TextItems and Texts leave those
    // out.
    QList<TStoredItem> Items() { return StoredItems(*Form); }
    QList<TStoredItem> TextItems() { return StoredTexts(*Form); }
    QStringList Texts() { return StoredTextList(*Form); }
    int PageEnds() { return StoredPageEnds(*Form); }

    // Becomes null by itself when the form is deleted, which lets the destructor test it before
    // closing.
    QPointer<TInsurance> Form;
    TClaimEngine Engine;
    // These own the cursors that Engine.Tables points to.
    std::unique_ptr<TTable> Invoice, Tran, Patient, Address;
    std::array<std::unique_ptr<TTable>, 3> Contacts, Patients;
};

// Builds a template with an optional options section in front of the claim section. A section ends
// at "[END", which has no closing bracket in this language. Section("X;", "GROUP=TRUE") gives
// [FORMOPTIONS], GROUP=TRUE, [END, [INSURANCEFORM], X; and [END on six lines.
QString Section(const QString &body, const QString &options = {})
{
    QString text;
    if (!options.isEmpty())
        text = QStringLiteral("[FORMOPTIONS]\n") + options + QStringLiteral("\n[END\n");
    return text + QStringLiteral("[INSURANCEFORM]\n") + body + QStringLiteral("\n[END");
}

} // namespace

class TstClaimTemplates : public QObject
{
    Q_OBJECT

private:
    // The test practice with its database. It must be started before FileForm's tables are used
    // and stopped after the last form is gone.
    TReportPractice m_practice;

    // The texts one claim of a bill prints from a section body.
    QStringList ClaimTexts(const QString &body, int invoice, int level, int batch = 0,
                           const QString &options = {})
    {
        // A new context for each call, so nothing pending, counted or positioned by one claim
        // reaches the next. The batch number is set before Start, so it is in place when the
        // template is first read.
        TClaimContext claim(Section(body, options));
        claim.Engine.BatchNumber = batch;
        // A refused run returns a marker text and not an empty list, because several cases expect
        // that nothing is printed and would otherwise pass on a run that did not start.
        if (!claim.Start())
            return {QStringLiteral("<refused>")};
        claim.OnClaim(invoice, level);
        // The section is named without its closing bracket, in the same way in all the tests here.
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        return claim.Texts();
    }

private slots:
    void initTestCase()
    {
        // Pins number and currency formatting to US English, so expected texts such as $125.50 do
        // not depend on the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // A skip in initTestCase makes Qt Test skip the test functions too, so a machine without a
        // usable database reports a skip with its reason and not a row of failures.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // This is the program-wide date, apart from the clock each engine gets in TClaimContext.
        // Both come from PinnedNow, so they cannot disagree.
        SetDateClock([] { return PinnedNow().date(); });
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        TFileForm &f = *FileForm;
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"}});
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Roe"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "99213"}, {"DESC", "Office visit"},
                                      {"CODE_TYPE", "CH"}});
        // The payment code carries type IP and the INS1_PMT mark. The adjudication test expects
        // the 50.00 booked under it as paid by the primary payer.
        AddThroughOwnCursor(*f.Code, {{"CODE", "INSPMT"}, {"DESC", "Insurance payment"},
                                      {"CODE_TYPE", "IP"}, {"INS1_PMT", true}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "WOFF"}, {"DESC", "Write-off"},
                                      {"CODE_TYPE", "WO"}});
        // One insurer for each payer place, so a printed insurer code shows which place was read.
        for (const char *insurer : {"INSA", "INSB", "INSC"})
            AddThroughOwnCursor(*f.Contact, {{"CODE", insurer}, {"TYPE", "I"},
                                             {"COMPANY", QStringLiteral("Insurer %1").arg(insurer)}});
        // The guarantor's employer code has no address row on purpose: the EMPLOYER1 case needs an
        // employer that cannot be found.
        AddThroughOwnCursor(*f.Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "Guarantor"},
                                         {"EMPLOYER", "NOEMP"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "SCH1"}, {"TYPE", "S"},
                                         {"LASTNAME", "Lincoln School"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "REF2"}, {"TYPE", "R"},
                                         {"LASTNAME", "Referrer Two"}});
        // P1 has a school and a referral source that are on file. P2 below has a school code
        // without a row and no referral code, and the difference is what rowsNotOnFile works with.
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Ann"},
                                         {"LASTNAME", "Smith"}, {"SEX", "F"},
                                         {"BIRTHDATE", QDate(2022, 9, 5)}, {"SCHOOL", "SCH1"},
                                         {"REF_CODE", "REF2"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P2"}, {"LASTNAME", "Jones"}, {"SEX", "M"},
                                         {"BIRTHDATE", QDate(1994, 3, 5)}, {"SCHOOL", "NOSUCH"}});
        // The provider number is stored for DR2 with insurer INSA. Bill 1003 is by DR2 and finds
        // it, while bill 1001 is by DR1 with the same insurer and must print nothing.
        AddThroughOwnCursor(*f.InsuranceID, {{"FILE_ID", "E"}, {"PROV_CODE", "DR2"},
                                             {"INS_CODE", "INSA"}, {"PROV_ID", "ID-DR2"}});
        // The bill's patient is P2, but its primary insured is another patient, P1, and its
        // secondary insured is the address entry G1. A test can therefore tell patient, patient as
        // insured and guarantor apart by name. There is no third payer. LOCAL and LOCAL1 end in a
        // half to show rounding to even, and the referral and facility codes have no rows.
        AddThroughOwnCursor(*f.Invoice,
                            {{"INVOICE", 1001}, {"PATIENT", "P2"}, {"EMPLOYEE", "DR1"},
                             {"DATE", QDate(2024, 1, 30)}, {"CHARGES", "125.00"},
                             {"PAYMENTS", "-12.34"}, {"BALANCE", "12.34"}, {"LOCAL", "12.5"},
                             {"LOCAL1", "13.5"}, {"INS1_CODE", "INSA"}, {"INS1_GUAR", "P1"},
                             {"INS1_GTYPE", "P"}, {"INS2_CODE", "INSB"}, {"INS2_GUAR", "G1"},
                             {"INS2_GTYPE", "G"}, {"REF_CODE", "NOREF"}, {"FACILITY", "NOFAC"}});
        // Has a first and a third payer but no second, so level 2 finds an empty insurer code and
        // level 3 finds INSC. Only the third place accepts assignment, which the ACCEPT condition
        // depends on.
        AddThroughOwnCursor(*f.Invoice,
                            {{"INVOICE", 1002}, {"PATIENT", "P1"}, {"EMPLOYEE", "DR1"},
                             {"DATE", QDate(2024, 2, 1)}, {"CHARGES", "125.5"},
                             {"INS1_CODE", "INSA"}, {"INS1_GUAR", "P1"}, {"INS1_GTYPE", "P"},
                             {"INS3_CODE", "INSC"}, {"INS3_GUAR", "P1"}, {"INS3_GTYPE", "P"},
                             {"INS3_ASSGN", true}, {"REF_CODE", "NOREF"}});
        // The insured party's code is not on file and the bill has no lines. It serves as the
        // second claim in rowsNotOnFile, and dollarsAndCents writes its LOCAL field.
        AddThroughOwnCursor(*f.Invoice,
                            {{"INVOICE", 1003}, {"PATIENT", "P2"}, {"EMPLOYEE", "DR2"},
                             {"DATE", QDate(2024, 2, 2)}, {"INS1_CODE", "INSA"},
                             {"INS1_GUAR", "NOSUCH"}, {"INS1_GTYPE", "P"}, {"REF_CODE", "NOREF"}});
        // The one charge line of bill 1001. PRI_ALLOW is the 80.00 the adjudication expects, DIAG
        // 123 prints as 1:2:3, and LOCAL2 to LOCAL4 hold the numbers that the INSURANCETYPE and
        // TYPEOFCLAIM cases translate. The note has three lines and more than 80 characters, so
        // one text shows both how lines are joined and where a note is cut.
        AddThroughOwnCursor(*f.Tran,
                            {{"INVOICE", 1001}, {"ITEM", 1}, {"CODE", "99213"},
                             {"CODE_TYPE", "CH"}, {"EXTENDED", "125.00"}, {"PRI_ALLOW", "80.00"},
                             {"DIAG", "123"}, {"LOCAL2", "4"}, {"LOCAL3", "9"}, {"LOCAL4", "3"},
                             {"DATE", QDate(2024, 1, 30)},
                             {"NOTES", "First note line\r\nSecond note line\r\nThird note line "
                                       "that runs on well past the eighty characters a claim "
                                       "note may take"}});
        // Payments and write-offs are stored as negative amounts. The expected results of
        // adjudication keep that sign, while the printed payment variables mostly turn it round.
        AddThroughOwnCursor(*f.Tran, {{"INVOICE", 1001}, {"ITEM", 2}, {"CODE", "INSPMT"},
                                      {"CODE_TYPE", "IP"}, {"EXTENDED", "-50.00"},
                                      {"DATE", QDate(2024, 2, 20)}});
        AddThroughOwnCursor(*f.Tran, {{"INVOICE", 1001}, {"ITEM", 3}, {"CODE", "WOFF"},
                                      {"CODE_TYPE", "WO"}, {"EXTENDED", "-20.00"},
                                      {"DATE", QDate(2024, 2, 20)}});
        AddThroughOwnCursor(*f.Tran, {{"INVOICE", 1002}, {"ITEM", 1}, {"CODE", "99213"},
                                      {"CODE_TYPE", "CH"}, {"EXTENDED", "125.50"},
                                      {"DATE", QDate(2024, 2, 1)}});
    }

    void cleanupTestCase()
    {
        // Forms closed by the tests are deleted before the practice stops, so that none is still
        // there when its tables go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
        SetDateClock({});
    }

    // [FORMOPTIONS]: each key as stored templates write it.
    void formOptions()
    {
        // One option text and what the engine must look like after reading it. The check gets the
        // engine itself, because some options change the template's lines and others only a
        // setting.
        struct TCase
        {
            const char *name;
            QString options;
            std::function<bool(TClaimEngine &)> check;
        };
        // Holds the characters that FORMTYPE=ANSI treats specially: * between fields, # for which
        // a colon is expected, and ~ at the end of the record. Without that form type the line
        // must stay exactly as it is.
        const QString nm1 = QStringLiteral("NM1*85#1~;");
        // Besides the separators, the cases fix how odd values are read: an empty MAXLINES keeps
        // the default of 6 but a word gives 0, and GROUP accepts TRUE and YES, in small letters
        // and with blanks round the equals sign, but not 1.
        const QList<TCase> cases = {
            {"ANSIFIELD=124 turns every * into |",
             QStringLiteral("FORMTYPE=ANSI\nANSIFIELD=124"),
             [&](TClaimEngine &e) {
                 // 124 is the character code of the vertical bar, so NM1*85#1~; becomes NM1|85:1~;
                 // and the setting holds the same character.
                 return e.TemplateLines().contains(QStringLiteral("NM1|85:1~;"))
                        && e.Options.ANSI && e.Options.FieldSeparator == u'|';
             }},
            {"ANSIFIELD=X is the character 30", QStringLiteral("FORMTYPE=ANSI\nANSIFIELD=X"),
             [&](TClaimEngine &e) {
                 // A value that is not a number still changes the separator, to character 30, and
                 // does not leave the * in place.
                 return e.TemplateLines().contains(QStringLiteral("NM1") + QChar(30)
                                                   + QStringLiteral("85:1~;"));
             }},
            {"separators change in one pass",
             QStringLiteral("FORMTYPE=ANSI\nANSIFIELD=126\nANSIRECORD=33"),
             [](TClaimEngine &e) {
                 // The field separator becomes ~ (126) and the record end becomes ! (33).
                 // Replacing one after the other would turn the new ~ into ! as well and give
                 // NM1!85:1!; so both must change in a single pass over the text.
                 return e.TemplateLines().contains(QStringLiteral("NM1~85:1!;"));
             }},
            {"separators stay without FORMTYPE=ANSI", QStringLiteral("ANSIFIELD=124"),
             [&](TClaimEngine &e) { return e.TemplateLines().contains(nm1); }},
            {"MAXLINES= keeps 6", QStringLiteral("MAXLINES="),
             [](TClaimEngine &e) { return e.Options.MaxLines == 6; }},
            {"MAXLINES=ABC gives 0", QStringLiteral("MAXLINES=ABC"),
             [](TClaimEngine &e) { return e.Options.MaxLines == 0; }},
            {"GROUP=TRUE", QStringLiteral("GROUP=TRUE"),
             [](TClaimEngine &e) { return e.Options.Group; }},
            {"GROUP=YES", QStringLiteral("GROUP = yes"),
             [](TClaimEngine &e) { return e.Options.Group; }},
            {"GROUP=1 is not a group", QStringLiteral("GROUP=1"),
             [](TClaimEngine &e) { return !e.Options.Group; }},
            {"DATEFORMAT is stored upper-cased and still formats",
             QStringLiteral("DATEFORMAT=dd.mm.yy"),
             [](TClaimEngine &e) {
                 // The stored format is in capitals, so the formatter must read DD.MM.YY like
                 // dd.mm.yy: 30 January 2024 gives 30.01.24.
                 return e.Options.DateFormat == u"DD.MM.YY"
                        && FormatClaimDate(QDate(2024, 1, 30), e.Options.DateFormat)
                               == u"30.01.24";
             }},
            {"other keys are user values", QStringLiteral("FOO=bar"),
             [](TClaimEngine &e) {
                 // A key the engine does not know is kept as a value for conditions such as [IF
                 // REPORT:FOO=BAR], with its text in capitals. LAST_PAGE is there from the start
                 // as false.
                 return e.ClaimUserValues.value(QStringLiteral("FOO")).toString() == u"BAR"
                        && e.ClaimUserValues.value(QStringLiteral("LAST_PAGE")) == QVariant(false);
             }},
            {"submitter options lose their quotes",
             QStringLiteral("SUBMITTERID=\"S 123\"\nRECEIVERID=r9\nVERSIONANSI=4010"),
             [](TClaimEngine &e) {
                 // The quotes go but the blank inside them stays. The value is put in capitals
                 // like the others, so r9 is read as R9.
                 return e.Options.SubmitterId == u"S 123" && e.Options.ReceiverId == u"R9"
                        && e.Options.VersionANSI == u"4010";
             }},
        };
        // Calls ClaimFormOptions alone and not Start, because the checks need the options and the
        // changed template lines but no running report.
        for (const TCase &c : cases) {
            TClaimContext claim(Section(nm1, c.options));
            QVERIFY2(claim.Engine.ClaimFormOptions(), c.name);
            QVERIFY2(c.check(claim.Engine), c.name);
        }
        // A date field prints in the template's date format.
        QCOMPARE(ClaimTexts(QStringLiteral("[BILL:DATE,1,0,1,,1];"), 1001, 1, 0,
                            QStringLiteral("DATEFORMAT=dd.mm.yy")),
                 QStringList{QStringLiteral("30.01.24")});
    }

    void conditions_data()
    {
        // An empty charges column leaves the engine's Charges alone. Otherwise the text is parsed
        // and set after the claim is positioned, so {CHARGES} can be tested without adding up a
        // bill.
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("invoice");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("batch");
        QTest::addColumn<QString>("charges");
        QTest::addColumn<bool>("holds");
        QTest::newRow("user value") << "FOO=bar" << "[IF REPORT:FOO=BAR]" << 1001 << 1 << 0
                                    << "" << true;
        QTest::newRow("missing user value") << "FOO=bar" << "[IF REPORT:NOSUCHKEY=X]" << 1001
                                            << 1 << 0 << "" << false;
        // LAST_PAGE is false at this point of a run, so comparing it with T must fail.
        QTest::newRow("last page is false") << "" << "[IF REPORT:LAST_PAGE=T]" << 1001 << 1
                                            << 0 << "" << false;
        // The two-character comparisons hold for equal values only. P1's sex is F, so >=F holds,
        // while >=A and <=Z do not, although F sorts after A and before Z. Stored templates depend
        // on this, so do not turn them into ordinary comparisons.
        QTest::newRow(">= is equal") << "" << "[IF PATIENT:SEX>=F]" << 1002 << 1 << 0 << ""
                                     << true;
        QTest::newRow(">= is not greater") << "" << "[IF PATIENT:SEX>=A]" << 1002 << 1 << 0
                                           << "" << false;
        QTest::newRow("<= is not less") << "" << "[IF PATIENT:SEX<=Z]" << 1002 << 1 << 0 << ""
                                        << false;
        // At level 2 the name INS1_CODE means the bill's INS2_CODE, which bill 1002 does not have,
        // so the NULL test holds. The next case reads the same name at level 1, finds INSA and
        // fails.
        QTest::newRow("payer level in a NULL test") << "" << "[IF BILL:INS1_CODE=NULL]" << 1002
                                                    << 2 << 0 << "" << true;
        QTest::newRow("primary level of the same bill") << "" << "[IF BILL:INS1_CODE=NULL]"
                                                        << 1002 << 1 << 0 << "" << false;
        // ACCEPT stands for the assignment mark of the billed level: INS3_ASSGN is true on bill
        // 1002, and level 3 reads that one.
        QTest::newRow("ACCEPT reads the level's assignment") << "" << "[IF BILL:ACCEPT=T]"
                                                              << 1002 << 3 << 0 << "" << true;
        QTest::newRow("batch 42") << "" << "[IF {CLAIMBATCH}=42]" << 1001 << 1 << 42 << ""
                                  << true;
        QTest::newRow("batch 43") << "" << "[IF {CLAIMBATCH}=42]" << 1001 << 1 << 43 << ""
                                  << false;
        QTest::newRow("charges 125") << "" << "[IF {CHARGES}>100]" << 1001 << 1 << 0
                                     << "125.00" << true;
        // Together with the case before it this fixes that > is strict: 125.00 passes and exactly
        // 100.00 does not.
        QTest::newRow("charges 100") << "" << "[IF {CHARGES}>100]" << 1001 << 1 << 0
                                     << "100.00" << false;
        // The cents must take part: 125.50 is above 125.25, but the two would be equal as whole
        // dollars.
        QTest::newRow("money field") << "" << "[IF BILL:CHARGES>125.25]" << 1002 << 1 << 0
                                     << "" << true;
        // Bill 1001 is dated 30 January 2024. Read month first, 02/01/2024 is 1 February and the
        // test holds; read day first it would be 2 January and the test would fail.
        QTest::newRow("date field") << "" << "[IF BILL:DATE<02/01/2024]" << 1001 << 1 << 0
                                    << "" << true;
        // A condition on a word without a table is false even for <>, so a "not equal" test does
        // not hold merely because there is nothing to compare.
        QTest::newRow("word without table") << "" << "[IF SCHOOL:LASTNAME<>X]" << 1001 << 1
                                            << 0 << "" << false;
        QTest::newRow("picture has no comparison") << "" << "[IF PATIENT:PICTURE<>X]" << 1001
                                                   << 1 << 0 << "" << false;
    }

    void conditions()
    {
        QFETCH(QString, options);
        QFETCH(QString, condition);
        QFETCH(int, invoice);
        QFETCH(int, level);
        QFETCH(int, batch);
        QFETCH(QString, charges);
        QFETCH(bool, holds);
        // The condition under test wraps a second one that is false and has its own [ELSE and
        // [END. If the outer one holds, the inner [ELSE prints YES. If not, the inner markers must
        // be skipped as a pair, so that the outer [ELSE is found and prints NO. AFTER shows that
        // reading goes on behind the last [END in both cases.
        TClaimContext claim(Section(condition + QStringLiteral("\n[IF {PAGE}=NEVER]\nNESTED;\n"
                                                               "[ELSE\nYES;\n[END\n[ELSE\nNO;\n"
                                                               "[END\nAFTER;"),
                                    options));
        claim.Engine.BatchNumber = batch;
        QVERIFY(claim.Start());
        claim.OnClaim(invoice, level);
        // Set after OnClaim and just before printing. The texts in the data rows are valid
        // amounts, so the parsed result is used without a test.
        if (!charges.isEmpty())
            claim.Engine.Charges = *TMoney::Parse(charges);
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        QCOMPARE(claim.Texts(), (QStringList{holds ? QStringLiteral("YES") : QStringLiteral("NO"),
                                             QStringLiteral("AFTER")}));
    }

    // "FILE=" asks for the file in "Electronic File Creation" and writes the claim text in the
    // practice's data folder; cancelling stops the run.
    void fileOption()
    {
        // The data root is pointed at an empty temporary folder, so the file found later can only
        // come from this run. The old root is put back at the end, because the other tests share
        // it.
        QTemporaryDir root;
        const QString oldRoot = DataRoot;
        DataRoot = root.path() + u'/';
        const QString text = Section(QStringLiteral("HELLO CLAIM;"),
                                     QStringLiteral("FILE=CLAIMS\\OUT.TXT"));
        {
            TDialogRecorder dialogs;
            QString shown;
            // Stands in for the user: it notes the file name the dialog proposes and answers OK.
            // The cast holds because the file name dialog is the one this template opens.
            dialogs.Answer([&shown](QDialog &dialog) {
                shown = static_cast<TInsuranceFileForm &>(dialog).FileNameEdit()->text();
                return TInsuranceFileForm::OkResult;
            });
            TClaimContext claim(text);
            QVERIFY(claim.Start());
            QCOMPARE(shown, QStringLiteral("CLAIMS\\OUT.TXT"));
            // The dialog shows the name as the template writes it, with a backslash, while the
            // engine's own name is a full path under the data root with forward slashes.
            QCOMPARE(claim.Engine.Options.OutputFileName, root.filePath("CLAIMS/OUT.TXT"));
            claim.OnClaim(1001, 1);
            claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
            // The file is read after EndReport, which closes the run. The CLAIMS folder did not
            // exist before, so being able to open the file also shows that the folder was made.
            QVERIFY(claim.Form->EndReport());
            QFile file(root.filePath(QStringLiteral("CLAIMS/OUT.TXT")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Trimmed, because the test is about the claim text and not about line ends or blanks
            // round it.
            QCOMPARE(QString::fromLatin1(file.readAll()).trimmed(), QStringLiteral("HELLO CLAIM"));
        }
        {
            // An answer of 0 cancels. ClaimFormOptions must then return false, and the count of 1
            // shows that it refused because of the dialog and did not ask twice.
            TDialogRecorder dialogs;
            dialogs.Answer(0);
            TClaimContext claim(text);
            QVERIFY(!claim.Engine.ClaimFormOptions());
            QCOMPARE(dialogs.Count(), 1);
        }
        DataRoot = oldRoot;
    }

    void fontsAndMargins()
    {
        // Entry 1 goes to slot 0 and entry 2 to slot 1. Number 0 and the line without an equals
        // sign are passed over, and the empty line ends the list, so font 3 is not read and the
        // count is 2. Slots are filled in order of reading, and FontNumbers remembers the number
        // the template gave each.
        TClaimContext claim(Lines({"[MARGIN]", "LEFT=0.5", "[END", "[FONTS]",
                                   "1=Courier New,10,BOLD,Black", "0=Arial,10",
                                   "a comment without an equals sign", "2=Arial,9,,Teal", "",
                                   "3=Times,12", "[END", "[INSURANCEFORM]",
                                   "[\"ONE\",1,0,0,,1][\"SEVEN\",2,0,0,,7];", "[END"}));
        QVERIFY(claim.Start());
        TInsurance &form = *claim.Form;
        // The section names LEFT alone. The expected top margin is 0.5 too, and right and bottom
        // are 1.0.
        QCOMPARE(form.TopMargin, 0.5);
        QCOMPARE(form.LeftMargin, 0.5);
        QCOMPARE(form.RightMargin, 1.0);
        QCOMPARE(form.BottomMargin, 1.0);
        QCOMPARE(form.FontCount, 2);
        QCOMPARE(form.FontName[0], QStringLiteral("Courier New"));
        QCOMPARE(form.FontSize[0], 10);
        QCOMPARE(form.FontStyle[0], TFontStyles(fsBold));
        QCOMPARE(form.FontColor[0], clBlack);
        QCOMPARE(claim.Engine.FontNumbers[0], qint16(1));
        QCOMPARE(form.FontName[1], QStringLiteral("Arial"));
        // Entry 2 leaves its style empty between two commas. That means a plain style, and the
        // colour behind it must still be read from its own place.
        QCOMPARE(form.FontStyle[1], TFontStyles());
        QCOMPARE(form.FontColor[1], ColorFromName(QStringLiteral("Teal")));
        // Guards the comparison above: if the colour word were unknown and fell back to black on
        // both sides, that comparison alone could still pass.
        QVERIFY(form.FontColor[1] != clBlack);
        QCOMPARE(claim.Engine.FontNumbers[1], qint16(2));
        claim.OnClaim(1001, 1);
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        const QList<TStoredItem> texts = claim.TextItems();
        QCOMPARE(texts.size(), 2);
        // An item names a font by the template's number and is stored with the slot, so 1 becomes
        // slot 0. Number 7 is not in the list and is stored as 7.
        QCOMPARE(texts.at(0).font, 0);
        QCOMPARE(texts.at(1).font, 7);

        // Fonts past the report form's slots are passed over; an item naming one prints in
        // slot 0.
        QStringList fonts{QStringLiteral("[FONTS]")};
        // Two fonts more than the form has slots for, with sizes from 8 to 11. The items below
        // name fonts 51 and 53 as the last that fits and one past the end, so these numbers must
        // change along with FontSlots.
        for (int n = 1; n <= TReportForm::FontSlots + 2; ++n)
            fonts << QStringLiteral("%1=Arial,%2").arg(n).arg(8 + n % 4);
        fonts << QStringLiteral("[END") << QStringLiteral("[INSURANCEFORM]")
              << QStringLiteral("[\"LAST\",0,0,0,,51][\"PAST\",1,0,0,,53];")
              << QStringLiteral("[END");
        TClaimContext many(fonts.join(u'\n'));
        QVERIFY(many.Start());
        QCOMPARE(many.Form->FontCount, TReportForm::FontSlots);
        many.OnClaim(1001, 1);
        many.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        const QList<TStoredItem> manyTexts = many.TextItems();
        QCOMPARE(manyTexts.size(), 2);
        // Font number 51 sits in the last slot, one less than its number, while 53 was passed over
        // and its item is stored with slot 0.
        QCOMPARE(manyTexts.at(0).font, TReportForm::FontSlots - 1);
        QCOMPARE(manyTexts.at(1).font, 0);

        // Without a [MARGIN] section the margins stay as the report form was set up.
        TClaimContext plain(Section(QStringLiteral("X;")));
        // Reads the margins directly and not through Start, so the 2.0 set here can be changed by
        // the margin reader alone.
        plain.Form->SetMargins(2, 2, 2, 2);
        plain.Engine.ReadClaimMargins();
        QCOMPARE(plain.Form->TopMargin, 2.0);
    }

    // Each claim starts a page with {PAGE} at 1; a page break or a page run full inside a
    // claim ends the page once.
    void claimPages()
    {
        {
            TClaimContext claim(Section(QStringLiteral("[{PAGE},1,1,2,,1];")));
            QVERIFY(claim.Start());
            // Two claims in one report: they land on pages 1 and 2 of the report, yet both print
            // "Page 1", because {PAGE} counts within a claim.
            for (int invoice : {1001, 1002}) {
                claim.OnClaim(invoice, 1);
                claim.Form->PrintHeading();
                claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
                // NewPage is called after the last claim too, but one page end is expected for two
                // claims. Ending the second page without anything behind it must not store another
                // page end, or an empty page would follow.
                claim.Form->NewPage();
            }
            const QList<TStoredItem> items = claim.Items();
            QList<QPair<int, QString>> pages;
            for (const TStoredItem &item : claim.TextItems())
                pages << qMakePair(item.page, item.text);
            QCOMPARE(pages, (QList<QPair<int, QString>>{{1, "Page 1"}, {2, "Page 1"}}));
            QCOMPARE(claim.PageEnds(), 1);
            QVERIFY(items.first().code != picPageEnd);
        }
        {
            // Follows a break inside a condition and one outside it: A is on page 1, the break in
            // the [IF] moves B to page 2, and the second break moves C to page 3. Three pages need
            // two page ends, so a break taken twice on leaving the condition would show here.
            TClaimContext claim(Section(QStringLiteral("A;\n[IF BILL:INVOICE=1001]\n[PAGEBREAK\n"
                                                       "[END\nB;\n[PAGEBREAK\nC;")));
            QVERIFY(claim.Start());
            claim.OnClaim(1001, 1);
            claim.Form->PrintHeading();
            claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
            QList<QPair<int, QString>> pages;
            for (const TStoredItem &item : claim.TextItems())
                pages << qMakePair(item.page, item.text);
            QCOMPARE(pages, (QList<QPair<int, QString>>{{1, "A"}, {2, "B"}, {3, "C"}}));
            QCOMPARE(claim.PageEnds(), 2);
        }
        {
            // Enough lines to overrun a page without a break in the template. The test does not
            // fix how many fit, only that there is more than one page and one page end between
            // neighbours.
            QStringList body;
            for (int n = 1; n <= 120; ++n)
                body << QStringLiteral("LINE %1;").arg(n);
            TClaimContext claim(Section(body.join(u'\n')));
            QVERIFY(claim.Start());
            claim.OnClaim(1001, 1);
            claim.Form->PrintHeading();
            claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
            const QList<TStoredItem> items = claim.Items();
            int lastPage = 0;
            for (const TStoredItem &item : claim.TextItems())
                lastPage = qMax(lastPage, item.page);
            QVERIFY(lastPage > 1);
            QCOMPARE(claim.PageEnds(), lastPage - 1);
            // Every page holds lines: no page end follows another without text between.
            for (int i = 1; i < items.size(); ++i)
                QVERIFY(!(items.at(i).code == picPageEnd && items.at(i - 1).code == picPageEnd));
        }
    }

    void validation()
    {
        // Mixes what a normal run would print, namely literal text, a bill field, a box, a page
        // break and a note, with the one field a rule is about. In a validation run none of the
        // rest may be stored.
        const QString body = QStringLiteral(
            "LITERAL [PATIENT:FIRSTNAME,1,1,1,,1] [BILL:INS1_CODE,1,2,1,,1];\n"
            "[{BOX,1,1,1,1,1,Black,Black},0,0,0,,1]\n[PAGEBREAK\nMORE NOTES [DETAIL:NOTES,1,3,3,,1];");
        // The four lists belong together by position, so entry 1 of each makes the rule on the
        // patient's first name. A rule states what must hold. The employee rule names the same
        // field in another file and must not touch PATIENT:FIRSTNAME, or bill 1002 would fail as
        // well.
        const auto run = [&](int invoice, TClaimContext &claim) {
            claim.Engine.RuleFiles = {QStringLiteral("Employee"), QStringLiteral("Patient")};
            claim.Engine.RuleFields = {QStringLiteral("FirstName"), QStringLiteral("FirstName")};
            claim.Engine.RuleOperators = {QStringLiteral("="), QStringLiteral("<>")};
            claim.Engine.RuleValues = {QStringLiteral("X"), QString()};
            QVERIFY(claim.Start());
            claim.OnClaim(invoice, 1);
            claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        };
        {
            TClaimContext claim(Section(body), true);
            // Bill 1001 belongs to P2, who has no first name, so the patient rule is broken. The
            // bill of P1, whose first name is Ann, passes the same rules further down.
            run(1001, claim);
            const QList<TStoredItem> items = claim.Items();
            // One message and its line end is the whole output: the page break and the box leave
            // nothing behind.
            QCOMPARE(Codes(items), (QList<int>{picText, picLineEnd}));
            // The page table keeps texts without their trailing blanks.
            QCOMPARE(items.at(0).text,
                     QStringLiteral("** INVALID DATA ** - Billing: 1001, Table Name: PATIENT, "
                                    "Field Name: FIRSTNAME, Field Value:"));
            QCOMPARE(items.at(0).col, 0);
            QCOMPARE(items.at(0).width, 600);
            QVERIFY(claim.Engine.RuleFailed);
            // Literal text must not stay pending, or it would be printed with the next item that
            // is.
            QVERIFY(claim.Engine.PendingText.isEmpty());
        }
        {
            TClaimContext claim(Section(body), true);
            run(1002, claim);
            // A claim that keeps the rules leaves no item, not even an empty line, so an empty
            // report means nothing was found.
            QVERIFY(claim.Items().isEmpty());
            QVERIFY(!claim.Engine.RuleFailed);
        }
        // A billing rule tests the bill's items (the rules' file word "Billing").
        {
            // Bill 1002 has no second payer, so a rule that INS2_CODE is not null is broken. The
            // message names the table by the template's word BILL and not by the rule's word
            // Billing.
            TClaimContext claim(Section(QStringLiteral("[BILL:INS2_CODE,1,1,1,,1];")), true);
            claim.Engine.RuleFiles = {QStringLiteral("Billing")};
            claim.Engine.RuleFields = {QStringLiteral("Ins2_Code")};
            claim.Engine.RuleOperators = {QStringLiteral("<>")};
            claim.Engine.RuleValues = {QStringLiteral("null")};
            QVERIFY(claim.Start());
            claim.OnClaim(1002, 1);
            claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
            QCOMPARE(claim.Texts(),
                     QStringList{QStringLiteral("** INVALID DATA ** - Billing: 1002, Table Name: "
                                                "BILL, Field Name: INS2_CODE, Field Value:")});
        }
    }

    // A claim rule tests the items of its own file word; the rules window's words and the
    // template's words for one file are the same word.
    void ruleWords_data()
    {
        QTest::addColumn<QString>("ruleWord");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("applies");
        // The first four rows pair the words crosswise, so both directions are covered: a rule's
        // Invoice reaches BILL and a rule's Billing reaches INVOICE, and the same for Code and
        // BillingCode.
        QTest::newRow("Invoice on BILL") << "Invoice" << "INS1_CODE"
                                         << "[BILL:INS1_CODE,0,0,0,,1];" << true;
        QTest::newRow("Billing on INVOICE") << "Billing" << "INS1_CODE"
                                            << "[INVOICE:INS1_CODE,0,0,0,,1];" << true;
        QTest::newRow("BillingCode on CODE") << "BillingCode" << "DESC"
                                             << "[CODE:DESC,0,0,0,,1];" << true;
        QTest::newRow("Code on BILLINGCODE") << "Code" << "DESC"
                                             << "[BILLINGCODE:DESC,0,0,0,,1];" << true;
        QTest::newRow("School on SCHOOL") << "School" << "LASTNAME"
                                          << "[SCHOOL:LASTNAME,0,0,0,,1];" << true;
        // School rows are kept in the address file, yet a rule on Address must not test a SCHOOL
        // item. Words are matched by what they stand for, not by the table behind them.
        QTest::newRow("Address is not SCHOOL") << "Address" << "LASTNAME"
                                               << "[SCHOOL:LASTNAME,0,0,0,,1];" << false;
        QTest::newRow("another field") << "Billing" << "INS2_CODE"
                                       << "[BILL:INS1_CODE,0,0,0,,1];" << false;
    }

    void ruleWords()
    {
        QFETCH(QString, ruleWord);
        QFETCH(QString, field);
        QFETCH(QString, item);
        QFETCH(bool, applies);
        TClaimContext claim(Section(item), true);
        claim.Engine.RuleFiles = {ruleWord};
        claim.Engine.RuleFields = {field};
        // The rule demands a value no row has, so it fails whenever it is applied. RuleFailed then
        // answers whether the rule's word and field matched the item.
        claim.Engine.RuleOperators = {QStringLiteral("=")};
        claim.Engine.RuleValues = {QStringLiteral("NO SUCH VALUE")};
        QVERIFY(claim.Start());
        claim.OnClaim(1002, 1);
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        QCOMPARE(claim.Engine.RuleFailed, applies);
        // An applied rule stores one message, and a rule that does not apply stores no text at
        // all.
        QCOMPARE(claim.Texts().size(), applies ? 1 : 0);
    }

    // {IMAGE prints a picture of the program's own folder only: a folder part of its name is
    // dropped.
    void imageItems()
    {
        // Builds a program folder with logo.png and puts OUTSIDE.PNG one level above it, so a name
        // that really left the folder would find a picture and be noticed.
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("program")));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(root.filePath(QStringLiteral("program/logo.png"))));
        QVERIFY(picture.save(root.filePath(QStringLiteral("OUTSIDE.PNG"))));
        const QString oldFolder = ProgramFolder;
        ProgramFolder = root.filePath(QStringLiteral("program")) + u'/';
        // The number is how many pictures must be stored. With the folder part dropped,
        // ..\OUTSIDE.PNG is looked for inside the program folder and not found, and
        // C:\OTHER\LOGO.PNG becomes LOGO.PNG and finds logo.png, so capitals do not matter. The
        // full path with forward slashes is cut in the same way.
        const QList<QPair<QString, int>> cases = {
            {QStringLiteral("logo.png"), 1},
            {QStringLiteral("..\\OUTSIDE.PNG"), 0},
            {QStringLiteral("C:\\OTHER\\LOGO.PNG"), 1},
            {root.filePath(QStringLiteral("OUTSIDE.PNG")), 0},
            {QStringLiteral("missing.png"), 0},
        };
        for (const auto &[name, count] : cases) {
            TClaimContext claim(
                Section(QStringLiteral("[{IMAGE,%1,1,2,1.5},0,0,0,,1];").arg(name)));
            QVERIFY(claim.Start());
            claim.OnClaim(1001, 1);
            claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
            // Pictures are counted by their item code, since a name without a file may leave other
            // items but no picture.
            QList<TStoredItem> pictures;
            for (const TStoredItem &item : claim.Items())
                if (item.code == picPicture)
                    pictures << item;
            QVERIFY2(pictures.size() == count, qPrintable(name));
        }
        // The folder is a global that other tests share, so it is put back after the last case.
        ProgramFolder = oldFolder;
    }

    void claimItems_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("invoice");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("texts");
        // The amount in cents, without a point and filled with zeros to six places: 12.34 gives
        // 001234.
        QTest::newRow("ZDOLLAR") << "[ZDOLLAR6(BILL:BALANCE),1.0,2.0,1.0,right,1]" << 1001 << 1
                                 << QStringList{"001234"};
        // The bill holds 12.5, which rounds to the even 12. The next case holds 13.5 and gives 14,
        // so a formatter that rounds halves up would pass that one and fail here.
        QTest::newRow("ZNUMBER half down to even") << "[ZNUMBER3(BILL:LOCAL),0,0,0,,1]" << 1001
                                                   << 1 << QStringList{"012"};
        QTest::newRow("ZNUMBER half up to even") << "[ZNUMBER3(BILL:LOCAL1),0,0,0,,1]" << 1001
                                                 << 1 << QStringList{"014"};
        // A whole amount loses its cents (125.00 prints 125), while the next case keeps both
        // digits of 125.50.
        QTest::newRow("ANSINUM whole") << "[ANSINUM(BILL:CHARGES),0,0,0,,1]" << 1001 << 1
                                       << QStringList{"125"};
        QTest::newRow("ANSINUM cents") << "[ANSINUM(BILL:CHARGES),0,0,0,,1]" << 1002 << 1
                                       << QStringList{"125.50"};
        QTest::newRow("ANSINUM drops the sign") << "[ANSINUM(BILL:PAYMENTS),0,0,0,,1]" << 1001
                                                << 1 << QStringList{"12.34"};
        // Unlike ANSINUM on the same field, DOLLARS and CENTS both keep the minus sign: -12.34
        // gives -12 and -34.
        QTest::newRow("DOLLARS keeps the sign") << "[DOLLARS(BILL:PAYMENTS),0,0,0,,1]" << 1001
                                                << 1 << QStringList{"-12"};
        QTest::newRow("CENTS keeps the sign") << "[CENTS(BILL:PAYMENTS),0,0,0,,1]" << 1001 << 1
                                              << QStringList{"-34"};
        QTest::newRow("currency format") << "[BILL:CHARGES,0,0,0,,1]" << 1002 << 1
                                         << QStringList{"$125.50"};
        // Bill 1002 at level 3 reads its third payer through the name INS1_CODE.
        QTest::newRow("tertiary payer level") << "[BILL:INS1_CODE,0,0,0,,1]" << 1002 << 3
                                              << QStringList{"INSC"};
        QTest::newRow("batch number") << "[{CLAIMBATCH},0,0,0,,1]" << 1001 << 1
                                      << QStringList{"42"};
        QTest::newRow("batch number in nine digits") << "[ZNUMBER9({CLAIMBATCH}),0,0,0,,1]"
                                                     << 1001 << 1 << QStringList{"000000042"};
        // DIAG holds 123, and each digit is printed as a pointer of its own with colons between.
        QTest::newRow("diagnosis pointers") << "[{DIAGLIST},0,0,0,,1]" << 1001 << 1
                                            << QStringList{"1:2:3"};
        QTest::newRow("insurance type 4") << "[INSURANCETYPE(DETAIL:LOCAL2),0,0,0,,1]" << 1001
                                          << 1 << QStringList{"C1"};
        QTest::newRow("insurance type 9") << "[INSURANCETYPE(DETAIL:LOCAL3),0,0,0,,1]" << 1001
                                          << 1 << QStringList{"OT"};
        QTest::newRow("type of claim 3") << "[TYPEOFCLAIM(DETAIL:LOCAL4),0,0,0,,1]" << 1001 << 1
                                         << QStringList{"VA"};
        QTest::newRow("age in months") << "[{PATIENTAGE},0,0,0,,1]" << 1002 << 1
                                       << QStringList{"18 Months"};
        // Stored without the trailing blank of "30 Year1 " (checked on the variable below).
        QTest::newRow("age in years") << "[{PATIENTAGE},0,0,0,,1]" << 1001 << 1
                                      << QStringList{"30 Year1"};
        // Parts joined by + become one text and not several items: NO. , the bill number, a slash
        // and the two-digit year of 30 January 2024.
        QTest::newRow("items joined by +") << "[\"NO. \"+BILL:INVOICE+\"/\"+YY(BILL:DATE),0,0,0,,1]"
                                           << 1001 << 1 << QStringList{"NO. 1001/24"};
        QTest::newRow("literal text waits for the next line's item")
            << "HELLO\n[\"X\",2,0,0,,1];" << 1001 << 1 << QStringList{"HELLO", "X"};
        // A list without column, row and font still prints, between the literal texts round it,
        // and the three stay separate items in the order written.
        QTest::newRow("list without its layout") << "A[BILL:INVOICE]B;" << 1001 << 1
                                                 << QStringList{"A", "1001", "B"};
        // A line that starts with * is a comment in a plain template. In an ANSI template the * is
        // changed to the field separator first, so such a line prints there, as ansiLines shows.
        QTest::newRow("comment line") << "* [BILL:INVOICE,0,0,0,,1];" << 1001 << 1
                                      << QStringList{};
    }

    void claimItems()
    {
        QFETCH(QString, body);
        QFETCH(int, invoice);
        QFETCH(int, level);
        QFETCH(QStringList, texts);
        // Batch number 42 is passed for the two {CLAIMBATCH} cases; the other rows do not read it.
        QCOMPARE(ClaimTexts(body, invoice, level, 42), texts);
    }

    void itemPlacement()
    {
        TClaimContext claim(Section(QStringLiteral("[ZDOLLAR6(BILL:BALANCE),1.0,2.0,1.0,right,1]"
                                                   "AFTER;\nHELLO\n[\"X\",2,0,0,,1];")));
        QVERIFY(claim.Start());
        claim.OnClaim(1001, 1);
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        const QList<TStoredItem> texts = claim.TextItems();
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts.at(0).text, QStringLiteral("001234"));
        // Positions are given in inches and stored at 72 to the inch: column 1.0 is 72, row 2.0 is
        // 144 and width 1.0 is 72.
        QCOMPARE(texts.at(0).col, 72);
        QCOMPARE(texts.at(0).row, 144);
        QCOMPARE(texts.at(0).width, 72);
        // Literal text after an item goes on where the item's printed text ends.
        QCOMPARE(texts.at(1).text, QStringLiteral("AFTER"));
        // The item's field reaches from 72 to 144. AFTER must start inside it, which shows that
        // the printed text's end counts and not the width of the field.
        QVERIFY(texts.at(1).col > 72);
        QVERIFY(texts.at(1).col < 144);
        // Literal text without ";" is printed when the next line's item list starts.
        QCOMPARE(texts.at(2).text, QStringLiteral("HELLO"));
        QCOMPARE(texts.at(2).col, 0);
        QCOMPARE(texts.at(3).col, 144);
        // Pending literal text holds up to 4000 characters; the rest is dropped.
        claim.Engine.InterpretClaimLine(QString(3000, u'A'));
        // Neither line has a semicolon, so the text stays pending and adds up: after 3000
        // characters there is room for 1000 of the next 2000.
        claim.Engine.InterpretClaimLine(QString(2000, u'B'));
        QCOMPARE(claim.Engine.PendingText, QString(3000, u'A') + QString(1000, u'B'));
    }

    void dataSources_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("invoice");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("texts");
        // The numbers behind GUARANTOR follow the billed level as INS1_ does. At level 2 of bill
        // 1001, GUARANTOR1 is the secondary insured G1 and GUARANTOR2 the primary insured P1,
        // whose name is Smith.
        QTest::newRow("guarantor of the billed level") << "[GUARANTOR1:LASTNAME,0,0,0,,1];"
                                                       << 1001 << 2
                                                       << QStringList{"Guarantor"};
        QTest::newRow("insured of the primary on a secondary claim")
            << "[GUARANTOR2:LASTNAME,0,0,0,,1];" << 1001 << 2 << QStringList{"Smith"};
        QTest::newRow("no third policy") << "[GUARANTOR3:LASTNAME,0,0,0,,1];" << 1001 << 1
                                         << QStringList{};
        QTest::newRow("insured of the third policy") << "[GUARANTOR3:LASTNAME,0,0,0,,1];"
                                                     << 1002 << 1 << QStringList{"Smith"};
        QTest::newRow("provider number not on file") << "[INSURANCEID:PROV_ID,0,0,0,,1];"
                                                     << 1001 << 1 << QStringList{};
        QTest::newRow("provider number") << "[INSURANCEID:PROV_ID,0,0,0,,1];" << 1003 << 1
                                         << QStringList{"ID-DR2"};
        QTest::newRow("employer not on file") << "[EMPLOYER1:LASTNAME,0,0,0,,1];" << 1001 << 2
                                              << QStringList{};
        QTest::newRow("facility not on file") << "[FACILITY:LASTNAME,0,0,0,,1];" << 1001 << 1
                                              << QStringList{};
        // The bill's own referral code has no row, so the patient's code REF2 is used.
        QTest::newRow("referral of the patient") << "[REFERRAL:LASTNAME,0,0,0,,1];" << 1002 << 1
                                                 << QStringList{"Referrer Two"};
        QTest::newRow("practice") << "[PRACTICE:NAME,0,0,0,,1];" << 1001 << 1
                               << QStringList{"Lakeside Family Practice"};
        // The three parts are the table, the key and the field to print. The key can itself be a
        // field, here the bill's employee DR1, whose last name is Doe. The next case gives the key
        // as plain text.
        QTest::newRow("look-up through a field")
            << "[LookupCode(\"EMPLOYEE|BILLING:EMPLOYEE|LASTNAME\"),0,0,0,,1];" << 1001 << 1
            << QStringList{"Doe"};
        QTest::newRow("look-up of a key") << "[LookupCode(\"CODE|99213|DESC\"),0,0,0,,1];"
                                          << 1001 << 1 << QStringList{"Office visit"};
        // A look-up without the bars between its parts is not understood and prints nothing; it
        // raises no error that would end the claim.
        QTest::newRow("look-up that does not match") << "[LookupCode(CODE 99213),0,0,0,,1];"
                                                     << 1001 << 1 << QStringList{};
        QTest::newRow("look-up in no table") << "[LookupCode(\"NOSUCH|99213|DESC\"),0,0,0,,1];"
                                             << 1001 << 1 << QStringList{};
    }

    void dataSources()
    {
        QFETCH(QString, body);
        QFETCH(int, invoice);
        QFETCH(int, level);
        QFETCH(QStringList, texts);
        // The employee table is the program's shared one. It is put on another index and on its
        // second row first, so that a look-up which moved it and did not put it back would be
        // seen.
        TTable &employees = *FileForm->Employee;
        employees.SetIndexName(QStringLiteral("NAME"));
        employees.First();
        employees.Next();
        const qint64 employee = employees.RecNo();
        QCOMPARE(ClaimTexts(body, invoice, level), texts);
        // Index and row are compared after the claim, also for the cases that do not touch
        // employees.
        QCOMPARE(employees.IndexName(), QStringLiteral("NAME"));
        QCOMPARE(employees.RecNo(), employee);
    }

    void filterResolver()
    {
        // These tables are not opened. The resolver is judged by which address it returns, so
        // empty objects are enough.
        TTable first, third, bills;
        TClaimFilterTables tables;
        tables.Guarantors = {&first, nullptr, &third};
        tables.Invoice = &bills;
        TFileForm &f = *FileForm;
        // Capitals and blanks in the word do not matter, and a missing guarantor gives null.
        // BILLING gives the bills table that was passed in, while INVOICE gives null here although
        // claim items accept that word, so the two lists of words must not be merged.
        const QList<QPair<QString, TTable *>> cases = {
            {"PrimaryGuarantor", &first}, {"SECONDARYGUARANTOR", nullptr},
            {"tertiary guarantor", &third}, {"PATIENT", f.Patient}, {"ADDRESS", f.Contact},
            {"CODE", f.Code}, {"Billing Code", f.Code}, {"DIAGNOSIS", f.Diagnosis},
            {"EMPLOYEE", f.Employee}, {"BILLING", &bills}, {"BILLINGDETAIL", f.Tran},
            {"EXAM", f.Rx}, {"", nullptr}, {"PRACTICE", nullptr}, {"INVOICE", nullptr},
        };
        for (const auto &[word, table] : cases)
            QVERIFY2(ClaimFilterResolver(word, tables) == table, qPrintable(word));
    }

    // A row that is not on file prints nothing, also after a claim that printed another
    // patient's row: the school, the referral source and the insured party.
    void rowsNotOnFile_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("printed");
        QTest::newRow("school") << "[SCHOOL:LASTNAME,0,0,0,,1];" << "Lincoln School";
        QTest::newRow("referral") << "[REFERRAL:LASTNAME,0,0,0,,1];" << "Referrer Two";
        QTest::newRow("insured party") << "[GUARANTOR1:LASTNAME,0,0,0,,1];" << "Smith";
    }

    void rowsNotOnFile()
    {
        QFETCH(QString, item);
        QFETCH(QString, printed);
        // One context prints both claims, which is the point of the test. Bill 1002 finds its row
        // first, then bill 1003 has none, and a row left standing from the first claim would print
        // the same name a second time.
        TClaimContext claim(Section(item));
        QVERIFY(claim.Start());
        claim.OnClaim(1002, 1);
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        claim.OnClaim(1003, 1);
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        QCOMPARE(claim.Texts(), QStringList{printed});
    }

    void adjudication()
    {
        TClaimContext claim(Section(QStringLiteral("X;")));
        // Start is not needed, since the sum reads tables and prints nothing, but the bill's lines
        // must be limited first or other bills would be added in.
        claim.OnClaim(1001, 1);
        // The cursor stands on the second line and the code table on its DESC index at the last
        // row, so the sum has to walk and look up from places it must return to.
        claim.Tran->Next();
        const qint64 line = claim.Tran->RecNo();
        TTable &codes = *FileForm->Code;
        codes.SetIndexName(QStringLiteral("DESC"));
        codes.Last();
        const qint64 code = codes.RecNo();
        TTable &fees = *FileForm->FeeDetail;
        const qint64 fee = fees.RecNo();
        TMoney allowed, primaryPaid, writeOff;
        claim.Engine.SumClaimAdjudication(*claim.Tran, allowed, primaryPaid, writeOff);
        // From the three lines of bill 1001: the charge's PRI_ALLOW of 80.00, the primary payer's
        // payment of -50.00 and the write-off of -20.00. The two credits keep their stored sign.
        QCOMPARE(allowed, TMoney::FromCents(8000));
        QCOMPARE(primaryPaid, TMoney::FromCents(-5000));
        QCOMPARE(writeOff, TMoney::FromCents(-2000));
        QCOMPARE(claim.Tran->RecNo(), line);
        QCOMPARE(codes.IndexName(), QStringLiteral("DESC"));
        QCOMPARE(codes.RecNo(), code);
        QCOMPARE(fees.RecNo(), fee);
    }

    void ansiLines()
    {
        const QString options = QStringLiteral("FORMTYPE=ANSI\nANSIFIELD=124\n"
                                               "SUBMITTERID=\"S123\"\nRECEIVERID=R9");
        // The last line starts with *, but the options have already turned it into the field
        // separator, so it is printed and not taken for a comment. The AMT record runs over two
        // lines because the first has no semicolon.
        const QString body = QStringLiteral(
            "ISA*00*~;\nGS*HC*~;\nNM1*85*2*[PRACTICE:NAME,0.9,0,0,,1]~;\n"
            "NTE*ADD*[DETAIL:NOTES,0,0,3,,1]~;\n"
            "AMT*[{INSURANCEPAYMENTS},0,0,0,,1]*[{CLAIMALLOWED},1,0,0,,1]\n"
            "*[{PATIENTPAYMENTS},2,0,0,,1];");
        TClaimContext claim(Section(body, options));
        QVERIFY(claim.Start());
        claim.OnClaim(1001, 1);
        claim.Engine.InsurancePayments = TMoney::FromCents(-4550);
        claim.Engine.ClaimAllowed = TMoney();
        claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        // NM1 and NTE end segments; ISA and GS do not count, and neither does the AMT line,
        // which has no segment end.
        QCOMPARE(claim.Engine.SegmentCount, 2);
        // The three lines of the note are joined by single blanks with one in front, and the 80
        // characters are counted with that leading blank.
        const QString notes = QStringLiteral(
            " First note line Second note line Third note line that runs on well past the eighty "
            "characters a claim note may take").left(80);
        // The payments of -45.50 print without their sign. An allowed amount of zero prints 0,
        // while the patient payments, which the test leaves unset, store no text after the last
        // separator.
        QCOMPARE(claim.Texts(),
                 (QStringList{"ISA|00|~", "GS|HC|~", "NM1|85|2|", "Lakeside Family Practice",
                              "~", "NTE|ADD|", notes, "~", "AMT|", "45.50", "|", "0", "|"}));
        // FORMTYPE=ANSI also makes the report a text stream; these three switches on the form say
        // so.
        QVERIFY(claim.Form->ReplaceTextFile && claim.Form->TrimTextLines
                && claim.Form->TextFileMode);

        // Data loses the separators of the stream.
        FileForm->Firm->Edit();
        // The name holds the template's field mark, the chosen field separator and the record end,
        // one of each. All three must go, since a separator inside data would split a field or end
        // the record early.
        FileForm->Firm->FieldByName(QStringLiteral("NAME")).SetValue(
            QStringLiteral("Lake*side|Fam~ily"));
        FileForm->Firm->Post();
        TClaimContext strip(Section(QStringLiteral("NM1*85*2*[PRACTICE:NAME,0.9,0,0,,1]~;"),
                                    options));
        QVERIFY(strip.Start());
        strip.OnClaim(1001, 1);
        strip.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
        // The name goes back before the result is compared, because a failing comparison leaves
        // the test at once and later cases expect the original practice name.
        FileForm->Firm->Edit();
        FileForm->Firm->FieldByName(QStringLiteral("NAME")).SetValue(
            QStringLiteral("Lakeside Family Practice"));
        FileForm->Firm->Post();
        // Text 0 is the literal in front of the name. value(1) gives an empty text when there is
        // no second item, so a missing name shows as a failed comparison.
        QCOMPARE(strip.Texts().value(1), QStringLiteral("LakesideFamily"));

        // The stream's header row, left in insert state.
        TDatabase &db = *FileForm->Database();
        const QString name = QStringLiteral("nsf97");
        // A table left by an earlier run that stopped halfway would make the creation fail.
        if (db.TableExists(name))
            db.DeleteTable(name);
        db.CreateTable(name, QStringLiteral(
                                 "SUBMITTER,Char,20;BILLINGID,Char,20;VERSION,Char,10;"
                                 "VER_LOCAL,Char,10;LOOP1,Integer;LOOP2,Integer;LOOP3,Integer;"
                                 "LINE_NO,Integer;LINE_COUNT,Integer;TRANS_TYPE,Char,10;"
                                 "PASSWORD,Char,10;DATE,Date;RECEIVER,Char,40;"
                                 "RECEIVERID,Char,20;INS_PAID,Numeric,15,2;"
                                 "PAT_PAID,Numeric,15,2;HAS_CHILD,Logical;GROUP,Logical;"
                                 "BLOCK,Integer"));
        {
            TTable nsf;
            nsf.SetTableName(name);
            SetTableLocation(nsf);
            nsf.Open();
            // The engine now points to a table that lives in this block only, so it must not read
            // NSF items after the block ends.
            claim.Engine.Tables.NSF = &nsf;
            claim.Engine.AddSubmitterRow();
            // The row is filled but not posted: the caller decides whether it is kept, and its
            // fields can still be changed.
            QCOMPARE(nsf.State(), TDataSetState::Insert);
            QCOMPARE(nsf.FieldByName(QStringLiteral("SUBMITTER")).AsString(), QStringLiteral("S123"));
            QCOMPARE(nsf.FieldByName(QStringLiteral("RECEIVERID")).AsString(), QStringLiteral("R9"));
            QCOMPARE(nsf.FieldByName(QStringLiteral("LOOP1")).AsInteger(), 1);
            QCOMPARE(nsf.FieldByName(QStringLiteral("BLOCK")).AsInteger(), 0);
            QCOMPARE(nsf.FieldByName(QStringLiteral("HAS_CHILD")).AsBoolean(), false);
            // Checks that false was really written and the field was not just left null.
            QVERIFY(!nsf.FieldByName(QStringLiteral("HAS_CHILD")).IsNull());
            QCOMPARE(nsf.FieldByName(QStringLiteral("DATE")).AsDate(), PinnedNow().date());
            // Templates read the header row while it is being inserted.
            claim.Engine.InterpretClaimLine(QStringLiteral("[NSF:SUBMITTER,0,0,0,,1]"
                                                           "[ANSI:LOOP1,1,0,0,,1];"));
            // NSF and ANSI are two words for the same row, and the two newest texts show that both
            // reach it.
            QCOMPARE(claim.Texts().mid(claim.Texts().size() - 2),
                     (QStringList{QStringLiteral("S123"), QStringLiteral("1")}));
            // Drops the row being inserted. A count of 0 then proves that neither the engine nor
            // the reading above had posted it.
            nsf.Cancel();
            QCOMPARE(nsf.RecordCount(), 0);
        }
        // Done after the block, when the cursor on the table is gone.
        db.DeleteTable(name);
    }

    // The money variables and formats: exact amounts, halves to even.
    void moneyFormats()
    {
        QCOMPARE(FormatAnsiAmount(TMoney::FromCents(12550)), QStringLiteral("125.50"));
        QCOMPARE(FormatAnsiAmount(TMoney::FromCents(12500)), QStringLiteral("125"));
        QCOMPARE(FormatAnsiAmount(TMoney::FromCents(-1025)), QStringLiteral("10.25"));
        // A unit is a ten-thousandth, so 5 units are far below half a cent and print 0. The next
        // two are exact halves: 0.0150 goes up to the even 0.02 and 0.0250 goes down to 0.02.
        QCOMPARE(FormatAnsiAmount(TMoney::FromUnits(5)), QStringLiteral("0"));
        QCOMPARE(FormatAnsiAmount(TMoney::FromUnits(150)), QStringLiteral("0.02"));
        QCOMPARE(FormatAnsiAmount(TMoney::FromUnits(250)), QStringLiteral("0.02"));
        QCOMPARE(FormatDateMMDDYY(QDate(2024, 1, 30)), QStringLiteral("013024"));
        // A missing date gives six blanks, as wide as a date, so what stands behind it on a form
        // does not move.
        QCOMPARE(FormatDateMMDDYY(QDate()), QStringLiteral("      "));
        TClaimContext claim(Section(QStringLiteral("X;")));
        TClaimEngine &e = claim.Engine;
        // Payments are held as a negative amount. Printed plainly they keep the sign as brackets,
        // but the DOLLARS( and CENTS( parts below give the positive 45 and 50.
        e.Payments = TMoney::FromCents(-4550);
        QCOMPARE(e.ClaimVariable(QStringLiteral("{PAYMENTS}"), {}, 0), QStringLiteral("($45.50)"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{PAYMENTS}"), QStringLiteral("DOLLARS("), 0),
                 QStringLiteral("45"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{PAYMENTS}"), QStringLiteral("CENTS("), 0),
                 QStringLiteral("50"));
        e.Charges = TMoney::FromCents(12500);
        // The balance is the sum of charges and the negative payments: 125.00 - 45.50 = 79.50.
        QCOMPARE(e.ClaimVariable(QStringLiteral("{BALANCE}"), {}, 0), QStringLiteral("$79.50"));
        // Besides the text, the engine keeps the last variable's number. 79.5 can be held exactly
        // in binary, so it is compared without a tolerance.
        QVERIFY(e.LastVariable.Number);
        QCOMPARE(double(e.LastVariable.Value), 79.5);
        QCOMPARE(e.ClaimVariable(QStringLiteral("{CLAIMPRIINSPAID}"), {}, 0),
                 QStringLiteral("$0.00"));
        // The sign is turned for print: -30.00 held is shown as $30.00.
        e.LinePrimaryPaid = TMoney::FromCents(-3000);
        QCOMPARE(e.ClaimVariable(QStringLiteral("{LINEPRIINSPAID}"), {}, 0),
                 QStringLiteral("$30.00"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{LINEOTAF}"), {}, 0), QString());
        // A UB92 claim that goes on to another form shows its totals on the last form only.
        e.Options.UB92 = true;
        e.ClaimContinues = true;
        e.ClaimAllowed = TMoney::FromCents(8000);
        e.ClaimPrimaryPaid = TMoney::FromCents(-5000);
        // While the claim goes on, the three totals differ in how they stay silent: charges are
        // empty, the allowed amount is 0 and the primary payment is $0.00. Once ClaimContinues is
        // off, the same amounts print in full.
        QCOMPARE(e.ClaimVariable(QStringLiteral("{CHARGES}"), {}, 0), QString());
        QCOMPARE(e.ClaimVariable(QStringLiteral("{CLAIMALLOWED}"), {}, 0), QStringLiteral("0"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{CLAIMPRIINSPAID}"), {}, 0),
                 QStringLiteral("$0.00"));
        e.ClaimContinues = false;
        QCOMPARE(e.ClaimVariable(QStringLiteral("{CHARGES}"), {}, 0), QStringLiteral("$125.00"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{CLAIMALLOWED}"), {}, 0),
                 QStringLiteral("$80.00"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{CLAIMPRIINSPAID}"), {}, 0),
                 QStringLiteral("$50.00"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{TODAY}"), QStringLiteral("LDATE("), 0),
                 QStringLiteral("20240305"));
        QCOMPARE(e.ClaimVariable(QStringLiteral("{TIME:HH:MM}"), {}, 0), QStringLiteral("13:05"));
        // A time picture that is not known gives an empty text, not the picture itself.
        QCOMPARE(e.ClaimVariable(QStringLiteral("{TIME:XX}"), {}, 0), QString());
        // The age is worked out from the patient's row, so a claim must be positioned first. The
        // text ends in a blank, which a stored item would lose, so the variable is asked directly.
        claim.OnClaim(1001, 1);
        QCOMPARE(e.ClaimVariable(QStringLiteral("{PATIENTAGE}"), {}, 0), QStringLiteral("30 Year1 "));
    }

    // DOLLARS( and CENTS( read the amount rounded to the cent, so together they print it, and
    // keep its sign: of a field both parts, of a money variable the dollars (its cents are
    // those of its size).
    void dollarsAndCents_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("dollars");
        QTest::addColumn<QString>("cents");
        // 12.9950 is 1299.5 cents and goes to the even 1300, so the dollars become 13. Cutting the
        // dollars off before rounding would give 12 with 00 and be a dollar short.
        QTest::newRow("half a cent up to the even cent") << "12.9950" << "13" << "00";
        // The dollars are zero but still carry the minus sign, so -0 and -50 are both expected.
        QTest::newRow("a negative half dollar") << "-0.50" << "-0" << "-50";
        QTest::newRow("half a cent down to the even cent") << "0.005" << "0" << "00";
        // 1234.5 cents go to the even 1234, which leaves -12 and -34.
        QTest::newRow("negative, half a cent to even") << "-12.3450" << "-12" << "-34";
        QTest::newRow("thousands") << "1234.5" << "1234" << "50";
    }

    void dollarsAndCents()
    {
        QFETCH(QString, amount);
        QFETCH(QString, dollars);
        QFETCH(QString, cents);
        // Writes the amount to bill 1003 through a cursor of its own and posts it, so that the
        // claim's cursors read it from the table. The field keeps the last amount afterwards; no
        // other test here reads LOCAL of this bill.
        auto bills = OwnCursor(*FileForm->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({1003}));
        bills->Edit();
        bills->FieldByName(QStringLiteral("LOCAL")).SetAsString(amount);
        bills->Post();
        QCOMPARE(ClaimTexts("[DOLLARS(BILL:LOCAL)+\"|\"+CENTS(BILL:LOCAL),0,0,0,,1]", 1003, 1),
                 QStringList{dollars + u'|' + cents});

        TClaimContext claim(Section(QStringLiteral("X;")));
        TClaimEngine &e = claim.Engine;
        // With payments at zero the balance equals the charges, so {BALANCE} runs through the same
        // amounts as the bill's field.
        e.Charges = *TMoney::Parse(amount);
        e.Payments = TMoney();
        // The money variable prints its cents without a sign, so -34 from the field is expected as
        // 34 here, while the dollars are the same for both.
        const QString size = cents.startsWith(u'-') ? cents.mid(1) : cents;
        QCOMPARE(e.ClaimVariable(QStringLiteral("{BALANCE}"), QStringLiteral("DOLLARS("), 0),
                 dollars);
        QCOMPARE(e.ClaimVariable(QStringLiteral("{BALANCE}"), QStringLiteral("CENTS("), 0), size);
        // Payments are stored negative and printed as a positive amount.
        e.Payments = -*TMoney::Parse(amount);
        // The stored amount is the negative of the one in the data row and print turns it back, so
        // the same expected texts serve again, also for negative amounts.
        QCOMPARE(e.ClaimVariable(QStringLiteral("{PAYMENTS}"), QStringLiteral("DOLLARS("), 0),
                 dollars);
        QCOMPARE(e.ClaimVariable(QStringLiteral("{PAYMENTS}"), QStringLiteral("CENTS("), 0), size);
    }

    // A line error names the line and the claim form; inside a condition it is shown at once.
    // [IF]s nested past the bound are refused with a word and the line before the run can
    // exhaust its stack; 150 still print.
    void deepConditionsAreRefused_data()
    {
        // 150 lies below the bound of 200 named in the message and must still print. 100,000 lies
        // far beyond it and must end in an error, not in a crash.
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100,000 nested") << 100000 << true;
        QTest::newRow("150 nested") << 150 << false;
    }
    void deepConditionsAreRefused()
    {
        QFETCH(int, depth);
        QFETCH(bool, refused);
        // The condition is true for bill 1001, so each level is really entered; a false one would
        // be skipped without nesting.
        TClaimContext claim(Section(QStringLiteral("[IF BILL:INVOICE=1001]\n").repeated(depth)
                                    + QStringLiteral("DEEP;\n")
                                    + QStringLiteral("[END\n").repeated(depth)));
        QVERIFY(claim.Start());
        claim.OnClaim(1001, 1);
        try {
            claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
            // Reaching this line means that no error was raised, which is wrong for the refused
            // case. The handler below holds the opposite check.
            QVERIFY(!refused);
            QCOMPARE(claim.Texts(), QStringList{"DEEP"});
        } catch (const EClaimTemplateError &error) {
            QVERIFY(refused);
            // Compared by its beginning only, since the line number that follows depends on where
            // the bound is reached.
            QVERIFY2(error.Message().startsWith(
                         QStringLiteral("The template's [IF], [REPEATON] and [PRINTSECTION] blocks "
                                        "nest more than 200 deep.\r\nLine: ")),
                     qPrintable(error.Message()));
        }
    }

    void lineErrors()
    {
        {
            TClaimContext claim(Section(QStringLiteral("OK;\n[BILL:NOSUCHFIELD,0,0,0,,1];")));
            QVERIFY(claim.Start());
            claim.OnClaim(1001, 1);
            try {
                claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM"));
                QFAIL("no error");
            } catch (const EClaimTemplateError &error) {
                QVERIFY(error.Message().endsWith(QStringLiteral("\r\nLine: 2 of CLAIMTEST")));
            }
        }
        {
            TMessageRecorder messages;
            TClaimContext claim(Section(QStringLiteral("[IF BILL:INVOICE=1001]\n"
                                                       "[BILL:NOSUCHFIELD,0,0,0,,1];\n[END")));
            QVERIFY(claim.Start());
            claim.OnClaim(1001, 1);
            QVERIFY_THROWS_EXCEPTION(EClaimTemplateError,
                                     claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM")));
            // The engine tells it with its line and shows nothing: the run's window does.
            QCOMPARE(messages.Count(), 0);
            // One notice, although the error passes out through the condition and the section on
            // its way to the caller. It is still thrown, so the caller also learns that the claim
            // was stopped.
            QCOMPARE(claim.Engine.Notices.size(), 1);
            QVERIFY(
                claim.Engine.Notices.first().Text.endsWith(QStringLiteral("Line: 2 of CLAIMTEST")));
            QCOMPARE(claim.Engine.Notices.first().Type, mtError);
        }
        {
            // A condition without its [END runs into the end of the template.
            TClaimContext claim(QStringLiteral("[INSURANCEFORM]\n[IF BILL:INVOICE=1001]\nA;"));
            // The missing [END is not noticed when the run starts; the error comes when the
            // section is printed.
            QVERIFY(claim.Start());
            claim.OnClaim(1001, 1);
            QVERIFY_THROWS_EXCEPTION(EClaimTemplateError,
                                     claim.Engine.PrintClaimSection(QStringLiteral("[INSURANCEFORM")));
        }
    }
};

// The engine's form and the dialogs are widgets, so a QApplication must exist before the test
// object and outlive it.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstClaimTemplates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_claimtemplates.moc"
