/*
 * Tests vision prescriptions from single rules up to whole windows, and how signing, printing and
 * billing change the stored row. A case usually adds a row with AddRx, opens it through Open, acts
 * on the window, and compares either the window's edit buffer, read by Value, or the stored row,
 * read by Row. The clock, the PIN answer and the current employee are shared by the cases and set
 * back in init; windows are collected in m_windows and closed in cleanup. The program can also run
 * as a child process that holds a row, which the cases about records in use rely on.
 */
#include "billrows.h"
#include "desktopfixture.h"
#include "emrfixture.h"

#include "../billing/billingfixture.h"
#include "../reports/reportfixture.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "data/accessrights.h"
#include "data/tableservices.h"
#include "emr/formcontactlens.h"
#include "emr/formspectacles.h"
#include "emr/signrx.h"
#include "emr/visionrxrecord.h"
#include "emr/visionrxwindows.h"
#include "framework/confirmpasswordform.h"
#include "framework/converterror.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "patients/alertform.h"
#include "reports/customprintform.h"
#include "reports/printcontroller.h"
#include "reports/reportform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QProcess>
#include <QSettings>
#include <QToolButton>

#include <iostream>
#include <optional>

// Vision prescriptions: the record's rules, the spectacle and contact-lens windows driven as
// staff use them, signing, printing and Bill Now.

namespace {

// Settings key of the constant used in signing. It lies in the user's own settings, so the run
// replaces the value and cleanupTestCase puts the old one back.
const QString SignKey = QStringLiteral("Security/EncounterSignConstant");
// The clock each case starts with. It is the source of the 03/14/2026 dates expected on new rows
// and of the 09:30AM in the signed text.
const QDateTime SignedAt(QDate(2026, 3, 14), QTime(9, 30));

// The spectacle row signing is checked on.
const QVariantMap SignedValues{{"PATIENT", "P1"},   {"TYPE", "L"},     {"DATE", QDate(2026, 3, 1)},
                               {"RX01", "+1.25"},   {"RX02", "-0.50"}, {"RX03", "90"},
                               {"RX06", "+2.00"},   {"RX04", "+6.00"}, {"RX31", "32"},
                               {"RX32", "30"},      {"RX33", "18"},    {"RX07", "+1.00"},
                               {"RX08", "Sph"},     {"RX12", "+2.00"}, {"RX10", "+6.00"},
                               {"RX34", "32"},      {"RX35", "30"},    {"RX36", "18"},
                               {"EXPIRATION", QDate(2027, 3, 1)}};

// Turns the column table used for signing into field names, right eye first: the suffix 01 becomes
// RX01. signedRowsOpenLocked takes its list of locked fields from here, so a column added to the
// signature is checked for locking too.
QStringList LensFields(TRxKind kind)
{
    const TRxSignColumns columns = RxSignColumns(kind);
    QStringList fields;
    for (const QStringList *eye : {&columns.Od, &columns.Os})
        for (const QString &suffix : *eye)
            fields << QStringLiteral("RX") + suffix;
    return fields;
}

} // namespace

