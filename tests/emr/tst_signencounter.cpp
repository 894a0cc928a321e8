/*
 * Signs visits into the Archive table and checks the stored text, the signature and the marks that
 * the signed print adds. Signing hashes the rendered record text together with a date and time
 * stamp, the provider code and a constant; the print checks the archived values against the stored
 * signature and marks a difference. Some cases sign directly on cloned tables without a PIN,
 * others press the buttons of the screen and answer the PIN window from a queue. The clock, the
 * signed-on employee, the date format and the constant are shared state that is reset before each
 * case, so a case must change them itself after that. Results are read back from the archive row
 * and from the lines of a report in preview.
 */
#include "emrfixture.h"
#include "growthfiles.h"
#include "goldenrecord.h"
#include "../reports/reportfixture.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/secretstore.h"
#include "emr/printvisitform.h"
#include "emr/recordtext.h"
#include "emr/signencounter.h"
#include "framework/confirmpasswordform.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "reports/reportform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStatusBar>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTemporaryDir>

#include <optional>

// Signing a visit into the archive and the signed print that checks it.

namespace {

constexpr qint64 VisitA = 30000001;
constexpr qint64 VisitB = 30000002;
// The settings key that SetConstant writes. When it is absent, EncounterSignConstant returns its
// built-in default.
const QString SignKey = QStringLiteral("Security/EncounterSignConstant");

// join puts line ends between the lines only, so the last one is added by hand. The archived text
// ends with a CR LF, and the comparison is exact.
QString GoldenText()
{
    return Golden.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The SHA-1 of the bytes by the system's own tool, in upper case.
QString ToolSha1(const QByteArray &bytes)
{
    QProcess tool;
    // The argument "-" makes sha1sum read standard input. If the tool cannot start, the returned
    // sentence cannot equal a signature, so the comparison fails and shows the reason.
    tool.start(QStringLiteral("sha1sum"), {QStringLiteral("-")});
    if (!tool.waitForStarted())
        return QStringLiteral("sha1sum did not start");
    tool.write(bytes);
    // Closing the channel signals the end of the input. Without it the tool would keep waiting for
    // more bytes and waitForFinished would run into its time limit.
    tool.closeWriteChannel();
    tool.waitForFinished();
    // The tool prints the hash, blanks and a file name, so the part before the first blank is the
    // hash. It prints lower-case digits, while stored signatures use upper case.
    return QString::fromLatin1(tool.readAllStandardOutput()).section(u' ', 0, 0).toUpper();
}

// The lines of a stored report: the texts between line ends, "" for a line without text.
QStringList ReportLines(TReportForm &report)
{
    QStringList lines;
    QString current;
    // Text items on one line are joined without a separator, so a code and its description in two
    // columns come back as "J06.9Acute URI".
    for (const TStoredItem &item : StoredItems(report)) {
        if (item.code == picText) {
            current += item.text;
        } else if (item.code == picLineEnd) {
            lines << current;
            current.clear();
        }
    }
    // Keeps a last line that has text but no line end after it; otherwise it would be lost without
    // notice.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// Lines as the page table keeps them: without trailing blanks.
QStringList Stored(const QStringList &lines)
{
    // Just blanks at the end go: "word1 " becomes "word1", and a line of blanks becomes an empty
    // line that still counts as a line.
    QStringList stored;
    for (QString line : lines) {
        while (line.endsWith(u' '))
            line.chop(1);
        stored << line;
    }
    return stored;
}

void CloseReports()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<TReportForm *>(window))
            window->close();
    // An object passed to deleteLater is deleted when control returns to the event loop, which
    // does not happen inside a test function. Sending the events here removes the closed reports
    // now, before another one is opened or the widgets are examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<TPrintVisitForm> NewDialog()
{
    // CreateLocalisedForm fills in the pointer it is given. The unique_ptr then owns the dialog,
    // so it is destroyed when the caller's variable goes out of scope.
    TPrintVisitForm *form = nullptr;
    CreateLocalisedForm(form);
    return std::unique_ptr<TPrintVisitForm>(form);
}

// Kept outside the test class because a Qt message handler is a plain function and cannot carry a
// pointer to the test object.
QStringList LogLines;

void RecordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    LogLines << message;
}

} // namespace

