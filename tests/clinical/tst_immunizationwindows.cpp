/*
 * Drives the immunization history window and the printed immunization record through their real
 * widgets, against a practice that the window tests start and cleanup() stops. The history test
 * narrows a cursor to one patient's given rows, lends it to the form, and then checks the stored
 * rows as well as what the form does to the global EnterAsTab. The print tests click Preview, pick
 * up the report through the global ReportForm and compare the texts stored on its page. Two
 * table-driven tests check cell and age texts without a practice. Schedule rows have to be added
 * before LoadImmunizationSchedule(), and that call comes before a form is created.
 */
#include "immunizationfixture.h"
#include "../reports/reportfixture.h"

#include "clinical/immprintform.h"
#include "clinical/immunizationhistoryform.h"
#include "clinical/immunizationrecord.h"
#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/secretstore.h"
#include "data/views/tablemodel.h"
#include "framework/confirmpasswordform.h"
#include "framework/dbgrid.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The history window and the printed record, driven as staff use them.
class TstImmunizationWindows : public QObject
{
    Q_OBJECT

private:
    // Qt Test runs the test functions on one object, so this practice is shared between them; a
    // test that needs it starts it itself, and cleanup() stops it again.
    TImmunizationPractice m_practice;

    // The caller's cursor, as the patient file narrows it for the window.
    std::unique_ptr<TTable> GivenRows(const QString &patient)
    {
        auto table = m_practice.View();
        table->SetIndexName("PATIENT2");
        // Status "1" is the second key field and the immunization code the third. The lower bound
        // leaves the code open and the upper one ends at "zzz", so for BABY the codes DTAP+IPV,
        // OTHER, TV1 and TV2 lie inside, while rows with status 3 or 4 lie outside.
        table->SetRange({patient, "1"}, {patient, "1", "zzz"});
        return table;
    }

    // Keeps the items in their stored order and passes over pictures. The tests depend on that
    // order when they take last() as the signature line or the signer's name.
    static QStringList Texts(const QList<TStoredItem> &items)
    {
        QStringList texts;
        for (const TStoredItem &item : items)
            if (item.code == picText)
                texts << item.text;
        return texts;
    }

    // Previews the record of the patient; the items of the preview's page table.
    QList<TStoredItem> PreviewRecord(const QString &patient, std::function<bool()> confirm = {},
                                     bool pending = true)
    {
        TImmPrintForm *form = nullptr;
        CreateLocalisedForm(form);
        const std::unique_ptr<TImmPrintForm> owner(form);
        form->PatientCode = patient;
        // An empty function leaves the question to the form's own PIN window; a test that passes
        // one decides the answer itself and no window opens.
        form->ConfirmSignature = std::move(confirm);
        form->CheckBoxPending->setChecked(pending);
        // Cleared first so that a preview that makes no report can be told from one that does.
        // With an old pointer left here, the check after the click would read a report from an
        // earlier call.
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        if (!ReportForm)
            return {};
        // The items are read while the report form still exists. Closing it may merely queue its
        // deletion, and no event loop runs here to carry that out, so the deferred deletes are
        // sent by hand before returning.
        const QList<TStoredItem> items = StoredItems(*ReportForm);
        ReportForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return items;
    }

    // MMR and TB differ in the last argument of AddVaccine(), and recordPrint() expects MMR rows
    // on the printed record and TB rows left off it.
    void AddCertificateSchedule()
    {
        m_practice.AddVaccine("MMR", "Measles, Mumps, Rubella", "S", "B", true);
        m_practice.AddVaccine("TB", "Tuberculin test", "S", "B", false);
        m_practice.AddDose("MMR", 1, "MMR #1", "Months", 12, 216);
        m_practice.AddDose("MMR", 2, "MMR #2", "Years", 4, 18, "S", "MMR1", 1, "M");
        m_practice.AddDose("TB", 1, "TB test", "Months", 12, 216);
        // Comes after the rows above, so that the loaded schedule contains them.
        LoadImmunizationSchedule();
    }

private slots:
    // Qt Test calls this after each test function, failed ones included. CurrentEmployee is
    // global, so without the reset the signer set in signature() would carry over into a later
    // print.
    void cleanup()
    {
        CurrentEmployee.clear();
        m_practice.Stop();
    }