class TstVisionRx : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // The answer of the PIN prompt installed in initTestCase. The prompt reads it at each call, so
    // a case can change it between two signings.
    bool m_pin = true;
    // The setting as it was before the run. It is invalid when the key did not exist, and the key
    // is then removed again at the end.
    QVariant m_savedConstant;
    // Windows opened by the cases, for cleanup to close. They are guarded because OK, Cancel or
    // Bill Now may already have closed and deleted one by then.
    QList<QPointer<QWidget>> m_windows;

    // Returns the record number, which Open needs to load the row and Row to read it back.
    qint64 AddRx(const QVariantMap &values) { return m_fx.Add(*m_fx.Form->Rx, values); }

    // The stored rows of Rx, each field as text, by record number.
    QMap<qint64, QVariantMap> Rows()
    {
        // A table of its own leaves the window's edit undisturbed and sees stored rows only, so
        // text typed but not yet saved does not show up here.
        TTable rx;
        CloneTableSettings(rx, *m_fx.Form->Rx);
        rx.Open();
        // Sorted by record number, so rows come out in the order they were added. Cases that take
        // the first, second or last row depend on that.
        QMap<qint64, QVariantMap> rows;
        for (rx.First(); !rx.Eof(); rx.Next()) {
            QVariantMap row;
            for (int i = 0; i < rx.FieldCount(); ++i) {
                const TField field = rx.Fields(i);
                // Null is kept apart from empty text, because an INVOICE of 0 counts as billed and
                // only a null one as not billed.
                row.insert(field.Def().Name, field.IsNull() ? QVariant() : QVariant(field.AsString()));
            }
            rows.insert(rx.RecNo(), row);
        }
        return rows;
    }
    QVariantMap Row(qint64 recno) { return Rows().value(recno); }

    // Follows the order the windows are set up in: create, then the patient and the record, then
    // FormSetup, which may refuse. Record 0 starts a new prescription. A null result means that
    // setup refused, for example because the row is held elsewhere.
    template <class T>
    T *Open(qint64 recno = 0, bool copy = false)
    {
        T *window = new T();
        window->FormCreate();
        window->PatientCode = QStringLiteral("P1");
        window->RxRecNo = recno;
        // Decided at compile time, so the assignment is left out for the contact-lens window,
        // where the copy argument has no effect.
        if constexpr (std::is_same_v<T, TFormSpectacles>)
            window->CopyRx = copy;
        // Listed before FormSetup runs, so that a window whose setup refuses is cleaned up as
        // well.
        m_windows << window;
        if (!window->FormSetup())
            return nullptr;
        // Keyboard focus goes to a control only in the active window, and TypeInto needs focus to
        // move for a field to be left.
        QApplication::setActiveWindow(window);
        return window;
    }

    // Reads the field from the window's own table, that is with changes not yet saved. Row gives
    // the stored side, and several cases compare the two.
    static QString Value(TVisionRxForm &w, const char *field)
    {
        return w.TableRx->FieldByName(QLatin1String(field)).AsString();
    }

    // Types into the control of the field and leaves it as the user does.
    static void TypeInto(TVisionRxForm &w, const QString &field, const QString &text)
    {
        // The old text is selected first, so typing replaces it. In a combo box that selection
        // belongs to the inner line edit, not to the box.
        QWidget *control = w.Control(field);
        control->setFocus();
        if (auto *box = qobject_cast<QComboBox *>(control))
            box->lineEdit()->selectAll();
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->selectAll();
        QTest::keyClicks(control, text);
        // Moving to the notes leaves the field. That is the moment the text reaches the table and
        // rules such as copying the right eye to the left take effect.
        w.DBMemoNotes->setFocus();
    }

    // Files a charge code together with its price under fee code 0, the schedule the test patient
    // is on.
    void AddCode(const QString &code, const char *fee)
    {
        m_fx.Add(*m_fx.Form->Code, {{"CODE", code}, {"CODE_TYPE", "CH"}, {"DESC", code + " desc"}});
        m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", code}, {"FEE_CODE", "0"}, {"AMOUNT", Money(fee)}});
    }

    // The bill lines as "CODE units amount", in record order.
    QStringList Lines(qint64 bill)
    {
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("INVOICE"));
        lines.Open();
        // The bill number alone is the lower bound and the same number with a far date the upper
        // one, so the range covers this bill's lines of whatever day.
        lines.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        QStringList texts;
        // Units pass through a double, so a stored 1.00000 reads as 1 and a line becomes, for
        // example, "SC 1 12.00".
        for (lines.First(); !lines.Eof(); lines.Next())
            texts << QStringLiteral("%1 %2 %3")
                         .arg(lines.FieldByName(QStringLiteral("CODE")).AsString().trimmed())
                         .arg(lines.FieldByName(QStringLiteral("UNITS")).AsDecimal().ToDouble())
                         .arg(lines.FieldByName(QStringLiteral("AMOUNT")).AsString());
        return texts;
    }

    // Accepts null, so a case can pass on whatever Bill Now gave it. The pointer is dead
    // afterwards.
    static void CloseBill(TBillingForm *bill)
    {
        if (!bill)
            return;
        // Switched off first, because the window is deleted below and must not be released by its
        // own close as well.
        bill->ReleaseOnClose = false;
        if (bill->BillOpen())
            bill->AbandonBill();
        bill->close();
        delete bill;
    }

    // Counts hidden windows too, as allWidgets lists each widget that exists. Cases about a
    // refused bill compare the count before and after, so windows already there do no harm.
    static int BillingWindows()
    {
        int count = 0;
        for (QWidget *widget : QApplication::allWidgets())
            count += qobject_cast<TBillingForm *>(widget) ? 1 : 0;
        return count;
    }

    void SetProvider(const QString &employee, const QString &provider)
    {
        // The default provider is kept inside the ADMIN text, so the field is rebuilt from an
        // empty one and replaced as a whole. An empty provider brings back what initTestCase
        // stored.
        QString admin = PaddedAdmin(QString());
        SetAdminDefaultProvider(admin, provider);
        TBillingFixture().SetFields(*m_fx.Form->Employee, QStringLiteral("EMPLOYEE"), {employee},
                                    {{"ADMIN", admin}});
    }

    std::optional<TDialogRecorder> m_alertFormShown;

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
        // Read before it is overwritten. The digests in signingWritesTheDigestedText are fixed
        // texts, so the constant has to be the same on each machine.
        m_savedConstant = settings.value(SignKey);
        settings.setValue(SignKey, QStringLiteral("ABCD1234"));
        m_fx.Now = SignedAt;
        RegisterBillingForms();
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([](TAlertForm &) {});
        // Answers for the PIN window, so that signing does not wait for a user. It captures this
        // object and is taken out again in cleanupTestCase.
        SetSignaturePinPrompt([this](TConfirmPasswordForm &) { return m_pin; });
        CurrentEmployee = QStringLiteral("DRJ");
        // Title, first name, middle initial and last name together form the signer's line in the
        // signed text, so a change here changes the expected digests as well.
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DRJ"}, {"TITLE", "DR"}, {"FIRSTNAME", "JANE"},
                                        {"MIDDLE", "Q"}, {"LASTNAME", "DOE"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "OPT"}, {"LASTNAME", "Optician"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Second"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
        // DR1 is the provider a bill falls back on when the employee who saves it has no default
        // provider. The patient is also their own client.
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P1"}, {"LASTNAME", "POE"}, {"FIRSTNAME", "PAT"},
                                       {"FULLNAME", "POE, PAT"}, {"CLIENTTYPE", "S"},
                                       {"CLIENT", "P1"}, {"PROVIDER", "DR1"}, {"FEE_CODE", "0"}});
        // Each code has a different price, so a line that took another code's price shows at once.
        for (const auto &[code, fee] : {std::pair{"SC", "12"}, {"LT1", "80"}, {"FR1", "120"},
                                        {"SOL", "9"}, {"CL1", "40"}, {"CL2", "41"}})
            AddCode(QLatin1String(code), fee);
        // One company and two persons. The manufacturer list may show only the company, and the
        // two persons cover a name with and without a middle initial.
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "ACME"}, {"TYPE", "B"},
                                       {"COMPANY", "Acme Optics"}, {"INDIVIDUAL", false}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "JQS"}, {"FIRSTNAME", "John"}, {"MIDDLE", "Q"},
                                       {"LASTNAME", "Smith"}, {"INDIVIDUAL", true}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "JS"}, {"FIRSTNAME", "John"},
                                       {"LASTNAME", "Smith"}, {"INDIVIDUAL", true}});
    }
    void cleanupTestCase()
    {
        QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
        // Without an earlier value the key is removed. Writing an empty one would leave the user
        // with a setting that was not there before.
        if (m_savedConstant.isValid())
            settings.setValue(SignKey, m_savedConstant);
        else
            settings.remove(SignKey);
        SetSignaturePinPrompt({});
        // Takes back the window registration that two of the cases make, so it does not outlast
        // the run.
        SetVisionRxWindows({});
        m_alertFormShown.reset();
        m_fx.Stop();
    }
    // Sets back what cases change on the way. Patients, employees and codes are not cleared, so a
    // case that alters one of those has to restore it or allow for what earlier cases left.
    void init()
    {
        m_fx.Now = SignedAt;
        m_pin = true;
        CurrentEmployee = QStringLiteral("DRJ");
        for (TTable *table : {m_fx.Form->Rx, m_fx.Form->Tran, m_fx.Form->Invoice})
            m_fx.Clear(*table);
    }
    void cleanup()
    {
        // In place before anything closes, so that messages raised on the way out are recorded and
        // do not wait for an answer.
        TMessageRecorder quiet;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *bill = qobject_cast<TBillingForm *>(widget))
                CloseBill(bill);
        for (const QPointer<QWidget> &window : std::as_const(m_windows))
            if (window) {
                // Cancel drops the edit in progress, so the row is neither saved nor left held for
                // the next case. Other windows, such as the print window, are just closed.
                if (auto *rx = qobject_cast<TVisionRxForm *>(window.data()))
                    rx->BitBtnCancelClick();
                else
                    window->close();
            }
        m_windows.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void valueLists_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("item");
        // A row that names no item checks position 0 against the first value again, so short lists
        // need no extra data.
        const auto row = [](const char *name, TRxList list, int count, const char *first,
                            const char *last, int at = 0, const char *item = nullptr) {
            QTest::newRow(name) << int(list) << count << first << last << at
                                << QString::fromLatin1(item ? item : first);
        };
        // Quarter steps from +8.00 to -8.00 are 16 / 0.25 = 64 steps and so 65 values. The middle
        // one, at position 32, is written PL and not 0.00, and -0.25 follows at 33. The cylinder
        // list has the same length with Sph in the middle.
        row("sphere", TRxList::Sphere, 65, "+8.00", "-8.00", 32, "PL");
        row("sphere after plano", TRxList::Sphere, 65, "+8.00", "-8.00", 33, "-0.25");
        row("cylinder", TRxList::Cylinder, 65, "+8.00", "-8.00", 32, "Sph");
        // Steps of five from 175 down to 5, with 180 put last: 175 - 34 * 5 = 5 stands at position
        // 34 and 180 at 35, which makes 36 values.
        row("axis", TRxList::Axis, 36, "175", "180", 34, "5");
        // Quarter steps again: (3.50 - 0.75) / 0.25 + 1 = 12.
        row("spectacle add", TRxList::SpectacleAdd, 12, "+3.50", "+0.75");
        row("spectacle base curve", TRxList::SpectacleBCurve, 17, "+8.00", "+4.00");
        row("prism", TRxList::PrismAmount, 11, "10", "0");
        row("seg height", TRxList::SegHt, 21, "30", "10");
        row("temple", TRxList::Temple, 10, "165", "120");
        row("frame ED", TRxList::FrameEd, 36, "85", "50");
        row("contact base curve", TRxList::ContactBCurve, 6, "9.5", "7.0");
        // Half steps: (15.0 - 8.0) / 0.5 + 1 = 15, and the value after the first is 14.5.
        row("diameter", TRxList::Diam, 15, "15.0", "8.0", 1, "14.5");
    }
    void valueLists()
    {
        QFETCH(int, list);
        QFETCH(int, at);
        const QStringList items = RxValueList(TRxList(list));
        QTEST(int(items.size()), "count");
        QTEST(items.first(), "first");
        QTEST(items.last(), "last");
        QTEST(items.value(at), "item");
    }

    void nearPdAndBases()
    {
        // The near PD is the distance PD less 2, and halves are kept. Text that is no number
        // throws, and the window turns that into a message and leaves the near PD alone, as the
        // case "PD not a number" shows.
        QCOMPARE(RxNearPd(QStringLiteral("30")), QStringLiteral("28"));
        QCOMPARE(RxNearPd(QStringLiteral("30.5")), QStringLiteral("28.5"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, RxNearPd(QStringLiteral("wide")));
        // The argument is the position picked for one eye, and the result is the opposite base for
        // the other: position 0 is BU, so the other eye gets BD. With nothing picked, -1, the
        // result is empty.
        QCOMPARE(RxOtherVerticalBase(0), QStringLiteral("BD"));
        QCOMPARE(RxOtherVerticalBase(1), QStringLiteral("BU"));
        QCOMPARE(RxOtherVerticalBase(-1), QString());
        // 2026 has no 29 February, so the expiry falls on the last day of that month and not on 1
        // March.
        QCOMPARE(RxExpiry(QDate(2024, 2, 29), 2), QDate(2026, 2, 28));
        QCOMPARE(RxExpiry(QDate(2026, 3, 14), 1), QDate(2027, 3, 14));
    }

    void newRowsTakeTheirDefaults()
    {
        {
            TFormSpectacles *w = Open<TFormSpectacles>();
            QVERIFY(w);
            // +1.37 is not one of the quarter steps the list offers, so this also shows that a
            // typed value is kept as it was typed.
            TypeInto(*w, QStringLiteral("RX07"), QStringLiteral("+1.37"));
            w->BitBtnOKClick();
        }
        {
            TFormContactLens *w = Open<TFormContactLens>();
            QVERIFY(w);
            w->BitBtnOKClick();
        }
        const QList<QVariantMap> rows = Rows().values();
        QCOMPARE(rows.size(), 2);
        const QVariantMap &lens = rows.at(0);
        QCOMPARE(lens.value("TYPE").toString(), QStringLiteral("L"));
        QCOMPARE(lens.value("PATIENT").toString(), QStringLiteral("P1"));
        QCOMPARE(lens.value("DATE").toString(), QStringLiteral("03/14/2026"));
        QCOMPARE(lens.value("RX57").toString(), QStringLiteral("03/14/2026"));
        QCOMPARE(lens.value("RX01").toString(), QStringLiteral("PL"));
        QCOMPARE(lens.value("RX07").toString(), QStringLiteral("+1.37"));
        QCOMPARE(lens.value("EMPLOYEE").toString(), QStringLiteral("DRJ"));
        // A new spectacle row starts with all of these flags at N rather than empty. A
        // contact-lens row has N in RX15 and RX22, but leaves RX72 and the date RX57 empty.
        for (const char *flag : {"RX15", "RX16", "RX17", "RX18", "RX19", "RX20", "RX21", "RX22",
                                 "RX72", "RX75", "RX76", "RX77"})
            QVERIFY2(lens.value(flag).toString() == u"N", flag);
        QVERIFY(lens.value("INVOICE").isNull());
        const QVariantMap &contact = rows.at(1);
        QCOMPARE(contact.value("TYPE").toString(), QStringLiteral("C"));
        QCOMPARE(contact.value("RX01").toString(), QStringLiteral("PL"));
        QCOMPARE(contact.value("RX15").toString(), QStringLiteral("N"));
        QCOMPARE(contact.value("RX22").toString(), QStringLiteral("N"));
        QCOMPARE(contact.value("RX57").toString(), QString());
        QCOMPARE(contact.value("RX72").toString(), QString());
    }

    void copyTakesTheLensValuesOnly()
    {
        QVariantMap source{{"PATIENT", "P1"},     {"TYPE", "L"},       {"DATE", QDate(2025, 1, 2)},
                           {"EXPIRATION", QDate(2026, 1, 2)}, {"RX38", "SC"}, {"RX46", "FR1"},
                           {"RX48", "Model9"},    {"RX37", "ACME"},    {"RX58", "01/05/2025"},
                           {"NOTES", "old notes"}, {"SIGNED", "text"}, {"INVOICE", 7},
                           {"RX15", "Y"}};
        const auto &names = TRxRec::FieldNames();
        // Each lens field holds its own position, v0, v1 and so on, so a value copied into the
        // wrong field is noticed and not only a missing one.
        for (int i = 0; i < TRxRec::Count; ++i)
            source.insert(names[size_t(i)], QStringLiteral("v%1").arg(i));
        const qint64 from = AddRx(source);
        TFormSpectacles *w = Open<TFormSpectacles>(from, true);
        QVERIFY(w);
        w->BitBtnOKClick();
        const QMap<qint64, QVariantMap> rows = Rows();
        QCOMPARE(rows.size(), 2);
        // The copy was added after its source and has the higher record number, which makes it the
        // last row.
        const QVariantMap copy = rows.last();
        for (int i = 0; i < TRxRec::Count; ++i)
            QCOMPARE(copy.value(names[size_t(i)]).toString(), QStringLiteral("v%1").arg(i));
        QCOMPARE(copy.value("DATE").toString(), QStringLiteral("03/14/2026"));
        QCOMPARE(copy.value("RX57").toString(), QStringLiteral("03/14/2026"));
        // The source has Y here. The copy starts with N like a new prescription, because the flag
        // is not one of the lens values.
        QCOMPARE(copy.value("RX15").toString(), QStringLiteral("N"));
        for (const char *empty : {"EXPIRATION", "RX38", "RX46", "RX48", "RX37", "RX58", "NOTES",
                                  "SIGNED", "INVOICE"})
            QVERIFY2(copy.value(empty).toString().isEmpty(), empty);
        QCOMPARE(rows.first().value("RX38").toString(), QStringLiteral("SC"));
    }

    void heldRowIsRefused()
    {
        const qint64 recno = AddRx(SignedValues);
        // A second process holds the row, so the lock is really someone else's. The two values
        // tell it which table and record to take; the child branch in main is the part of the
        // program that holds it.
        auto child = m_fx.Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("OPT on WS2"),
            {{"QUIL_CHILD_TABLE", m_fx.Form->Rx->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
        QVERIFY(child);
        TMessageRecorder messages;
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        // Stopped before the other checks, since a failed one would leave the case with the row
        // still held.
        QVERIFY(m_fx.Practice->Engine().StopChild(*child));
        QVERIFY(!w);
        QCOMPARE(Texts(messages), QStringList{"Record in use."});
        // The window object was created before setup refused. It may be gone or still waiting for
        // its deletion, but the user must not see it.
        QVERIFY(!m_windows.last() || !m_windows.last()->isVisible());
    }

    void patientFileReachesTheWindows()
    {
        RegisterVisionRxWindows();
        const qint64 recno = AddRx({{"PATIENT", "P1"}, {"TYPE", "C"}, {"RX80", "Boston"}});
        TVisionRxRequest request;
        request.Window = TVisionRxWindow::ContactLens;
        request.PatientCode = QStringLiteral("P1");
        request.RxRecordNumber = recno;
        OpenVisionRxWindow(nullptr, request);
        // The call hands back no window, so it is looked for among the visible top-level ones.
        // Asking for a visible one passes over windows closed earlier but not yet deleted.
        TFormContactLens *w = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<TFormContactLens *>(widget); found && found->isVisible())
                w = found;
        QVERIFY(w);
        m_windows << w;
        QCOMPARE(w->Box(QStringLiteral("RX80"))->currentText(), QStringLiteral("Boston"));
        QCOMPARE(w->TableRx->State(), TDataSetState::Edit);
    }

    // Opened from the patient file on a 1280x1024 screen, both windows take the main window's
    // working area as the program's other working windows do, and every caption shows whole.
    void windowsTakeTheWorkingArea_data()
    {
        QTest::addColumn<bool>("contact");
        QTest::newRow("spectacles") << false;
        QTest::newRow("contact lens") << true;
    }
    void windowsTakeTheWorkingArea()
    {
        QFETCH(bool, contact);
        // Has to exist before the window opens, so that the window becomes a subwindow of its
        // area. It goes away at the end of the case.
        TDesktopFixture desk;
        RegisterVisionRxWindows();
        TVisionRxRequest request;
        request.Window = contact ? TVisionRxWindow::ContactLens : TVisionRxWindow::Spectacles;
        request.PatientCode = QStringLiteral("P1");
        OpenVisionRxWindow(nullptr, request);
        QMdiSubWindow *frame = desk.Area->activeSubWindow();
        QVERIFY(frame);
        auto *w = qobject_cast<TVisionRxForm *>(frame->widget());
        QVERIFY(w);
        m_windows << w;
        QVERIFY(frame->isVisible());
        const QRect area = desk.Area->viewport()->rect();
        QVERIFY2(area.contains(frame->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(frame->x())
                                                                   .arg(frame->y())
                                                                   .arg(frame->width())
                                                                   .arg(frame->height())));
        // Together with the check above, the frame lies inside the area and falls short of it by
        // at most 6 pixels in width and 10 in height.
        QVERIFY(frame->width() >= area.width() - 6);
        QVERIFY(frame->height() >= area.height() - 10);
        const QStringList cut = CutCaptions(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'|')));
        // Closed here and not left to cleanup, because the desktop around it is destroyed when the
        // case returns.
        w->BitBtnCancelClick();
    }

    // [F5] in a billing-code or address edit, and the list button beside it, open the list;
    // the row OK leaves current goes into the field and, with the window's OK, the stored
    // row. Cancel leaves the field as it was. The manufacturer list shows businesses only.
    void codeAndAddressPickers_data()
    {
        QTest::addColumn<bool>("contactLens");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("pick");
        QTest::newRow("lens type by F5") << false << "RX40" << true << "LT1";
        QTest::newRow("frame code by its button") << false << "RX46" << false << "FR1";
        QTest::newRow("lab by F5") << false << "RX37" << true << "ACME";
        QTest::newRow("ship to by its button") << false << "RX70" << false << "JQS";
        // An empty pick stands for a list that is cancelled.
        QTest::newRow("cancelled list") << false << "RX40" << true << "";
        QTest::newRow("manufacturer by F5") << true << "RX47" << true << "ACME";
        QTest::newRow("manufacturer by its button") << true << "RX47" << false << "ACME";
    }
    void codeAndAddressPickers()
    {
        QFETCH(bool, contactLens);
        QFETCH(QString, field);
        QFETCH(bool, byKey);
        QFETCH(QString, pick);
        TVisionRxForm *w = contactLens ? static_cast<TVisionRxForm *>(Open<TFormContactLens>())
                                       : static_cast<TVisionRxForm *>(Open<TFormSpectacles>());
        QVERIFY(w);
        QStringList listed;
        // A failed QVERIFY in the timer's lambda returns from the lambda only. This flag tells the
        // code after the click that the list came up and was read to its end.
        bool answered = false;
        // The list runs modally: it is answered from the event loop it starts.
        QTimer::singleShot(0, [&] {
            QDialog *list = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(list);
            // A failed check closes the list too, so the test fails rather than waits.
            const auto close = qScopeGuard([list] {
                if (list->isVisible())
                    list->reject();
            });
            auto *grid = list->findChild<TDBGrid *>(QStringLiteral("DBGrid1"));
            QVERIFY(grid);
            // The code stands in a column of its own, wherever the list's view puts it.
            QAbstractItemModel *model = grid->model();
            QModelIndex picked;
            // Each cell's text is gathered, because the checks on what the list offered run after
            // it has closed. For the choice itself only the first matching cell counts.
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QString text = model->index(row, column).data().toString().trimmed();
                    listed << text;
                    if (!pick.isEmpty() && text == pick && !picked.isValid())
                        picked = model->index(row, column);
                }
            answered = true;
            if (pick.isEmpty()) {
                list->reject();
                return;
            }
            QVERIFY2(picked.isValid(), qPrintable(listed.join(u',')));
            grid->setCurrentIndex(picked);
            QTest::mouseClick(list->findChild<QPushButton *>(QStringLiteral("BitBtnOK")),
                              Qt::LeftButton);
        });
        auto *edit = qobject_cast<QLineEdit *>(w->Control(field));
        QVERIFY(edit);
        const QString before = edit->text();
        if (byKey) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_F5);
        } else {
            // The buttons are named after their fields, so RX46 belongs to SpeedButtonRX46.
            auto *button = w->findChild<QToolButton *>(QStringLiteral("SpeedButton") + field);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QVERIFY(answered);
        // The cancelled list is checked for LT1 as well, so a list that came up empty does not
        // pass.
        QVERIFY2(listed.contains(pick.isEmpty() ? QStringLiteral("LT1") : pick),
                 qPrintable(listed.join(u',')));
        QCOMPARE(edit->text().trimmed(), pick.isEmpty() ? before : pick);
        // For the manufacturer the label beside the field must follow the pick, and a person on
        // file must be missing from the list.
        if (field == u"RX47") {
            QVERIFY2(!listed.contains(QStringLiteral("JQS")), qPrintable(listed.join(u',')));
            QCOMPARE(static_cast<TFormContactLens *>(w)->LabelMfg->text(),
                     QStringLiteral("Acme Optics"));
        }
        // After Cancel there is nothing to save or compare; cleanup cancels the window.
        if (pick.isEmpty())
            return;
        QCOMPARE(Value(*w, qPrintable(field)).trimmed(), pick);
        w->BitBtnOKClick();
        const QList<QVariantMap> rows = Rows().values();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(field).toString().trimmed(), pick);
    }

    void rightEyeToLeftAndDates_data()
    {
        QTest::addColumn<bool>("contact");
        QTest::addColumn<QVariantMap>("preset");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<int>("messages");
        // RX31 and RX34 are the distance PDs of the right and left eye, RX32 and RX35 the near
        // ones. Typing 32 copies 32 to the left and puts 32 - 2 = 30 in both near fields,
        // replacing the 29 that was there.
        QTest::newRow("distance PD fills both near PDs")
            << false << QVariantMap{{"RX32", "29"}} << "type RX31 32"
            << QVariantMap{{"RX34", "32"}, {"RX32", "30"}, {"RX35", "30"}} << 0;
        QTest::newRow("half distance PD") << false << QVariantMap{} << "type RX31 30.5"
                                          << QVariantMap{{"RX34", "30.5"}, {"RX32", "28.5"}} << 0;
        // The text is copied to the left eye all the same. No near PD can be worked out from it,
        // so RX32 keeps its 29 and one message is shown.
        QTest::newRow("PD not a number") << false << QVariantMap{{"RX32", "29"}} << "type RX31 wide"
                                         << QVariantMap{{"RX34", "wide"}, {"RX32", "29"}} << 1;
        // A left PD already filled in stops the whole step: 31 stays, and the near PD is not
        // worked out either.
        QTest::newRow("left PD already there") << false << QVariantMap{{"RX34", "31"}}
                                               << "type RX31 32"
                                               << QVariantMap{{"RX34", "31"}, {"RX32", ""}} << 0;
        // Position 0 of RX67 is BU, so the left eye takes the opposite, BD.
        QTest::newRow("vertical base picked") << false << QVariantMap{} << "pick RX67 0"
                                              << QVariantMap{{"RX67", "BU"}, {"RX68", "BD"}} << 0;
        QTest::newRow("horizontal base picked") << false << QVariantMap{} << "pick RX63 0"
                                                << QVariantMap{{"RX64", "BO"}} << 0;
        QTest::newRow("eye size into A") << false << QVariantMap{} << "type RX53 52"
                                         << QVariantMap{{"RX50", "52"}} << 0;
        QTest::newRow("sphere never copied") << false << QVariantMap{} << "type RX01 +1.00"
                                             << QVariantMap{{"RX01", "+1.00"}, {"RX07", ""}} << 0;
        // Leaving the left cylinder untouched fills the right one with Sph and leaves the left as
        // it was. The row fixes this direction, which is the reverse of the other copies.
        QTest::newRow("left cylinder sets the right") << false << QVariantMap{{"RX02", ""}}
                                                      << "focus RX08"
                                                      << QVariantMap{{"RX02", "Sph"}, {"RX08", ""}}
                                                      << 0;
        QTest::newRow("contact material") << true << QVariantMap{} << "type RX80 Boston"
                                          << QVariantMap{{"RX81", "Boston"}} << 0;
        QTest::newRow("contact sphere not copied") << true << QVariantMap{} << "type RX01 -1.00"
                                                   << QVariantMap{{"RX07", ""}} << 0;
        QTest::newRow("two years from 29 February")
            << false << QVariantMap{{"DATE", QDate(2024, 2, 29)}} << "click ButtonTwoYears"
            << QVariantMap{{"EXPIRATION", "02/28/2026"}} << 0;
        QTest::newRow("one year") << true << QVariantMap{} << "click ButtonOneYear"
                                  << QVariantMap{{"EXPIRATION", "03/14/2027"}} << 0;
        // An empty date cannot be moved by the spin button. The spectacle window says so once,
        // while the contact-lens window, tested in the last row, stays silent.
        QTest::newRow("spectacle spin on empty date") << false << QVariantMap{} << "click SpinUpRX58"
                                                      << QVariantMap{{"RX58", ""}} << 1;
        QTest::newRow("spectacle spin on a date")
            << false << QVariantMap{{"RX58", "03/14/2026"}} << "click SpinUpRX58"
            << QVariantMap{{"RX58", "03/15/2026"}} << 0;
        QTest::newRow("contact spin on empty date") << true << QVariantMap{} << "click SpinUpRX58"
                                                    << QVariantMap{{"RX58", ""}} << 0;
    }
    void rightEyeToLeftAndDates()
    {
        QFETCH(bool, contact);
        QFETCH(QVariantMap, preset);
        QFETCH(QString, action);
        QFETCH(QVariantMap, expected);
        QVariantMap values{{"PATIENT", "P1"}, {"TYPE", contact ? "C" : "L"},
                           {"DATE", QDate(2026, 3, 14)}};
        // Inserted over the defaults, so a preset such as DATE 02/29/2024 replaces the date set
        // above.
        values.insert(preset);
        const qint64 recno = AddRx(values);
        TVisionRxForm *w = contact ? static_cast<TVisionRxForm *>(Open<TFormContactLens>(recno))
                                   : Open<TFormSpectacles>(recno);
        QVERIFY(w);
        TMessageRecorder messages;
        // The action is a small command split at its spaces: a verb, a control and, for some
        // verbs, a value, as in "type RX31 32". A value can therefore hold no space. A verb other
        // than type, pick or focus is taken as a click.
        const QStringList words = action.split(u' ');
        if (words[0] == u"type") {
            TypeInto(*w, words[1], words[2]);
        } else if (words[0] == u"pick") {
            QComboBox *box = w->Box(words[1]);
            box->setFocus();
            box->setCurrentIndex(words[2].toInt());
            // Leaves the box as a user would, so that a rule tied to leaving the field runs as
            // well.
            w->DBMemoNotes->setFocus();
        } else if (words[0] == u"focus") {
            w->Control(words[1])->setFocus();
            w->DBMemoNotes->setFocus();
        } else {
            auto *button = w->findChild<QAbstractButton *>(words[1]);
            QVERIFY(button);
            button->click();
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(Value(*w, qPrintable(it.key())), it.value().toString());
        QTEST(messages.Count(), "messages");
        // None of these rules saves the row, so the window is still editing afterwards.
        QVERIFY(w->TableRx->State() == TDataSetState::Edit);
    }

    void manufacturerNames()
    {
        QCOMPARE(TFormContactLens::ContactName(QStringLiteral("ACME")), QStringLiteral("Acme Optics"));
        QCOMPARE(TFormContactLens::ContactName(QStringLiteral("JQS")), QStringLiteral("John Q. Smith"));
        QCOMPARE(TFormContactLens::ContactName(QStringLiteral("JS")), QStringLiteral("John Smith"));
        QCOMPARE(TFormContactLens::ContactName(QStringLiteral("NONE")), QString());

        const qint64 recno = AddRx({{"PATIENT", "P1"}, {"TYPE", "C"}, {"RX47", "ACME"}});
        TFormContactLens *w = Open<TFormContactLens>(recno);
        QVERIFY(w);
        QCOMPARE(w->LabelMfg->text(), QStringLiteral("Acme Optics"));
        // No contact ZZ9 is on file. The code is accepted and stored nevertheless, and the label
        // keeps the last name that was found.
        TypeInto(*w, QStringLiteral("RX47"), QStringLiteral("ZZ9"));
        QCOMPARE(Value(*w, "RX47"), QStringLiteral("ZZ9"));
        QCOMPARE(w->LabelMfg->text(), QStringLiteral("Acme Optics"));
        w->BitBtnOKClick();
        QCOMPARE(Row(recno).value("RX47").toString(), QStringLiteral("ZZ9"));
    }

    void signingWritesTheDigestedText()
    {
        const qint64 recno = AddRx(SignedValues);
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        // Signing writes the text into the window's edit buffer. It is stored only by the OK that
        // follows, which is why Cancel can undo it at the end of this case.
        w->BitBtnSign->click();
        w->BitBtnOKClick();
        // Four empty prism cells between the add and the base curve.
        const QString blank(40, u' ');
        // A three-character eye label is followed by cells of ten characters. There are twelve
        // cells for each eye, with each prism heading spanning two, so a line is 3 + 12 * 10 = 123
        // characters long, as checked below.
        const QString head =
            QStringLiteral("   Sphere    Cylinder  Axis      Add       Horz Prsm           "
                           "Vert Prsm           B Curve   Dist PD   Near PD   Seg Ht    \r\n")
            + QStringLiteral("OD +1.25     -0.50     90        +2.00     ") + blank
            + QStringLiteral("+6.00     32        30        18        \r\n")
            + QStringLiteral("OS +1.00     Sph                 +2.00     ") + blank
            + QStringLiteral("+6.00     32        30        18        \r\n\r\n");
        QCOMPARE(head.indexOf(QStringLiteral("\r\n")), 123);
        QVariantMap row = Row(recno);
        // Head and tail apart, so that a difference shows where it is.
        QCOMPARE(row.value("SIGNED").toString().left(head.size()), head);
        QCOMPARE(row.value("SIGNED").toString().mid(head.size()),
                 QStringLiteral("DR JANE Q DOE\r\n03/14/2026 09:30AM\r\n\r\n"
                                "SIG:$24197D959EFA071395FDA9F9C86F81156BA28A99\r\n"));
        QCOMPARE(row.value("SIG_DATE").toString(), QStringLiteral("03/14/2026"));

        // Signed again a day later: "Resigned", a new digest, the first signing's date.
        m_fx.Now = QDateTime(QDate(2026, 3, 15), QTime(10, 5));
        w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        QVERIFY(w->windowTitle().endsWith(QStringLiteral(" - Signed")));
        w->BitBtnSign->click();
        w->BitBtnOKClick();
        row = Row(recno);
        QCOMPARE(row.value("SIGNED").toString(),
                 head + QStringLiteral("Resigned\r\nDR JANE Q DOE\r\n03/15/2026 10:05AM\r\n\r\n"
                                       "SIG:$3F9AE19156F1C5C36A387679B6E2F1F16BF15992\r\n"));
        QCOMPARE(row.value("SIG_DATE").toString(), QStringLiteral("03/14/2026"));

        // A PIN not confirmed changes nothing; Cancel after signing stores nothing.
        const QString signedText = row.value("SIGNED").toString();
        w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        // With the PIN refused, the text in the edit buffer has to stay exactly as it was.
        m_pin = false;
        w->BitBtnSign->click();
        QCOMPARE(Value(*w, "SIGNED"), signedText);
        m_pin = true;
        // A later time makes the new text differ from the old one. The inequality below then
        // proves that signing did take place before Cancel threw it away.
        m_fx.Now = QDateTime(QDate(2026, 3, 16), QTime(8, 0));
        w->BitBtnSign->click();
        QVERIFY(Value(*w, "SIGNED") != signedText);
        w->BitBtnCancelClick();
        QCOMPARE(Row(recno).value("SIGNED").toString(), signedText);
    }

    void signedRowsOpenLocked_data()
    {
        QTest::addColumn<bool>("contact");
        QTest::addColumn<QStringList>("editable");
        // Signing locks what the signed text covers, together with the two dates. Billing codes,
        // addresses, frame data and notes are still filled in afterwards and stay open.
        QTest::newRow("spectacles") << false
                                    << QStringList{"RX38", "RX46", "RX37", "RX69", "RX57", "RX58",
                                                   "RX48", "RX50", "NOTES"};
        QTest::newRow("contact lenses") << true
                                        << QStringList{"RX47", "RX84", "RX85", "RX86", "RX57",
                                                       "NOTES"};
    }
    void signedRowsOpenLocked()
    {
        QFETCH(bool, contact);
        QFETCH(QStringList, editable);
        const qint64 recno =
            AddRx({{"PATIENT", "P1"}, {"TYPE", contact ? "C" : "L"}, {"SIGNED", "signed"}});
        TVisionRxForm *w = contact ? static_cast<TVisionRxForm *>(Open<TFormContactLens>(recno))
                                   : Open<TFormSpectacles>(recno);
        QVERIFY(w);
        QVERIFY(w->windowTitle().endsWith(QStringLiteral(" - Signed")));
        const QStringList locked = LensFields(contact ? TRxKind::ContactLens : TRxKind::Spectacles)
                                   << QStringLiteral("DATE") << QStringLiteral("EXPIRATION");
        // Two eyes of 12 columns and the two dates make 26 for spectacles; two eyes of 8 and the
        // dates make 18 for contact lenses.
        QCOMPARE(locked.size(), contact ? 18 : 26);
        // Each kind of control is locked in its own way: a combo box is disabled, while an edit or
        // a memo becomes read-only and can still be scrolled and copied from.
        const auto writable = [](QWidget *control) {
            if (auto *box = qobject_cast<QComboBox *>(control))
                return box->isEnabled();
            if (auto *edit = qobject_cast<QLineEdit *>(control))
                return !edit->isReadOnly();
            if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
                return !memo->isReadOnly();
            return false;
        };
        for (const QString &field : locked)
            QVERIFY2(!writable(w->Control(field)), qPrintable(field));
        for (const QString &field : editable)
            QVERIFY2(writable(w->Control(field)), qPrintable(field));
        // Sign stays available, because a signed prescription may be signed again.
        QVERIFY(w->BitBtnSign->isEnabled());
    }

    void contactSignatureTable()
    {
        // Twelve characters go into cells of ten, so each value is cut to "0123456789" and the
        // columns stay in line. Eight cells and the eye label make 80 + 3 = 83 characters, and the
        // empty right eye is all padding.
        const QString text =
            RxSignatureText(RxSignColumns(TRxKind::ContactLens), QStringList(8, QString()),
                            QStringList(8, QStringLiteral("0123456789AB")), false, QString(),
                            SignedAt);
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.at(0).size(), 83);
        QCOMPARE(lines.at(1), QStringLiteral("OD ") + QString(80, u' '));
        QCOMPARE(lines.at(2), QStringLiteral("OS ") + QStringLiteral("0123456789").repeated(8));
        QCOMPARE(lines.at(4), QString()); // no signer on file: an empty name line
    }

    void printAsksBeforeSaving()
    {
        const qint64 recno = AddRx(SignedValues);
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        TypeInto(*w, QStringLiteral("RX48"), QStringLiteral("M7"));
        TMessageRecorder messages;
        // With No the print window still opens, but it is not tied to this prescription:
        // SingleRecord is 0, the typed RX48 is not stored and the edit goes on.
        messages.Answer(mrNo);
        QPointer<TCustomPrintForm> print = w->BitBtnPrintClick();
        QVERIFY(print);
        m_windows << print.data();
        QCOMPARE(Texts(messages), QStringList{"Printing will also save changes to this record. "
                                              "Do you wish to continue?"});
        QCOMPARE(print->MaskEditReport->text(), QStringLiteral("VISIONRX"));
        QCOMPARE(print->Run.SingleRecord, qint64(0));
        QCOMPARE(Row(recno).value("RX48").toString(), QString());
        QCOMPARE(w->TableRx->State(), TDataSetState::Edit);

        // With Yes the row is saved first and the print run is limited to it. The save ends the
        // edit, hence Browse.
        messages.Answer(mrYes);
        print = w->BitBtnPrintClick();
        QVERIFY(print);
        m_windows << print.data();
        QCOMPARE(print->Run.SingleRecord, recno);
        QCOMPARE(Row(recno).value("RX48").toString(), QStringLiteral("M7"));
        QCOMPARE(w->TableRx->State(), TDataSetState::Browse);
    }

    // The shipped forms of a new vision practice, printed over one prescription each; on the
    // printed page each heading of the lens table stands apart over its own column.
    void shippedFormsPrintThePrescription()
    {
        QTemporaryDir dir;
        QList<QString> pages;
        // A global, switched on only around the loading, so that the vision forms are among the
        // defaults and later cases do not run as a vision practice. Clearing the definitions first
        // makes sure the ones printed come from this load.
        VisionPractice = true;
        m_fx.Clear(*m_fx.Form->ReportHeader);
        m_fx.Form->LoadDefaultReports();
        VisionPractice = false;
        QVariantMap contact{{"PATIENT", "P1"}, {"TYPE", "C"}, {"RX82", "14.0"},
                            {"RX80", "Boston"}, {"RX78", "Blue"}, {"RX47", "ACME"}};
        const QList<std::pair<QString, qint64>> prints{
            {QStringLiteral("VISIONRX"), AddRx(SignedValues)},
            {QStringLiteral("CONTACTRX"), AddRx(contact)}};
        QList<QStringList> printed;
        // Each form is checked in two ways: printed keeps the list of texts the report drew, in
        // order, and pages keeps the text of the finished page, where the spacing between columns
        // can be seen.
        for (const auto &[code, recno] : prints) {
            QPointer<TReportForm> form = NewTestReportForm(true);
            TCustomPrintRun run;
            run.Open();
            run.AskLabelOptions = false;
            run.SingleRecord = recno;
            QVERIFY2(run.LoadDefinition(code), qPrintable(code));
            form->StartReport();
            run.Interpreter.Report = form;
            run.PrintForm({}, {}, {}, {});
            printed << StoredTextList(*form);
            form->EndReport();
            const QString pdf = dir.filePath(code + QStringLiteral(".pdf"));
            form->Controller = std::make_unique<TPDFPrintController>(pdf);
            form->PrintPages(1, 1);
            // The external program pdftotext has to be installed. Its -layout option keeps the
            // columns apart as they stand on the page, and the final dash sends the text to
            // standard output.
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            // Also false when the program could not be started, so a machine without it fails here
            // and not later on an empty page.
            QVERIFY(text.waitForFinished(60000));
            pages << QString::fromUtf8(text.readAllStandardOutput());
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const QStringList &lens = printed.at(0);
        const int od = int(lens.indexOf(QStringLiteral("OD")));
        QVERIFY(od >= 0);
        // The four texts drawn after the label OD are the right eye's sphere, cylinder, axis and
        // add, in the order of the columns.
        QCOMPARE(lens.mid(od + 1, 4), (QStringList{"+1.25", "-0.50", "90", "+2.00"}));
        QVERIFY(lens.contains(QStringLiteral("Expires: 03/01/2027")));
        QVERIFY(lens.contains(QStringLiteral("Patient: POE, PAT")));
        const QStringList &lenses = printed.at(1);
        for (const char *text : {"14.0", "Boston", "Blue", "Manufacturer: ACME"})
            QVERIFY2(lenses.contains(QLatin1String(text)), text);

        // Each heading must be followed by at least one space before the next, so headings that
        // run into each other or change their order do not match.
        const QRegularExpression spectacleHeadings(QStringLiteral(
            "Sphere +Cylinder +Axis +Add +H Prism +Base +V Prism +Base +B Curve +Dist PD +Near PD"
            " +Seg HT"));
        QVERIFY2(pages.at(0).contains(spectacleHeadings), qPrintable(pages.at(0)));
        QVERIFY2(pages.at(0).contains(QRegularExpression(
                     QStringLiteral("OD +\\+1\\.25 +-0\\.50 +90 +\\+2\\.00"))),
                 qPrintable(pages.at(0)));
        const QRegularExpression contactHeadings(QStringLiteral(
            "Sphere +Cylinder +Axis +B Curve +Diam +Add +Material +Color"));
        QVERIFY2(pages.at(1).contains(contactHeadings), qPrintable(pages.at(1)));
    }

    void billNowPostsTheCodes_data()
    {
        QTest::addColumn<bool>("contact");
        QTest::addColumn<QVariantMap>("codes");
        QTest::addColumn<QString>("saver");
        QTest::addColumn<QString>("saverProvider");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("provider");
        // Lines follow the order of the fields. NOPE is no code on file and is passed over without
        // a message, and the codes after it are still posted.
        QTest::newRow("spectacle codes in order, unknown skipped")
            << false
            << QVariantMap{{"RX38", "SC"}, {"RX39", "NOPE"}, {"RX40", "LT1"}, {"RX46", "FR1"}}
            << "DRJ" << "" << QStringList{"SC 1 12.00", "LT1 1 80.00", "FR1 1 120.00"} << "DR1";
        // OPT has DR2 as default provider, and that comes before the patient's own DR1. The other
        // rows leave the default empty and fall back on DR1.
        QTest::newRow("saver's default provider")
            << false << QVariantMap{{"RX46", "FR1"}} << "OPT" << "DR2"
            << QStringList{"FR1 1 120.00"} << "DR2";
        QTest::newRow("contact lens codes")
            << true << QVariantMap{{"RX86", "SOL"}, {"RX87", "CL1"}, {"RX88", "CL2"}} << "DRJ"
            << "" << QStringList{"SOL 1 9.00", "CL1 1 40.00", "CL2 1 41.00"} << "DR1";
        // A bill is opened even when no code can be posted, and the prescription counts as billed
        // from then on.
        QTest::newRow("no known code") << false << QVariantMap{{"RX38", "NOPE"}} << "DRJ" << ""
                                       << QStringList{} << "DR1";
    }
    void billNowPostsTheCodes()
    {
        QFETCH(bool, contact);
        QFETCH(QVariantMap, codes);
        QFETCH(QString, saver);
        QFETCH(QString, saverProvider);
        SetProvider(saver, saverProvider);
        CurrentEmployee = saver;
        QVariantMap values{{"PATIENT", "P1"}, {"TYPE", contact ? "C" : "L"}};
        values.insert(codes);
        const qint64 recno = AddRx(values);
        TVisionRxForm *w = contact ? static_cast<TVisionRxForm *>(Open<TFormContactLens>(recno))
                                   : Open<TFormSpectacles>(recno);
        QVERIFY(w);
        QPointer<TVisionRxForm> window = w;
        TMessageRecorder messages;
        w->BitBtnBillNow->click();
        // Read right after the click, because Bill Now closes the prescription window and a later
        // pass of the event loop may delete it.
        QPointer<TBillingForm> bill = w->BillNowWindow;
        // Taken back before the next check can leave the case, as employees are kept for the cases
        // that follow.
        SetProvider(saver, QString());
        QVERIFY(bill);
        const qint64 number = bill->BillNumber;
        QVERIFY(number > 0);
        QTEST(Lines(number), "lines");
        QTEST(bill->TableInvoice->FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed(),
              "provider");
        QCOMPARE(Row(recno).value("INVOICE").toLongLong(), number);
        // The prescription records who saved it. That need not be the provider on the bill: OPT
        // saves while the bill goes to DR2.
        QCOMPARE(Row(recno).value("EMPLOYEE").toString(), saver);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!window || !window->isVisible());
        CloseBill(bill);

        // Billed once: refused, and the label shows the number.
        w = contact ? static_cast<TVisionRxForm *>(Open<TFormContactLens>(recno))
                    : Open<TFormSpectacles>(recno);
        QVERIFY(w);
        // The same prescription is opened again. Its label now shows the bill number, and the
        // second Bill Now is refused without ending the edit.
        QCOMPARE(w->LabelRx->text(), QStringLiteral("RX Number %1").arg(number));
        w->BitBtnBillNow->click();
        QCOMPARE(messages.Last().text, QStringLiteral("This prescription has already been billed."));
        QVERIFY(!w->BillNowWindow);
        QCOMPARE(w->TableRx->State(), TDataSetState::Edit);
    }

    // A frame out of stock is billed all the same and said once the bill is posted, as
    // transaction entry says it.
    void billNowSaysTheStockRunOut()
    {
        AddCode(QStringLiteral("FRS"), "75");
        // Turns the new code into a stock item with none on hand. One unit leaves -1, while the
        // message gives the level before the posting, 0.000.
        TBillingFixture().SetFields(*m_fx.Form->Code, QStringLiteral("CODE"), {"FRS"},
                                    {{"INVENTORY", true},
                                     {"ON_HAND", QVariant::fromValue(TDecimal::FromInteger(0))}});
        const qint64 recno = AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"RX46", "FRS"}});
        TVisionRxForm *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        TMessageRecorder messages;
        QTest::mouseClick(w->BitBtnBillNow, Qt::LeftButton);
        QPointer<TBillingForm> bill = w->BillNowWindow;
        QVERIFY(bill);
        // Closes the bill on each way out, a failed check included.
        const auto closing = qScopeGuard([&bill] { CloseBill(bill); });
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Inventory level for this item is: 0.000"));
        QCOMPARE(messages.Last().type, mtWarning);
        QCOMPARE(Lines(bill->BillNumber), QStringList{"FRS 1 75.00"});
        QCOMPARE(KeyedRow(*m_fx.Form->Code, QStringLiteral("CODE"), {"FRS"})
                     .value("ON_HAND").toString(),
                 QStringLiteral("-1.00000"));
    }

    void billNowRefusals()
    {
        // INVOICE 0 counts as billed.
        qint64 recno = AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"INVOICE", 0}, {"RX38", "SC"}});
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        TMessageRecorder messages;
        w->BitBtnBillNowClick();
        QCOMPARE(messages.Last().text, QStringLiteral("This prescription has already been billed."));
        w->BitBtnCancelClick();

        // A provider transaction entry refuses: no line, INVOICE left null, the window open.
        TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"},
                                    {{"PROVIDER", "GHOST"}});
        recno = AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"RX38", "SC"}});
        w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        // Counted first, so that the comparison below is about this attempt alone.
        const int windows = BillingWindows();
        messages.Clear();
        QVERIFY(!w->BitBtnBillNowClick());
        // Put back before the checks, because the patient is kept for later cases and a failed
        // check would leave the bad provider in place.
        TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"},
                                    {{"PROVIDER", "DR1"}});
        QCOMPARE(Texts(messages), QStringList{"Invalid provider entered."});
        QCOMPARE(BillingWindows(), windows);
        QVERIFY(w->isVisible());
        // It has to be null and not 0, since 0 counts as billed and would stop the prescription
        // from being billed later.
        QVERIFY(Row(recno).value("INVOICE").isNull());
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 0);
    }

    void billNowWaitsForTheGuarantor()
    {
        const qint64 recno = AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"RX38", "SC"}});
        // Taken before the attempt and compared at the end, so that a change to any field of the
        // patient is noticed.
        const QVariantMap patient = KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"});
        TTable patients;
        CloneTableSettings(patients, *m_fx.Form->Patient);
        patients.SetIndexName(QStringLiteral("CODE"));
        patients.Open();
        // Only the record number is wanted here, for the child that is to hold the patient's row.
        QVERIFY(patients.FindKey({QStringLiteral("P1")}));
        auto child = m_fx.Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("OPT on WS2"),
            {{"QUIL_CHILD_TABLE", m_fx.Form->Patient->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(patients.RecNo())}});
        QVERIFY(child);
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        TMessageRecorder messages;
        const bool billed = w->BitBtnBillNowClick();
        // The child is stopped before the result is checked, so a failed check does not leave the
        // patient held for the cases that follow.
        QVERIFY(m_fx.Practice->Engine().StopChild(*child));
        QVERIFY(!billed);
        QCOMPARE(Texts(messages),
                 QStringList{"Patient or guarantor is in use on another workstation."});
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 0);
        QVERIFY(Row(recno).value("INVOICE").isNull());
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"}), patient);
    }

    // What a finished Bill Now leaves stored: the bill, one line per code, the patient's
    // balances and the prescription's bill number.
    void billNowStoresTheFinishedBill()
    {
        // Bills the cases before posted moved the patient's totals.
        TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"},
                                    {{"CHARGES", Money("0")}, {"PAYMENTS", Money("0")},
                                     {"BALANCE", Money("0")}, {"FAMILY_FEE", Money("0")}});
        const qint64 recno =
            AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"RX38", "SC"}, {"RX40", "LT1"}});
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        TMessageRecorder messages;
        TBillingForm *bill = w->BitBtnBillNowClick();
        QVERIFY(bill);
        const qint64 number = bill->BillNumber;
        // The rows are compared only after New has run in the billing window, so they are those of
        // a finished bill.
        bill->BitBtnNewClick();
        CloseBill(bill);
        QCOMPARE(messages.Count(), 0);
        QStringList found = StoredBill(*m_fx.Form, number, {"P1"});
        found << QStringLiteral("rx INVOICE=%1")
                     .arg(Row(recno).value("INVOICE").toLongLong() == number ? "bill" : "other");
        // 12.00 for SC and 80.00 for LT1 make the 92.00 on the bill and on the patient. The bill
        // carries the day of SignedAt, while the lines carry 06/15/2007, and the patient's last
        // date follows the lines.
        QCOMPARE(found, (QStringList{
            "bill PATIENT=P1 CLIENT=P1 CLIENTTYPE=S EMPLOYEE=DR1 DATE=03/14/2026 VISIT=0 DIAG1= "
                "DIAG2= DIAG3= DIAG4= DEDUCTIBLE=0.00 CHARGES=92.00 PAYMENTS=0.00 TAX=0.00 "
                "BALANCE=92.00 COPAY=False",
            "line ITEM=1 PATIENT=P1 CODE=SC DATE=06/15/2007 EMPLOYEE=DR1 UNITS=1.00000 "
                "AMOUNT=12.00 EXTENDED=12.00 DIAG= MOD1= MOD2= ITEM_BAL=",
            "line ITEM=2 PATIENT=P1 CODE=LT1 DATE=06/15/2007 EMPLOYEE=DR1 UNITS=1.00000 "
                "AMOUNT=80.00 EXTENDED=80.00 DIAG= MOD1= MOD2= ITEM_BAL=",
            "patient CODE=P1 CHARGES=92.00 PAYMENTS=0.00 BALANCE=92.00 FAMILY_FEE=92.00 "
                "LAST_DATE=06/15/2007",
            "rx INVOICE=bill"}));
    }

    // An engine error on the second line takes the bill back whole; billed again once the
    // fault is gone, each code is posted once.
    void failedLineLeavesNothingBehind()
    {
        TSecondRowRefused refused(*m_fx.Form->Tran, "CODE", QStringLiteral("LT1"));
        // The one row allowed to hold LT1. The bill's first line, SC, can be stored and its LT1 is
        // refused, so the failure comes with one line already written.
        m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", 999}, {"PATIENT", "ZZ"}, {"CODE", "LT1"}});
        const qint64 recno =
            AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"RX38", "SC"}, {"RX40", "LT1"}});
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        const int windows = BillingWindows();
        {
            TMessageRecorder messages;
            QVERIFY(!w->BitBtnBillNowClick());
            QCOMPARE(messages.Count(), 1);
        }
        refused.Lift();
        // Takes away the planted row as well, so the table is empty when the prescription is
        // billed again.
        m_fx.Clear(*m_fx.Form->Tran);
        QCOMPARE(BillingWindows(), windows);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 0);
        QVERIFY(Row(recno).value("INVOICE").isNull());
        QVERIFY(w->isVisible());

        // A new recorder for the second attempt; the one above ended with its block after counting
        // the first attempt's message.
        TMessageRecorder messages;
        TBillingForm *bill = w->BitBtnBillNowClick();
        QVERIFY(bill);
        QCOMPARE(Lines(bill->BillNumber), (QStringList{"SC 1 12.00", "LT1 1 80.00"}));
        QCOMPARE(Row(recno).value("INVOICE").toLongLong(), bill->BillNumber);
        CloseBill(bill);
    }

    // The finish failing (the patient's last visit date cannot be stored) takes back the
    // lines, the bill and the prescription's bill number with the bill.
    void failedFinishLeavesNothingBehind()
    {
        // Another patient seen on the lines' day: a second one cannot be stored.
        TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"},
                                    {{"LAST_DATE", QVariant()}});
        // Earlier bills leave this same day on P1, which is why that date is emptied above: the
        // finish then has to write it anew and becomes the refused second row.
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "ZZ"}, {"LASTNAME", "ZZ"},
                                       {"LAST_DATE", QDate(2007, 6, 15)}});
        TSecondRowRefused refused(*m_fx.Form->Patient, "LAST_DATE",
                                  QStringLiteral("2007-06-15"));
        const qint64 recno =
            AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"RX38", "SC"}, {"RX40", "LT1"}});
        // Taken after the date was emptied, so the comparison at the end also shows that the
        // failed finish did not set it.
        const QVariantMap patient = KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"});
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        const int windows = BillingWindows();
        {
            TMessageRecorder messages;
            QVERIFY(!w->BitBtnBillNowClick());
            QCOMPARE(messages.Count(), 1);
        }
        // Lifted before the checks, so that a failed one cannot leave the refusal in force longer
        // than needed.
        refused.Lift();
        QCOMPARE(BillingWindows(), windows);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 0);
        QVERIFY(Row(recno).value("INVOICE").isNull());
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"P1"}), patient);
        QVERIFY(w->isVisible());
    }

    void dictationWithoutEngine()
    {
        const qint64 recno = AddRx({{"PATIENT", "P1"}, {"TYPE", "L"}, {"NOTES", "keep me"}});
        TFormSpectacles *w = Open<TFormSpectacles>(recno);
        QVERIFY(w);
        TMessageRecorder messages;
        // Clicked twice, to show that a failed start leaves the button usable: the second click
        // gives the same message again. The notes are then compared in the table and in the memo.
        w->SpeedButtonDictation->click();
        w->SpeedButtonDictation->click();
        QCOMPARE(Texts(messages), (QStringList{"Dragon NaturallySpeaking(r) not installed.",
                                               "Dragon NaturallySpeaking(r) not installed."}));
        QCOMPARE(Value(*w, "NOTES"), QStringLiteral("keep me"));
        QCOMPARE(w->DBMemoNotes->toPlainText(), QStringLiteral("keep me"));
    }
};

// A main of its own, because the program has two parts to play: the test run, and the child that
// holds a row while a case tries to use it.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // Decided before a QApplication exists. The child shows no windows, so a QCoreApplication is
    // enough for it.
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        // An exception leaving main would end the child without a clear reason. Its text goes to
        // the error output instead, and the exit code 2 tells the failure from a normal end.
        try {
            return HoldChildRow();
        } catch (const std::exception &error) {
            std::cerr << error.what() << std::endl;
            return 2;
        }
    }
    QApplication app(argc, argv);
    TstVisionRx test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_visionrx.moc"