// The firm, the employees, the patient and the PIN are set up once for the whole run. Visits and
// archive rows belong to a single case or data row and are cleared before the next.
class TstSignEncounter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    TEMRFixture m_fx;
    QStringList m_pins; // the answers the next PIN window gets, in turn
    int m_asked = 0;    // PIN windows shown

    // Given values replace the defaults. The visit's employee is RJONES while DRJ is signed on, so
    // an archived provider of DRJ proves that the signer was stored and not the visit's employee.
    // The result is the record number that SignRow needs.
    qint64 AddVisit(qint64 visit, const QVariantMap &values = {})
    {
        QVariantMap all{{"EMPLOYEE", "RJONES"}, {"TIME_IN", 905}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        return m_fx.AddVisit(visit, QStringLiteral("000123"), all);
    }

    void SetConstant(const QString &value)
    {
        // The object is local because its destructor writes the change out, which has to happen
        // before the signing code reads the constant. An empty value removes the key, so that the
        // default applies again.
        QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
        if (value.isEmpty())
            settings.remove(SignKey);
        else
            settings.setValue(SignKey, value);
    }

    // Signs the visit row with that record number as the unbilled-visits list does: no PIN.
    void SignRow(qint64 recno)
    {
        // Cloned tables have cursors of their own, so signing here does not move the tables of the
        // form or the fixture.
        TTable visit;
        CloneTableSettings(visit, *m_fx.Form->Visit);
        visit.Open();
        // A failed QVERIFY in a helper returns from the helper only. The test is marked as failed,
        // but its next statement still runs.
        QVERIFY(visit.GotoBookmark(recno));
        TTable archive;
        CloneTableSettings(archive, *m_fx.Form->Archive);
        archive.Open();
        SignEncounter(visit, archive);
    }

    // Gives an empty map when the visit has no archive row, which the cases use as the sign that
    // nothing was signed.
    QVariantMap Archived(qint64 visit = VisitA)
    {
        return KeyedRow(*m_fx.Form->Archive, QStringLiteral("VISIT"), {visit});
    }

    // Changes one field without signing again. SIGN keeps its old value, so the next print has to
    // notice a change to a signed field.
    void SetArchived(qint64 visit, const QString &field, const QVariant &value)
    {
        TTable archive;
        CloneTableSettings(archive, *m_fx.Form->Archive);
        archive.SetIndexName(QStringLiteral("VISIT"));
        archive.Open();
        QVERIFY(archive.FindKey({visit}));
        archive.Edit();
        archive.FieldByName(field).SetValue(value);
        archive.Post();
    }

    // The signed print of the visit in preview: its lines, or nullopt when no report started.
    std::optional<QStringList> Preview(qint64 visit = VisitA,
                                       const QString &patient = QStringLiteral("000123"))
    {
        const auto form = NewDialog();
        form->VisitNumber = visit;
        form->PatientCode = patient;
        // Cleared first, so that a non-null pointer after the call proves that this call started a
        // report and not an earlier one.
        ReportForm = nullptr;
        PrintArchivedEncounter(*form, true);
        if (!ReportForm)
            return std::nullopt;
        // The lines are copied out before CloseReports, which deletes the form they are read from.
        // A report without lines gives an empty list, which differs from nullopt.
        const QStringList lines = ReportLines(*ReportForm);
        CloseReports();
        return lines;
    }

    // The screen on the visit's plan panel.
    TEMRForm *OnPlan(qint64 visit = VisitA)
    {
        TEMRForm *emr = m_fx.OpenList();
        // Null covers two failures: the visit cannot be reached, or the button did not lead to the
        // plan panel.
        if (!TEMRFixture::GoToVisit(*emr, visit))
            return nullptr;
        emr->ButtonAssessmentClick();
        return emr->CurrentPanel == emr->PanelPlan ? emr : nullptr;
    }

    QString Marks(const QStringList &lines)
    {
        // The marks are joined in print order, so one comparison checks their number and sequence.
        // An empty result means that the print has no marks.
        QStringList marks;
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("** ")))
                marks << line;
        return marks.join(u'|');
    }