    void cellTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first site") << "SITE" << "1" << "Antero-lateral aspect upper left thigh";
        // The leading blank is ignored: " 9" still reads as site 9. Of the sites tried, 13 has a
        // text, while 14 and the letter L give an empty one instead of the stored value.
        QTest::newRow("oral site") << "SITE" << " 9" << "Oral";
        QTest::newRow("last site") << "SITE" << "13" << "Lateral aspect of upper right arm";
        QTest::newRow("no such site") << "SITE" << "14" << "";
        QTest::newRow("site not a number") << "SITE" << "L" << "";
        QTest::newRow("intramuscular") << "ROUTE" << "INM" << "Intramuscularly";
        QTest::newRow("nasal") << "ROUTE" << "NAS" << "Intranasally";
        // Unlike a site, an unknown route is shown as stored. The next row shows that the field
        // decides: "13" is an arm text under SITE but stays "13" under LOT.
        QTest::newRow("other route as stored") << "ROUTE" << "IV" << "IV";
        QTest::newRow("other field") << "LOT" << "13" << "13";
    }
    void cellTexts()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(ImmunizationCellText(field, stored), shown);
    }

    void ageTexts_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        // One year runs to 10 February 2026 and three more months to 10 May; the ten days left
        // over are not shown. Days appear when there is neither a whole year nor a whole month, as
        // in the next row.
        QTest::newRow("years and months") << QDate(2025, 2, 10) << QDate(2026, 5, 20)
                                          << "1 Years, 3 Months";
        QTest::newRow("days") << QDate(2026, 5, 1) << QDate(2026, 5, 21) << "20 Days";
        QTest::newRow("whole years") << QDate(2020, 5, 20) << QDate(2026, 5, 20) << "6 Years";
        QTest::newRow("months only") << QDate(2025, 12, 20) << QDate(2026, 5, 20) << "5 Months";
        // An age of zero still gives a text, so the printed line is not left empty on the day of
        // birth.
        QTest::newRow("born today") << QDate(2026, 5, 20) << QDate(2026, 5, 20) << "0 Days";
    }
    void ageTexts()
    {
        QFETCH(QDate, birth);
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QCOMPARE(ImmunizationAgeText(birth, today), text);
    }

    void historyEntries()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        m_practice.AddTwoDoseSeries();
        m_practice.AddVaccine("DTAP+IPV", "DTaP and polio", "N");
        LoadImmunizationSchedule();
        m_practice.SetToday(QDate(2025, 6, 1));
        m_practice.AddPatient("BABY", QDate(2025, 1, 15), "F");
        m_practice.AddGiven("BABY", "TV1", QDate(2025, 3, 20));
        auto table = GivenRows("BABY");
        // Set to true so that the check after show() proves the window switched it off.
        EnterAsTab = true;

        TImmunizationHistoryForm *form = nullptr;
        CreateLocalisedForm(form);
        const std::unique_ptr<TImmunizationHistoryForm> owner(form);
        // The form gets a bare pointer and the test keeps the ownership. The table is declared
        // before the form's owner, so it is destroyed after the form.
        form->ImmunizationTable = table.get();
        form->PatientCode = "BABY";
        form->show();
        // The window marks the table with tag 99 while it is open; closing it sets the tag back to
        // 0, as checked at the end.
        QCOMPARE(table->Tag(), 99);
        QVERIFY(!EnterAsTab);
        // Two scheduled vaccines plus Other. The items are addressed by position below: 0 is
        // DTAP+IPV, 1 the two-dose series and 2 Other.
        QCOMPARE(form->ComboBoxType->count(), 3);
        QCOMPARE(form->ComboBoxType->itemText(2), QStringLiteral("Other"));
        QCOMPARE(form->MaskEditDate->text(), DateToShortText(QDate(2025, 6, 1)));
        QCOMPARE(form->DBGrid1->model()->rowCount(), 1);

        TMessageRecorder recorder;
        // Fills the three inputs and clicks Add. An item of -1 clears the choice in the combo box,
        // which is how the missing type is tested.
        const auto add = [&](int item, const QDate &date, const QString &desc = {}) {
            form->ComboBoxType->setCurrentIndex(item);
            form->EditDescription->setText(desc);
            form->MaskEditDate->setText(DateToShortText(date));
            QTest::mouseClick(form->BitBtnAdd, Qt::LeftButton);
        };
        add(-1, QDate(2025, 5, 1));
        QCOMPARE(recorder.Last().text,
                 QStringLiteral("You must first select an immunization type."));
        // Today is set to 1 June 2025, so 2 June is the earliest date that must be refused. The
        // row count stays at 1, which shows that nothing was stored.
        add(1, QDate(2025, 6, 2));
        QCOMPARE(recorder.Last().text,
                 QStringLiteral("Cannot enter a future date for immunization history."));
        QCOMPARE(recorder.Last().type, mtError);
        QCOMPARE(m_practice.Rows("BABY").size(), 1);

        // Today is accepted; the dose is numbered and the grid stands on it.
        add(1, QDate(2025, 6, 1));
        // Still the two messages from the refused entries. The patient already has TV1, so this
        // entry becomes TV2 and its description is numbered to match.
        QCOMPARE(recorder.Count(), 2);
        QCOMPARE(table->FieldByName("IMM_CODE").AsString(), QStringLiteral("TV2"));
        QCOMPARE(table->FieldByName("DESC").AsString(), QStringLiteral("Test vaccine #2"));
        QCOMPARE(table->FieldByName("POSTED").AsBoolean(), true);
        QCOMPARE(table->FieldByName("DUE_DATE").AsDate(), QDate(2025, 6, 1));
        // A grid row and a table position count differently, so the model translates the row into
        // a record number before the two are compared.
        const int row = form->DBGrid1->currentIndex().row();
        QCOMPARE(static_cast<TTableModel *>(form->DBGrid1->model())->RecnoOfRow(row),
                 table->RecNo());
        // Qt gives focus to widgets of the active window alone, and a test platform may never
        // activate this one; the second half keeps the check from failing there.
        QVERIFY(form->MaskEditDate->hasFocus() || !form->isActiveWindow());

        QVERIFY(!form->EditDescription->isVisibleTo(form));
        form->ComboBoxType->setCurrentIndex(2);
        QVERIFY(form->EditDescription->isVisibleTo(form));
        // The blanks around the typed description are gone in the stored row.
        add(2, QDate(2025, 5, 30), QStringLiteral("  Flu shot at work "));
        QCOMPARE(table->FieldByName("IMM_CODE").AsString(), QStringLiteral("OTHER"));
        QCOMPARE(table->FieldByName("DESC").AsString(), QStringLiteral("Flu shot at work"));
        QCOMPARE(table->FieldByName("STATUS").AsString(), QStringLiteral("1"));
        QVERIFY(table->FieldByName("POSTED").AsBoolean());

        // A combined vaccine keeps its description for the split that follows.
        add(0, QDate(2025, 5, 29));
        QCOMPARE(table->FieldByName("IMM_CODE").AsString(), QStringLiteral("DTAP+IPV"));
        QCOMPARE(table->FieldByName("DESC").AsString(), QStringLiteral("DTaP and polio"));
        QCOMPARE(m_practice.Rows("BABY").size(), 4);

        // Deleting asks first and renumbers nothing.
        table->SetRange({"BABY", "1", "TV1"}, {"BABY", "1", "TV1"});
        recorder.Answer(mrNo);
        QTest::mouseClick(form->BitBtnDelete, Qt::LeftButton);
        QCOMPARE(recorder.Last().text, QStringLiteral("Delete record?"));
        QCOMPARE(m_practice.Rows("BABY").size(), 4);
        recorder.Answer(mrYes);
        QTest::mouseClick(form->BitBtnDelete, Qt::LeftButton);
        QStringList codes;
        for (const TImmRow &row : m_practice.Rows("BABY"))
            codes << row.Code;
        QCOMPARE(codes, QStringList({"DTAP+IPV", "OTHER", "TV2"}));

        form->close();
        QCOMPARE(table->Tag(), 0);
        // On closing, the setting is taken from the firm's TRAP_CR field, not from the value the
        // test set before opening the window.
        QCOMPARE(EnterAsTab,
                 m_practice.Form().Firm->FieldByName("TRAP_CR").AsBoolean());
    }

    void recordPrint()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        AddCertificateSchedule();
        m_practice.SetToday(QDate(2026, 5, 20));
        m_practice.AddPatient("KID", QDate(2025, 2, 10), "M",
                              {{"FULLNAME", "Jane Doe"}, {"ADDRESS1", "1 Elm St"}});
        // One stored description is printed as two texts: "MMR #1 - Refused" must come out as "MMR
        // #1" and "Refused".
        m_practice.AddGiven("KID", "MMR1", QDate(2026, 2, 12),
                            {{"DESC", "MMR #1 - Refused"}, {"REFUSED", true}});
        m_practice.AddGiven("KID", "TB1", QDate(2026, 2, 12), {{"DESC", "TB test"}});
        // A dose not yet given, due on the fourth birthday. It is printed because PreviewRecord()
        // leaves the pending box checked by default; the TB row after it stays off the record.
        m_practice.AddImmunization({{"PATIENT", "KID"}, {"STATUS", "4"}, {"IMM_CODE", "MMR2"},
                                    {"DESC", "MMR #2"}, {"DUE_DATE", QDate(2029, 2, 10)}});
        m_practice.AddImmunization({{"PATIENT", "KID"}, {"STATUS", "3"}, {"IMM_CODE", "TB1"},
                                    {"DESC", "TB again"}, {"DUE_DATE", QDate(2026, 5, 20)}});

        const QList<TStoredItem> items = PreviewRecord("KID");
        const QStringList texts = Texts(items);
        QVERIFY(texts.contains(QStringLiteral("Patient Immunization Record")));
        QVERIFY(texts.contains(QStringLiteral("May 20, 2026")));
        QVERIFY(texts.contains(QStringLiteral("Jane Doe")));
        QVERIFY(texts.contains(QStringLiteral("1 Years, 3 Months")));
        // The page table keeps texts without their trailing blanks.
        QVERIFY(texts.contains(QStringLiteral("MMR #1")));
        QVERIFY(texts.contains(QStringLiteral("Refused")));
        QVERIFY(texts.contains(QStringLiteral("MMR #2")));
        QVERIFY(texts.contains(DateToShortText(QDate(2029, 2, 10))));
        QVERIFY(!texts.contains(QStringLiteral("TB test")));
        QVERIFY(!texts.contains(QStringLiteral("TB again")));
        const QString blank =
            QStringLiteral("Signature: ________________________________________  Date: ____________");
        QCOMPARE(texts.last(), blank);
        // The signature line has to be the last item on the page and stand on row 600. If
        // something other than a text came last, -1 would make the comparison fail.
        QCOMPARE(items.last().code == picText ? items.last().row : -1, 600);

        // A patient of 20 days; unknown patients print nothing.
        m_practice.AddPatient("NEWBORN", QDate(2026, 4, 30), "F");
        // Nothing on the certificate: the heading still comes before the signature.
        const QStringList newborn = Texts(PreviewRecord("NEWBORN"));
        QVERIFY(newborn.contains(QStringLiteral("20 Days")));
        QVERIFY(newborn.contains(QStringLiteral("Patient Immunization Record")));
        QVERIFY(PreviewRecord("NOBODY").isEmpty());
        QVERIFY(PreviewRecord("").isEmpty());
    }

    void signature()
    {
        QUIL_START_IMMUNIZATIONS(m_practice);
        AddCertificateSchedule();
        m_practice.SetToday(QDate(2026, 5, 20));
        m_practice.AddPatient("KID", QDate(2025, 2, 10), "M");
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::black);
        // The picture is encoded in memory, since the SIGN field takes PNG bytes. The buffer must
        // be open for writing before save() can fill the array.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        TImmunizationPractice::Add(*m_practice.Form().Employee,
                                   {{"EMPLOYEE", "DOC"}, {"FIRSTNAME", "Ann"}, {"MIDDLE", "B"},
                                    {"LASTNAME", "Lee"}, {"SIGN", png}});
        TImmunizationPractice::Add(*m_practice.Form().Employee,
                                   {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"}});
        // The PIN is kept in the secret store under the employee's code, apart from the Employee
        // row that holds the picture.
        PracticeSecretStore().Set("DOC", TSecretKind::SignaturePin, "ab12");
        const QString blank =
            QStringLiteral("Signature: ________________________________________  Date: ____________");

        // Without a signature picture nobody is asked.
        CurrentEmployee = "CLERK";
        // The callback counts its calls and would answer yes, so a needless question would show up
        // in the count and could also change the printed line.
        int asked = 0;
        QCOMPARE(Texts(PreviewRecord("KID", [&] { return ++asked > 0; })).last(), blank);
        QCOMPARE(asked, 0);

        CurrentEmployee = "DOC";
        const QList<TStoredItem> signedItems = PreviewRecord("KID", [] { return true; });
        const QStringList texts = Texts(signedItems);
        QVERIFY(!texts.contains(blank));
        // With a signature, the single blank line gives way to separate texts and a picture. The
        // name is put together from three fields, with a full stop after the middle initial: Ann,
        // B and Lee give "Ann B. Lee".
        QVERIFY(texts.contains(QStringLiteral("Signature:")));
        QVERIFY(texts.contains(QStringLiteral("Date: ____________")));
        QVERIFY(texts.contains(QStringLiteral("May 20, 2026")));
        QCOMPARE(texts.last(), QStringLiteral("Ann B. Lee"));
        bool picturePrinted = false;
        for (const TStoredItem &item : signedItems)
            if (item.code == picPicture)
                picturePrinted = true;
        QVERIFY(picturePrinted);

        // Three wrong PINs in the PIN window leave the blank line.
        TMessageRecorder recorder;
        // Queued before the preview because the PIN window is modal and the click does not return
        // while it is open; the window's own event loop runs this. It stops typing once the window
        // has closed itself, and reject() keeps the test from hanging if it has not.
        QTimer::singleShot(0, this, [] {
            auto *pin = qobject_cast<TConfirmPasswordForm *>(QApplication::activeModalWidget());
            if (!pin)
                return;
            for (const char *wrong : {"zz1", "zz2", "zz3"}) {
                if (!pin->isVisible())
                    break;
                pin->MaskEditPassword->clear();
                QTest::keyClicks(pin->MaskEditPassword, QLatin1String(wrong));
                QTest::mouseClick(pin->BitBtnOK, Qt::LeftButton);
            }
            if (pin->isVisible())
                pin->reject();
        });
        QCOMPARE(Texts(PreviewRecord("KID")).last(), blank);
        // One message for each of the three wrong PINs.
        QCOMPARE(recorder.Count(), 3);

        // A print that fails on the way says why and frees its report form.
        TImmPrintForm *form = nullptr;
        CreateLocalisedForm(form);
        const std::unique_ptr<TImmPrintForm> owner(form);
        form->PatientCode = QStringLiteral("KID");
        form->ConfirmSignature = []() -> bool {
            throw EDatabaseError(QStringLiteral("Employee table is gone"));
        };
        // PreviewRecord() returns an empty list when no report form is left, which would hide the
        // reason, so the form is built here and ReportForm is checked directly. The fourth message
        // carries the text of the exception.
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        QVERIFY(!ReportForm);
        QCOMPARE(recorder.Count(), 4);
        QCOMPARE(recorder.Last().text, QStringLiteral("Employee table is gone"));
    }
};

// Supplies main() with the QApplication that widgets need. The class has Q_OBJECT inside a source
// file, so its generated moc code is included right after.
QTEST_MAIN(TstImmunizationWindows)
#include "tst_immunizationwindows.moc"