private slots:
    void initTestCase()
    {
        // The signing constant is changed below; never in the user's settings.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SecurityOff();
        m_fx.SetFirm({{"NAME", "Valley Clinic"}, {"ADDRESS1", "12 Main St"}, {"ADDRESS2", ""},
                      {"CITY", "Springfield"}, {"STATE", "IL"}, {"ZIP", "62701"},
                      {"PHONE", "(217)555-0100"}, {"OPTIONS", QString()}});
        const auto employee = [this](const char *code, const char *middle) {
            m_fx.Add(*m_fx.Form->Employee,
                     {{"EMPLOYEE", code}, {"LASTNAME", "JONES"}, {"FIRSTNAME", "ROBERT"},
                      {"MIDDLE", middle}, {"ADMIN", PaddedAdmin(QString())}});
        };
        // The three employees differ in code and middle name only. signerNames needs one with a
        // middle initial and one without.
        employee("RJONES", "");
        employee("DRJ", "J");
        employee("NOMID", "");
        // Signed texts are compared with the golden record character by character, so a patient or
        // firm value that is printed there cannot be changed here alone.
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "000123"}, {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q"}, {"LASTNAME", "SMITH"},
                  {"ADDRESS1", "5 Oak Ave"}, {"CITY", "Springfield"}, {"STATE", "IL"},
                  {"ZIP", "62704"}, {"BIRTHDATE", QDate(2006, 4, 15)}, {"SEX", "M"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "000123"}});
        // DRJ is the one employee given a PIN, and init signs DRJ on. Cases that sign through the
        // screen depend on both.
        PracticeSecretStore().Set(QStringLiteral("DRJ"), TSecretKind::SignaturePin,
                                  QStringLiteral("7788"));
        // Answers the PIN window in place of a user. FormShow is called by hand because the window
        // is not really shown, and the result tells the signing code whether the PIN was
        // confirmed.
        SetSignaturePinPrompt([this](TConfirmPasswordForm &form) {
            ++m_asked;
            form.FormShow();
            // Ends when an entry is accepted, after three tries, or when the queue runs dry. A
            // wrong entry followed by the right one takes two rounds; an empty queue presses
            // Cancel at once.
            while (form.ResultCode != TConfirmPasswordForm::ResultConfirmed && form.Tries < 3) {
                if (m_pins.isEmpty()) {
                    form.BitBtnCancel->click();
                    break;
                }
                form.MaskEditPassword->setText(m_pins.takeFirst());
                form.BitBtnOK->click();
            }
            return form.ResultCode == TConfirmPasswordForm::ResultConfirmed;
        });
    }
    void cleanupTestCase()
    {
        // The prompt captures a pointer to this object, so it is removed before the object goes
        // away.
        SetSignaturePinPrompt({});
        m_fx.Stop();
    }
    void init()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Archive);
        // A print from the plan keeps the sections chosen in its dialog.
        m_fx.SetFirm({{"OPTIONS", QString()}});
        // A fixed clock makes the stamps predictable: this one gives 06/15/2007, a TIME of 1430
        // and the text 02:30PM.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrentEmployee = QStringLiteral("DRJ");
        SetConstant(QString());
        m_pins.clear();
        m_asked = 0;
    }
    // Runs after a failed case too, so a window left open or the Spanish locale from
    // literalSignatureOnEveryWorkstation does not reach the next case.
    void cleanup()
    {
        if (EMRForm) {
            TEMRForm *emr = EMRForm;
            m_fx.Close(emr);
        }
        CloseReports();
        QLocale::setDefault(QLocale::c());
    }

    // The signature against an ordinary SHA-1 tool, signed from the plan panel after the PIN.
    void signatureAgainstSha1Tool()
    {
        // Every stored signature depends on it: the default never changes.
        const QString defaultConstant = QStringLiteral("Vx3#Qm8d");
        QCOMPARE(EncounterSignConstant(), defaultConstant);
        const qint64 recno = AddVisit(VisitA);
        TEMRForm *emr = OnPlan();
        QVERIFY(emr);
        m_pins = {QStringLiteral("7788")};
        TMessageRecorder messages;
        emr->PanelPlan->ButtonPlanSign->click();
        QCOMPARE(m_asked, 1);
        QCOMPARE(messages.Count(), 0);

        const QVariantMap row = Archived();
        QCOMPARE(row.value("DATE").toString(), QStringLiteral("06/15/2007"));
        QCOMPARE(row.value("TIME").toString(), QStringLiteral("1430"));
        QCOMPARE(row.value("PROVIDER").toString(), QStringLiteral("DRJ"));
        QCOMPARE(row.value("PROV_NAME").toString(), QStringLiteral("ROBERT J. JONES"));
        QCOMPARE(row.value("STATUS").toString(), QStringLiteral("S"));
        QCOMPARE(row.value("PATIENT").toString(), QStringLiteral("000123"));
        QCOMPARE(row.value("LASTNAME").toString(), QStringLiteral("SMITH"));
        QCOMPARE(row.value("FIRSTNAME").toString(), QStringLiteral("JOHN"));
        const QString text = row.value("VISIT_TEXT").toString();
        // Byte for byte the record the dialog's buffer mode renders for the visit.
        const auto form = NewDialog();
        form->VisitNumber = VisitA;
        form->PatientCode = QStringLiteral("000123");
        form->VisitRecordNo = recno;
        form->WriteToFile = false;
        form->FormSetup();
        form->BitBtnOKClick();
        // Compared as Windows-1252 bytes because the signature is computed over those bytes and
        // not over the Unicode string.
        QCOMPARE(Windows1252Bytes(text), Windows1252Bytes(form->RecordText));
        QCOMPARE(text, GoldenText());
        const QString sign = row.value("SIGN").toString();
        // The hashed input is the text, the stamp, the provider code and the constant, in this
        // order and with nothing between them. A "$" and 40 upper-case hex digits make a signature
        // of 41 characters.
        QCOMPARE(sign, u'$' + ToolSha1(Windows1252Bytes(text + "06/15/2007 02:30PM" + "DRJ"
                                                        + defaultConstant)));
        QVERIFY(QRegularExpression(QStringLiteral("^\\$[0-9A-F]{40}$")).match(sign).hasMatch());
    }

    // A literal row, and a stamp that is the same whatever the workstation's date format and
    // language.
    void literalSignatureOnEveryWorkstation()
    {
        SetConstant(QStringLiteral("ABCD1234"));
        // A fixed value catches a change that signing and checking would share, such as another
        // field order. The two would still agree with each other, but signatures already stored
        // would no longer match.
        const QString literal = QStringLiteral("$D4EA29FBC4BDAA6768732B4F3A0F553A4789BB8E");
        SignRow(AddVisit(VisitA));
        QCOMPARE(Archived().value("VISIT_TEXT").toString(), GoldenText());
        QCOMPARE(Archived().value("SIGN").toString(), literal);

        // The other workstation: dates as yyyy-mm-dd, Spanish.
        ShortDateFormat = QStringLiteral("yyyy-MM-dd");
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        const QDateTime now = m_fx.Now;
        // The time is passed as a number of hours and minutes: 1430 becomes "02:30PM". The date
        // format and locale set just above must not show in the result.
        const QString stamp = SignatureStampText(now.date(), 1430);
        QCOMPARE(stamp, QStringLiteral("06/15/2007 02:30PM"));
        QCOMPARE(EncounterSignature(GoldenText(), stamp, "DRJ"), literal);
        // Stamped in the workstation's own format the same text would sign otherwise.
        QCOMPARE(EncounterSignature(GoldenText(),
                                    now.toString(ShortDateFormat) + QStringLiteral(" 02:30PM"),
                                    "DRJ"),
                 QStringLiteral("$0DD7F316354A3642043537D1F6BF76199D7ACB88"));
        // Signed over there, checked here, and the other way round.
        QCOMPARE(Marks(Preview().value()), QString());
        SignRow(AddVisit(VisitB));
        QCOMPARE(Archived(VisitB).value("STATUS").toString(), QStringLiteral("S"));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        QLocale::setDefault(QLocale::c());
        // value() throws if no report was started, so a missing print cannot pass for an unmarked
        // one.
        const QStringList lines = Preview(VisitB).value();
        QVERIFY(lines.contains(QStringLiteral("06/15/2007 02:30PM")));
        QCOMPARE(Marks(lines), QString());
        QCOMPARE(Marks(Preview().value()), QString());
    }

    // The PIN, the re-sign question and the status through the plan panel's button.
    void signingFromThePlan()
    {
        AddVisit(VisitA);
        TEMRForm *emr = OnPlan();
        QVERIFY(emr);
        TMessageRecorder messages;

        // Three wrong PINs sign nothing; the window says so each time.
        m_pins = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        emr->PanelPlan->ButtonPlanSign->click();
        // One message per entry: the queue held three, and the window gives up after the third
        // try.
        QCOMPARE(Texts(messages), QStringList(3, QStringLiteral("Invalid PIN entered.")));
        QVERIFY(Archived().isEmpty());
        messages.Clear();
        // Cancelled: nothing either.
        emr->PanelPlan->ButtonPlanSign->click();
        // The queue is empty after the three wrong entries, so the prompt presses Cancel. No
        // archive row and no status text may come of it.
        QVERIFY(Archived().isEmpty());
        QCOMPARE(emr->StatusBar1->currentMessage(), QString());

        // A wrong PIN, then the right one.
        m_pins = {QStringLiteral("1"), QStringLiteral("7788")};
        emr->PanelPlan->ButtonPlanSign->click();
        QCOMPARE(Texts(messages), QStringList{QStringLiteral("Invalid PIN entered.")});
        const QString first = Archived().value("SIGN").toString();
        QCOMPARE(Archived().value("STATUS").toString(), QStringLiteral("S"));
        // Said as the check-in and check-out are; this patient has no full name on file.
        QCOMPARE(emr->StatusBar1->currentMessage(), QStringLiteral("000123 encounter is signed."));

        // Signed again in the same minute: the same signature, "R", then "S" again.
        const QString question = QStringLiteral(
            "The encounter has already been signed.  Do you wish to re-sign this encounter?");
        // 14:30:00 plus 59 seconds is 14:30:59. The stamp has no seconds, so the signed input and
        // with it the signature stay the same.
        m_fx.Now = m_fx.Now.addSecs(59);
        // The status alternates with each repeated signing: "S" becomes "R", and "R" becomes "S"
        // again.
        for (const char *status : {"R", "S"}) {
            messages.Clear();
            messages.Answer(mrYes);
            m_pins = {QStringLiteral("7788")};
            emr->PanelPlan->ButtonPlanSign->click();
            QCOMPARE(Texts(messages), QStringList{question});
            QCOMPARE(Archived().value("STATUS").toString(), QLatin1String(status));
            QCOMPARE(Archived().value("SIGN").toString(), first);
        }
        // Declining the question asks no PIN and changes nothing.
        for (int answer : {mrNo, mrCancel}) {
            // Cancel has to count as No. The unchanged counter proves that the question comes
            // before the PIN window.
            messages.Answer(answer);
            const int asked = m_asked;
            emr->PanelPlan->ButtonPlanSign->click();
            QCOMPARE(m_asked, asked);
            QCOMPARE(Archived().value("STATUS").toString(), QStringLiteral("S"));
        }
        // A minute later, with the plan typed meanwhile: a new text and signature.
        m_fx.Now = m_fx.Now.addSecs(1);
        // One more second takes the clock from 14:30:59 to 14:31:00, so TIME becomes 1431. The
        // plan is typed without pressing OK, and signing has to pick it up from the memo.
        emr->PanelPlan->DBMemoPlan->setPlainText(QStringLiteral("Rest."));
        messages.Answer(mrYes);
        m_pins = {QStringLiteral("7788")};
        emr->PanelPlan->ButtonPlanSign->click();
        const QVariantMap row = Archived();
        QCOMPARE(row.value("TIME").toString(), QStringLiteral("1431"));
        QCOMPARE(row.value("STATUS").toString(), QStringLiteral("R"));
        QVERIFY(row.value("SIGN").toString() != first);
        QVERIFY(row.value("VISIT_TEXT").toString().contains(
            QStringLiteral("PLAN:\r\n    Rest.\r\n")));
        // Signing again rewrites the visit's archive row; it does not add a second one.
        QCOMPARE(m_fx.Count(*m_fx.Form->Archive), 1);
    }

    // A diagnosis and a procedure typed into the plan's grids, then neither OK nor another
    // panel: the encounter form's preview and the signature both carry them, and the grid
    // shown stays shown. A code not on file stops the print and the signing where leaving
    // the panel would stop.
    void planGridsAsTypedArePrintedAndSigned()
    {
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "J06.9"}, {"DESC", "Acute URI"}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "10333"}, {"DESC", "Office visit"}});
        AddVisit(VisitA);
        TEMRForm *emr = OnPlan();
        QVERIFY(emr);
        emr->show();
        // The key and mouse events below depend on focus and on visible cell editors, so the
        // window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(emr));
        TMessageRecorder messages;
        // The first character goes to the grid and opens the cell editor, the rest goes to that
        // editor, and Tab finishes the entry. For J06.9 the grid receives "J" and the editor
        // "06.9".
        const auto type = [](QTableWidget *grid, int row, const QString &code) {
            grid->setFocus();
            grid->setCurrentCell(row, 1);
            QTest::keyClick(grid, code.at(0).toLatin1());
            auto *edit = grid->findChild<QLineEdit *>();
            QVERIFY(edit);
            QTest::keyClicks(edit, code.mid(1));
            QTest::keyClick(edit, Qt::Key_Tab);
        };
        type(emr->PanelPlan->DBGridDiagnosis, 0, QStringLiteral("J06.9"));
        // Switches to the procedure grid without leaving the panel, so both the grid on display
        // and the hidden one hold entries when print is pressed.
        QTest::mouseClick(emr->PanelPlan->SpeedButtonPlanCPT, Qt::LeftButton);
        type(emr->PanelPlan->DBGridProcedure, 0, QStringLiteral("10333"));

        QStringList printed;
        TDialogRecorder dialogs;
        // Runs while the print dialog is open. The report lines are copied before the report is
        // closed, and the result 0 ends the dialog without accepting it.
        dialogs.Answer([&printed](QDialog &dialog) {
            auto *form = qobject_cast<TPrintVisitForm *>(&dialog);
            if (!form)
                return 0;
            ReportForm = nullptr;
            form->BitBtnPreview->click();
            if (ReportForm)
                printed = ReportLines(*ReportForm);
            CloseReports();
            return 0;
        });
        QTest::mouseClick(emr->PanelPlan->ButtonPlanPrint, Qt::LeftButton);
        QCOMPARE(dialogs.Count(), 1);
        // Returns the line below a heading, or an empty text when the heading is missing or is the
        // last line, so a failed search shows up as a failed comparison.
        const auto after = [&printed](const QString &heading) {
            const qsizetype at = printed.indexOf(heading);
            return at < 0 ? QString() : printed.value(at + 1);
        };
        QCOMPARE(after(QStringLiteral("Assessments:")), QStringLiteral("J06.9Acute URI"));
        QCOMPARE(after(QStringLiteral("Procedures:")), QStringLiteral("10333Office visit"));
        QVERIFY(!emr->PanelPlan->GroupBoxCPT->isHidden());

        m_pins = {QStringLiteral("7788")};
        QTest::mouseClick(emr->PanelPlan->ButtonPlanSign, Qt::LeftButton);
        const QString signedText = Archived().value("VISIT_TEXT").toString();
        QVERIFY2(signedText.contains(QStringLiteral("ASSESSMENTS:\r\nJ06.9")),
                 qPrintable(signedText));
        QVERIFY(signedText.contains(QStringLiteral("PROCEDURES:\r\n")));
        QVERIFY(signedText.contains(QStringLiteral("10333")));
        // The procedure is also written to the visit row itself. The value is trimmed so that
        // padding in the field does not matter.
        QCOMPARE(m_fx.Visit(VisitA).value("CPT1").toString().trimmed(), QStringLiteral("10333"));
        QCOMPARE(Texts(messages), QStringList());

        // An unknown diagnosis: said, on the grid, and neither printed nor signed.
        QTest::mouseClick(emr->PanelPlan->SpeedButtonPlanDx, Qt::LeftButton);
        // Row 0 already holds the valid code, so the unknown one goes into the next row, and the
        // check on currentRow below expects 1.
        type(emr->PanelPlan->DBGridDiagnosis, 1, QStringLiteral("ZZ9"));
        const int asked = m_asked;
        const QVariantMap signedRow = Archived();
        QTest::mouseClick(emr->PanelPlan->ButtonPlanSign, Qt::LeftButton);
        QTest::mouseClick(emr->PanelPlan->ButtonPlanPrint, Qt::LeftButton);
        // One message from each button. The unchanged PIN and dialog counts show that the grid is
        // checked before a PIN is asked for or the print dialog is opened.
        QCOMPARE(Texts(messages), QStringList(2, QStringLiteral("Invalid diagnosis entered.")));
        QCOMPARE(m_asked, asked);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(Archived(), signedRow);
        QCOMPARE(emr->CurrentPanel, emr->PanelPlan);
        QCOMPARE(emr->PanelPlan->DBGridDiagnosis->currentRow(), 1);
        // Cancel must leave the panel even though the unknown code is still in the grid.
        QTest::mouseClick(emr->PanelPlan->ButtonPlanCancel, Qt::LeftButton);
        QCOMPARE(emr->CurrentPanel, emr->PanelVitals);
    }

    // Another workstation holds the archive row: re-signing says so and keeps the former
    // signature; once the row is free, signing goes through from the same screen.
    void signingARowHeldElsewhere()
    {
        AddVisit(VisitA);
        TEMRForm *emr = OnPlan();
        QVERIFY(emr);
        m_pins = {QStringLiteral("7788")};
        emr->PanelPlan->ButtonPlanSign->click();
        const QVariantMap before = Archived();
        QCOMPARE(before.value("STATUS").toString(), QStringLiteral("S"));

        // A second connection to the same engine plays the other workstation. Its Edit below holds
        // the archive row until Cancel releases it.
        const auto other = m_fx.Practice->Engine().Connect(QStringLiteral("BOB on WS2"));
        TTable held(other.get());
        held.SetTableName(m_fx.Form->Archive->TableName());
        held.SetIndexName(QStringLiteral("VISIT"));
        held.Open();
        QVERIFY(held.FindKey({VisitA}));
        held.Edit();

        m_fx.Now = m_fx.Now.addSecs(60);
        TMessageRecorder messages;
        messages.Answer(mrYes);
        m_pins = {QStringLiteral("7788")};
        emr->PanelPlan->ButtonPlanSign->click();
        // The question about signing again comes first and the error second. The PIN was correct,
        // so the held row is what stops the signing.
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(Archived(), before);
        // The cursor has to be back in browse state, because the next attempt uses the same screen
        // and would otherwise start on top of an unfinished edit.
        QCOMPARE(emr->TableArchive->State(), TDataSetState::Browse);

        held.Cancel();
        messages.Clear();
        messages.Answer(mrYes);
        m_pins = {QStringLiteral("7788")};
        emr->PanelPlan->ButtonPlanSign->click();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(Archived().value("STATUS").toString(), QStringLiteral("R"));
        QCOMPARE(Archived().value("TIME").toString(), QStringLiteral("1431"));
    }

    // A post that fails leaves the archive cursor browsing and the stored row as it was, so
    // the same cursor signs once the fault is gone.
    void failedPostLeavesTheRow_data()
    {
        QTest::addColumn<bool>("signedBefore");
        QTest::addColumn<QString>("status");
        // The two rows cover both ways of writing: a first signing adds an archive row, while
        // signing again edits the one already there.
        QTest::newRow("first signing") << false << "S";
        QTest::newRow("signing again") << true << "R";
    }
    void failedPostLeavesTheRow()
    {
        QFETCH(bool, signedBefore);
        QFETCH(QString, status);
        const qint64 recno = AddVisit(VisitA);
        if (signedBefore)
            SignRow(recno);
        const QVariantMap before = Archived();
        TTable visit;
        CloneTableSettings(visit, *m_fx.Form->Visit);
        visit.Open();
        QVERIFY(visit.GotoBookmark(recno));
        TTable archive;
        CloneTableSettings(archive, *m_fx.Form->Archive);
        archive.Open();
        // The exception is raised when the row is about to be written, after SignEncounter has
        // begun its edit, so there is unfinished work to undo.
        archive.BeforePost = [](TTable &) { throw EDatabaseError(QStringLiteral("Disk full.")); };
        QString error;
        try {
            SignEncounter(visit, archive);
        } catch (const EDatabaseError &failure) {
            error = failure.Message();
        }
        // SignEncounter has to pass the exception on to its caller as well as cancel the edit.
        // Swallowing it would make a failed signing look like a successful one.
        QCOMPARE(error, QStringLiteral("Disk full."));
        QCOMPARE(archive.State(), TDataSetState::Browse);
        QCOMPARE(Archived(), before);

        archive.BeforePost = {};
        // The same cursor is used again on purpose. A final count of one shows that the failed
        // attempt left no extra row.
        SignEncounter(visit, archive);
        QCOMPARE(Archived().value("STATUS").toString(), status);
        QCOMPARE(m_fx.Count(*m_fx.Form->Archive), 1);
    }

    // Check-out of an unsigned visit answered "Yes": the PIN, the signature, the check-out.
    void checkOutSigns()
    {
        AddVisit(VisitA);
        // Visit B has an archive row without a status, which another workstation holds.
        SignRow(AddVisit(VisitB));
        // The row stays but its status is emptied, so visit B counts as unsigned at check-out
        // while there is still a row that can be held.
        SetArchived(VisitB, QStringLiteral("STATUS"), QString());
        const QVariantMap unsignedRow = Archived(VisitB);
        TEMRForm *emr = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*emr, VisitA));
        TMessageRecorder messages;
        messages.Answer(mrYes);
        emr->PanelCheckInList->ButtonCheckOut->click();
        // The queue is empty, so the PIN window appears and is cancelled. The patient must then
        // stay checked in and no archive row may exist.
        QCOMPARE(m_asked, 1);
        QCOMPARE(m_fx.Visit(VisitA).value("CHECK_IN").toString(), QStringLiteral("Y"));
        QVERIFY(Archived().isEmpty());

        QVERIFY(TEMRFixture::GoToVisit(*emr, VisitA));
        messages.Answer(mrYes);
        m_pins = {QStringLiteral("7788")};
        emr->PanelCheckInList->ButtonCheckOut->click();
        // The two questions, one for each attempt, are the only messages: neither the cancelled
        // PIN nor the successful signing adds another.
        QCOMPARE(Texts(messages),
                 QStringList(2, QStringLiteral("The patient record has not been signed.  Do you "
                                               "wish to sign it now?")));
        QCOMPARE(Archived().value("STATUS").toString(), QStringLiteral("S"));
        QCOMPARE(Archived().value("VISIT_TEXT").toString(), GoldenText());
        const QVariantMap visit = m_fx.Visit(VisitA);
        QCOMPARE(visit.value("CHECK_IN").toString(), QStringLiteral("N"));
        QCOMPARE(visit.value("TIME_OUT").toString(), QStringLiteral("1430"));

        // A signing that fails leaves the patient checked in.
        const auto other = m_fx.Practice->Engine().Connect(QStringLiteral("BOB on WS2"));
        TTable held(other.get());
        held.SetTableName(m_fx.Form->Archive->TableName());
        held.SetIndexName(QStringLiteral("VISIT"));
        held.Open();
        QVERIFY(held.FindKey({VisitB}));
        held.Edit();
        QVERIFY(TEMRFixture::GoToVisit(*emr, VisitB));
        messages.Clear();
        messages.Answer(mrYes);
        m_pins = {QStringLiteral("7788")};
        emr->PanelCheckInList->ButtonCheckOut->click();
        QCOMPARE(messages.Count(), 2);
        // The question and then the error. Check-out must stop there, since going on would send
        // the patient out with an unsigned record.
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(Archived(VisitB), unsignedRow);
        QCOMPARE(m_fx.Visit(VisitB).value("CHECK_IN").toString(), QStringLiteral("Y"));
        held.Cancel();
    }

    // Who signs: PROV_NAME from the employee file, or the code itself.
    void signerNames_data()
    {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("name");
        QTest::newRow("middle name") << "DRJ" << "ROBERT J. JONES";
        QTest::newRow("no middle name") << "NOMID" << "ROBERT JONES";
        // A code without an employee record still signs, and the code itself then serves as the
        // name.
        QTest::newRow("not in the employee file") << "GHOST" << "GHOST";
        QTest::newRow("signed-on code with trailing blanks") << "DRJ  " << "ROBERT J. JONES";
    }
    void signerNames()
    {
        QFETCH(QString, employee);
        QFETCH(QString, name);
        CurrentEmployee = employee;
        // Signing through SignRow asks no PIN, so codes for which no PIN is stored can be tried as
        // well.
        SignRow(AddVisit(VisitA));
        QCOMPARE(Archived().value("PROV_NAME").toString(), name);
        QCOMPARE(Archived().value("PROVIDER").toString(), employee.trimmed());
        // The provider is archived without its trailing blanks. Signing and checking must
        // therefore use the code in the same form, or "DRJ  " would print as changed.
        QCOMPARE(Marks(Preview().value()), QString());
    }

    // Without the growth and guidance tables a visit with measures and guidance is signed and
    // checks unchanged; its percentile says the tables are not installed.
    void signedWithoutReferenceTables()
    {
        DropGrowthTable(*m_fx.Form->Database());
        QVERIFY(!m_fx.Form->Database()->TableExists(QStringLiteral("aguide")));
        m_fx.Add(*m_fx.Form->Guidance, {{"VISIT", VisitA}, {"PATIENT", "000123"}, {"AGE", 12},
                                        {"SEQUENCE", 1}});
        // The height is given in both units, 30.5 in times 2.54 being 77.47 cm. The line keeps
        // both values and replaces just the percentile with the note about the tables.
        SignRow(AddVisit(VisitA, {{"HT_IN", 30.5}, {"HT_CM", 77.47}}));
        const QString text = Archived().value("VISIT_TEXT").toString();
        QVERIFY(text.contains(
            QStringLiteral("Height: 30.5in , 77.47cm  (growth tables not installed)\r\n")));
        QCOMPARE(Marks(Preview().value()), QString());
        // init does not clear the guidance table, and the growth table is shared by the whole run,
        // so both are put back here for the cases that follow.
        m_fx.Clear(*m_fx.Form->Guidance);
        QVERIFY(ReinstallGrowthTable(*m_fx.Form->Database()));
    }

    // The signed print read back from the preview: the text, two empty lines, the signature
    // block and its marks.
    void signedPrint_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("marks");
        const QString changed = QStringLiteral("** TEXT CHANGED **");
        QTest::newRow("unchanged") << QString() << QVariant() << QString();
        // The status is not part of the signed input, so a changed status gives the re-signed mark
        // alone.
        QTest::newRow("signed again") << "STATUS" << QVariant("R") << "** RESIGNED **";
        QString text = GoldenText();
        text.replace(QStringLiteral("SMITH"), QStringLiteral("SMITS"));
        QTest::newRow("one character of the text") << "VISIT_TEXT" << QVariant(text) << changed;
        QTest::newRow("date") << "DATE" << QVariant(QDate(2007, 6, 16)) << changed;
        QTest::newRow("time") << "TIME" << QVariant(1431) << changed;
        QTest::newRow("provider") << "PROVIDER" << QVariant("RJONES") << changed;
        // The signer's name and the patient's names are stored beside the signature but are not
        // hashed, so changing them leaves the print unmarked.
        QTest::newRow("signer's name") << "PROV_NAME" << QVariant("SOMEONE ELSE") << QString();
        QTest::newRow("patient's last name") << "LASTNAME" << QVariant("SMYTHE") << QString();
        QTest::newRow("patient's first name") << "FIRSTNAME" << QVariant("JON") << QString();
        QTest::newRow("re-signed and changed")
            << "STATUS;TIME" << QVariant(QVariantList{"R", 1200})
            << "** RESIGNED **|** TEXT CHANGED **";
        // "constant" is not a field name: the test takes it as the cue to change the signing
        // constant and leaves the archive row untouched.
        QTest::newRow("constant changed after signing") << "constant" << QVariant("OTHER123")
                                                        << changed;
    }
    void signedPrint()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, marks);
        SignRow(AddVisit(VisitA));
        const QString sign = Archived().value("SIGN").toString();
        if (field == QLatin1String("constant")) {
            SetConstant(value.toString());
        } else if (!field.isEmpty()) {
            const QStringList fields = field.split(u';');
            // A single value is wrapped in a list so that one loop serves both forms.
            // "STATUS;TIME" with the list R and 1200 sets the first field to R and the second to
            // 1200.
            const QVariantList values =
                fields.size() > 1 ? value.toList() : QVariantList{value};
            for (qsizetype i = 0; i < fields.size(); ++i)
                SetArchived(VisitA, fields.at(i), values.at(i));
        }
        const std::optional<QStringList> lines = Preview();
        QVERIFY(lines);
        const QString text = Archived().value("VISIT_TEXT").toString();
        QStringList expected = WrapMemoLines(text, SignedPrintMemoWidth);
        expected << QString() << QString() << Archived().value("PROV_NAME").toString();
        // The print shows the stamp of the row as it now stands. With TIME changed to 1431 the
        // expected line reads "06/15/2007 02:31PM", although the signature was made for 02:30PM.
        if (field == QLatin1String("DATE") || field.contains(QLatin1String("TIME")))
            expected << SignatureStampText(
                QDate::fromString(Archived().value("DATE").toString(), "MM/dd/yyyy"),
                Archived().value("TIME").toInt());
        else
            expected << QStringLiteral("06/15/2007 02:30PM");
        // Uses the signature read before the change together with the provider found after it. A
        // changed provider therefore appears in this line beside the old signature.
        expected << QStringLiteral("Digital Signature: (") + Archived().value("PROVIDER").toString()
                        + sign + u')';
        if (!marks.isEmpty())
            expected << marks.split(u'|');
        // The expected lines pass through Stored because wrapped text can end in blanks that the
        // page table does not keep.
        QCOMPARE(*lines, Stored(expected));
    }

    // The print wraps the text again at its own, wider width; what cannot be printed starts
    // no report.
    void printEdges()
    {
        SignRow(AddVisit(VisitA));
        QString words;
        // Forty words without a line end, from "word0 " to "word39 ", make one paragraph too long
        // for a single printed line.
        for (int i = 0; i < 40; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        SetArchived(VisitA, QStringLiteral("VISIT_TEXT"), words + QStringLiteral("\r\nend\r\n"));
        QStringList lines = Preview().value();
        const qsizetype wrapped = lines.indexOf(QStringLiteral("end"));
        QVERIFY(wrapped > 1);
        // The first line is wider than the record's own memo width, which proves that the print
        // wrapped the text again at its larger width.
        QVERIFY(RecordTextWidth(lines.first().trimmed()) > RecordMemoWidth);
        QCOMPARE(lines.mid(0, wrapped), Stored(WrapMemoLines(words, SignedPrintMemoWidth)));
        QCOMPARE(Marks(lines), QStringLiteral("** TEXT CHANGED **"));

        // An empty text: a report started and ended, without a line.
        SetArchived(VisitA, QStringLiteral("VISIT_TEXT"), QString());
        // value() succeeds and the list is empty, so a report did start. This differs from the two
        // refusals below, where no report exists at all.
        QCOMPARE(Preview().value(), QStringList());

        TMessageRecorder messages;
        QVERIFY(!Preview(VisitB));
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Visit has not yet been signed or approved."));
        // The archive row and the request both name the missing patient, so the row is found and
        // the refusal comes from the lookup of the patient.
        SetArchived(VisitA, QStringLiteral("PATIENT"), QStringLiteral("GONE"));
        QVERIFY(!Preview(VisitA, QStringLiteral("GONE")));
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid patient selected."));
        QCOMPARE(messages.Count(), 2);
    }

    // From the encounter dialog with the digital-signature box ticked; the constant shows
    // nowhere.
    void fromTheDialogAndNowhereElse()
    {
        const QString constant = QStringLiteral("ZQ9#K7W2");
        SetConstant(constant);
        LogLines.clear();
        // Installed before the signing, so that whatever the signing and printing steps log is
        // captured too. The former handler is put back once the last print has run.
        const QtMessageHandler previous = qInstallMessageHandler(RecordLog);
        AddVisit(VisitA);
        TEMRForm *emr = OnPlan();
        QVERIFY(emr);
        m_pins = {QStringLiteral("7788")};
        TMessageRecorder messages;
        emr->PanelPlan->ButtonPlanSign->click();
        QCOMPARE(Archived().value("STATUS").toString(), QStringLiteral("S"));

        // As the plan panel opens it: one visit, no Ranges tab.
        const auto form = NewDialog();
        form->VisitNumber = VisitA;
        form->PatientCode = QStringLiteral("000123");
        form->FormSetup();
        QTabWidget *tabs = form->PageControl1;
        tabs->setTabVisible(tabs->indexOf(form->TabSheetRanges), false);
        form->FormShow();
        // Unticking a section is a choice that the dialog could save. The later look at OPTIONS
        // checks that this print left the firm's stored choices alone.
        form->CheckBoxVitals->setChecked(false);
        form->CheckBoxDS->setChecked(true);
        ReportForm = nullptr;
        form->BitBtnPreview->click();
        QVERIFY(ReportForm);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        const QStringList lines = ReportLines(*ReportForm);
        QVERIFY(lines.contains(QStringLiteral("PATIENT VISIT RECORD")));
        QVERIFY(lines.contains(QStringLiteral("ROBERT J. JONES")));
        QCOMPARE(Marks(lines), QString());
        // The section choices stay as they were.
        m_fx.Form->Firm->Refresh();
        QCOMPARE(m_fx.Form->Firm->FieldByName("OPTIONS").AsString().trimmed(), QString());

        QStringList shown = Texts(messages) + lines;
        // allWidgets includes hidden widgets and those of the open report, so the texts are
        // collected before CloseReports removes that report.
        for (QWidget *widget : QApplication::allWidgets()) {
            shown << widget->windowTitle();
            if (auto *label = qobject_cast<QLabel *>(widget))
                shown << label->text();
            else if (auto *edit = qobject_cast<QLineEdit *>(widget))
                shown << edit->text();
            else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
                shown << memo->toPlainText();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                shown << button->text();
        }
        CloseReports();
        // Printing on a printer that is not chosen starts no report and closes the dialog.
        form->setResult(0);
        TDialogRecorder dialogs;
        dialogs.Answer(int(QDialog::Rejected));
        form->BitBtnPrint->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(!ReportForm);
        qInstallMessageHandler(previous);

        shown += LogLines;
        for (const QVariant &field : Archived())
            shown << field.toString();
        // Covers messages, printed lines, widget texts, log lines and the archive fields. The
        // constant goes into the signature's hash, so its plain text must not turn up in any of
        // them.
        for (const QString &text : shown)
            QVERIFY2(!text.contains(constant), qPrintable(text));
    }
};

QTEST_MAIN(TstSignEncounter)
#include "tst_signencounter.moc"
