/*
 * Drives the program's own windows with simulated keys and clicks and checks what they show and
 * store. Each of the four tests has a data function whose rows carry a function that opens a
 * window, so a window comes into being only when its row runs. The date test also gets, in a
 * TDateEditCase, the means to save through the window and to read the result back from the table
 * by a separate cursor. The fixture supplies the practice data, and initTestCase adds the
 * contacts, charge and images the rows look for. The patient file is one global window shared
 * between rows, while the others are noted in members and discarded by cleanup after the row.
 */
#include "../emr/emrfixture.h"

#include "../framework/calendaranswer.h"

#include "billing/bankdeposit.h"
#include "billing/bankdepositform.h"
#include "billing/billingform.h"
#include "billing/billoptionsform.h"
#include "billing/itempayform.h"
#include "claims/authorizationform.h"
#include "claims/billhistoryform.h"
#include "claims/billstatusform.h"
#include "claims/formclaimbatchlist.h"
#include "claims/inscoform.h"
#include "claims/remitform.h"
#include "claims/ub92form.h"
#include "data/engine/table.h"
#include "data/tableservices.h"
#include "emr/formspectacles.h"
#include "emr/notedetailform.h"
#include "emr/unbilledvisitsform.h"
#include "exchange/archiveform.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/addressform.h"
#include "patients/champusform.h"
#include "patients/guarantorform.h"
#include "patients/ledgerzoomform.h"
#include "patients/newdocform.h"
#include "patients/patientform.h"
#include "patients/patientimagepage.h"
#include "patients/patientinsurancepage.h"
#include "patients/patientsforms.h"
#include "patients/recallform.h"
#include "patients/recalllist.h"
#include "patients/recordsrequestform.h"
#include "patients/relationform.h"
#include "schedule/apptdetailform.h"
#include "shell/employeeform.h"
#include "shell/practiceform.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <tuple>

// The buttons staff meet on many windows: every Help button does what the toolbar's Help
// does, and the buttons that step a date a day show arrows beside the calendar's picture.

// A date edit as a row of the date test opens it: its window, the edit, what the window's OK
// does and the date it kept (the field of the record it edits, or of the row or run it made);
// for a date that filters, what the window lists for the date the edit holds.
struct TDateEditCase
{
    // Takes the four parts nearly every row has; Reopens and Lists are set afterwards by the rows
    // that differ. A case built from nothing has a null Edit, which is how an opener reports that
    // it could not open its window: the test stops at its check of Edit.
    TDateEditCase(QWidget *window = nullptr, QLineEdit *edit = nullptr,
                  std::function<void()> save = {}, std::function<QVariant()> stored = {})
        : Window(window), Edit(edit), Save(std::move(save)), Stored(std::move(stored))
    {
    }

    // Null for dates on the patient file, since cleanup discards what is named here and that
    // window has to survive for later rows.
    QWidget *Window = nullptr;
    QLineEdit *Edit = nullptr;
    // Empty for a date that only filters. The test then saves nothing and goes straight to
    // blanking the edit.
    std::function<void()> Save;
    // Gives a date, an invalid variant for an empty field, or a text when the row was not found.
    // The text equals neither of the other two, so a missing row cannot pass for an emptied date.
    std::function<QVariant()> Stored;
    // False where OK makes something new (a request, a payment, a deposit sheet): the window
    // opens again on today, not on the date kept.
    bool Reopens = true;
    // The dates the window lists, for a filter edit holding date (invalid: empty).
    std::function<void(const QDate &date)> Lists;
};

using TOpenDateEdit = std::function<TDateEditCase()>;
// Opens a window on a record and gives its State box.
using TOpenBox = std::function<QLineEdit *()>;

namespace {

using TOpenWindow = std::function<QWidget *()>;

// Wraps the creation of a T in a function, so a data row can name a window type without building
// it. CreateLocalisedForm fills the pointer passed to it, which is why a null pointer is enough to
// start with.
template <class T>
TOpenWindow Opens()
{
    return [] {
        T *window = nullptr;
        CreateLocalisedForm(window);
        return static_cast<QWidget *>(window);
    };
}

// The field of the row whose key field holds code, read through a cursor of its own: an
// invalid variant for an empty field.
QVariant StoredDate(const TTable &shared, const QString &key, const QString &code,
                    const QString &field)
{
    // The windows and the fixture share the table passed in, so searching on a clone leaves its
    // current row where it was.
    TTable table;
    CloneTableSettings(table, shared);
    table.Open();
    if (!table.Locate(key, {code}))
        return QStringLiteral("no row %1").arg(code);
    // Only an empty field becomes an invalid variant; that is the value the date test expects
    // after it saves a blank date.
    const TField value = table.FieldByName(field);
    return value.IsNull() ? QVariant() : QVariant(value.AsDate());
}

// Replaces whatever the edit holds: with the old text selected, the first key overwrites it. The
// closing Tab moves the focus away, so anything the edit does on being left has happened before
// the caller reads it. A caller that wants to send more keys must set the focus again.
void TypeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Chooses the day next to the one the calendar opens on (a day later for Right, earlier
// for Left) with the keys, and takes it.
void PickNextTo(Qt::Key arrow)
{
    // Only lines up the answer, so it has to be called before the key or click that opens the
    // calendar. With 06/14/2000 in the edit, Right and then OK give 06/15/2000.
    OnCalendar([arrow](TSelectDateForm &calendar) {
        QTest::keyClick(calendar.StringGrid1, arrow);
        QTest::mouseClick(calendar.BitBtnOK, Qt::LeftButton);
    });
}

} // namespace

// QtTest keeps the cells of a data table by meta type, so addColumn and QFETCH accept these
// function types only once they are declared here.
Q_DECLARE_METATYPE(TOpenWindow)
Q_DECLARE_METATYPE(TOpenDateEdit)
Q_DECLARE_METATYPE(TOpenBox)

class TstWindowControls : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // The single window of a help, State or arrow row. Being a QPointer it turns null if the
    // window is deleted earlier, and cleanup then leaves it alone.
    QPointer<QWidget> m_window;
    // A list, because a date row that reopens its window has two of them by the end. Entries are
    // null for the patient file.
    QList<QPointer<QWidget>> m_dateWindows;

    // The patient file on SMITH, on the page given.
    TDateEditCase PatientDate(const char *page, const char *edit, const char *field)
    {
        // The global window is built by whichever row needs it first and then reused; cleanup
        // closes it but does not discard it.
        if (!PatientForm)
            CreateLocalisedForm(PatientForm);
        // The code is set before FormSetup, the order the other rows that ask for a record by code
        // keep too.
        PatientForm->GotoCode = QStringLiteral("SMITH");
        PatientForm->FormSetup();
        PatientForm->show();
        PatientForm->PageControl1->setCurrentWidget(
            PatientForm->findChild<QWidget *>(QLatin1String(page)));
        const QString name = QLatin1String(field);
        // The climb that follows starts at the edit and brings each enclosing tab page to the
        // front, so that the edit is visible and can take keys. QTabWidget keeps its pages in an
        // inner stacked widget, hence the two parentWidget steps from a page to its tabs.
        auto *dateEdit = PatientForm->findChild<QLineEdit *>(QLatin1String(edit));
        // The tab of the insurance the date belongs to.
        for (QWidget *page = dateEdit; page && page->parentWidget(); page = page->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget()))
                tabs->setCurrentWidget(page);
        // No window is handed over, as the patient file must not be discarded with the row. Stored
        // runs after the click on OK and looks SMITH up afresh, so it sees what reached the table
        // and not what the window still shows.
        return {nullptr, dateEdit,
                [] { QTest::mouseClick(PatientForm->BitBtnOK, Qt::LeftButton); },
                [this, name] { return StoredDate(*m_fx.Form->Patient, "CODE", "SMITH", name); }};
    }

    // Opens a T and picks its date edit by member pointer, so a wrong name fails at compile time.
    // Save and Stored stay empty for the caller to fill in, since they need the concrete window;
    // the caller gets it back by casting Window to the same T.
    template <class T, class TEdit>
    TDateEditCase DialogDate(TEdit *T::*edit)
    {
        T *window = nullptr;
        CreateLocalisedForm(window);
        window->show();
        return {window, window->*edit, {}, {}};
    }

    // The newest row of table whose field holds value: its date, or a text saying none.
    QVariant NewestDate(const TTable &shared, const QString &field, const QString &value)
    {
        // Walks the whole table on its own cursor and lets each match overwrite the one before, so
        // the last match in the cursor's order wins. The match ignores blanks around the stored
        // text, and the date is taken from the field DATE whatever the search field is.
        TTable table;
        CloneTableSettings(table, shared);
        table.Open();
        // Stays in place when nothing matches, so the comparison fails with a text that names the
        // value looked for.
        QVariant date = QStringLiteral("no row %1").arg(value);
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(field).AsString().trimmed() == value) {
                const TField stored = table.FieldByName(QStringLiteral("DATE"));
                date = stored.IsNull() ? QVariant() : QVariant(stored.AsDate());
            }
        return date;
    }

    // A payment of SMITH's charge on bill 900, through the item payment window.
    TDateEditCase ItemPaymentDate()
    {
        // The window works on its caller's cursor, so this one is opened for it and placed on the
        // charge that initTestCase added as invoice 900, item 1.
        auto *lines = new TTable;
        CloneTableSettings(*lines, *m_fx.Form->Tran);
        lines->SetIndexName(QStringLiteral("ITEM"));
        lines->Open();
        if (!lines->Locate(QStringLiteral("INVOICE"), {900}))
            return {};
        TItemPayForm *window = nullptr;
        CreateLocalisedForm(window);
        // Hands the cursor to the window, which deletes it along with itself; CallerTran therefore
        // stays valid for as long as the window lives.
        lines->setParent(window);
        // The caller's cursor, the item and the record number have to be in place before FormShow.
        // The payment's own fields are filled in after it.
        window->CallerTran = lines;
        window->ItemNo = 1;
        window->ItemRecNo = lines->RecNo();
        window->FormShow();
        window->MaskEditPayCode->setText(QStringLiteral("PMT"));
        window->MaskEditProvider->setText(QStringLiteral("DR1"));
        window->EditAmount->setText(QStringLiteral("5"));
        window->MaskEditAgeDate->setText(QStringLiteral("06/01/2000"));
        window->show();
        // The charge has the code CH1, so looking for PMT finds the payment OK made and not the
        // charge it pays.
        TDateEditCase date{window, window->MaskEditPayDate,
                           [window] { QVERIFY(window->BitBtnOKClick(TItemPayForm::PaymentOK)); },
                           [this] { return NewestDate(*m_fx.Form->Tran, "CODE", "PMT"); }};
        date.Reopens = false;
        return date;
    }

    // SMITH's images on the patient file, filtered by the date edit given.
    TDateEditCase ImageFilterDate(const char *edit)
    {
        if (!PatientForm)
            CreateLocalisedForm(PatientForm);
        PatientForm->GotoCode = QStringLiteral("SMITH");
        PatientForm->FormSetup();
        PatientForm->show();
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetImages);
        // Without the page there is nothing to filter, and the empty case makes the test fail at
        // its check of Edit.
        auto *page = PatientForm->TabSheetImages->findChild<TPatientImagePage *>();
        if (!page)
            return {};
        page->LoadPage();
        // The first edit is the earliest date listed, the second the latest.
        const bool from = QByteArray(edit).endsWith('1');
        TDateEditCase date{nullptr, page->findChild<QLineEdit *>(edit), {}, {}};
        // Works out the expected days from the three images of initTestCase and compares them with
        // the dates in the grid's column 2. With 06/14/2000 as the bound, the first edit leaves
        // the 14th and 15th and the second the 13th and 14th, so the bound itself is included. An
        // invalid bound leaves the three of them.
        date.Lists = [page, from](const QDate &bound) {
            QList<QDate> listed;
            for (int row = 0; row < page->DBCtrlGrid1->rowCount(); ++row)
                listed << ShortTextToDate(page->DBCtrlGrid1->item(row, 2)->text());
            // Sorted so that only which images are listed counts, not the order the grid shows
            // them in.
            std::sort(listed.begin(), listed.end());
            QList<QDate> expected;
            for (int day : {13, 14, 15})
                if (!bound.isValid() || (from ? QDate(2000, 6, day) >= bound
                                              : QDate(2000, 6, day) <= bound))
                    expected << QDate(2000, 6, day);
            QCOMPARE(listed, expected);
        };
        return date;
    }

public slots:
    // Receives the file addresses that would otherwise go to the desktop, and drops them. It is a
    // slot because the URL handler is called by name, and a public one because QtTest runs private
    // slots as tests.
    void OpenDesktop(const QUrl &) {}

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the tests of the class as well, so a run without an engine
        // reports no failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterPatientForms();
        // ACME is the record the address file rows open, and GUS the one for the guarantor file.
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "ACME"}, {"TYPE", "B"}, {"COMPANY", "Acme"},
                                       {"LASTNAME", "Acme"}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "GUS"}, {"TYPE", "G"}, {"FIRSTNAME", "Gus"},
                                       {"LASTNAME", "Smith"}, {"FULLNAME", "Smith, Gus"},
                                       {"ADDRESS1", "1 Elm St"}, {"SEX", "M"}});
        // The patient file saves a patient only with a sex.
        TTable patient;
        CloneTableSettings(patient, *m_fx.Form->Patient);
        patient.Open();
        // SMITH comes with the fixture and is only changed here. Most rows on patients depend on
        // this record, so its absence ends the run at once.
        QVERIFY(patient.Locate("CODE", {QStringLiteral("SMITH")}));
        patient.Edit();
        patient.FieldByName("SEX").SetAsString(QStringLiteral("M"));
        patient.Post();
        // A charge to pay and images to filter.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "PMT"}, {"CODE_TYPE", "PP"}, {"DESC", "Payment"}});
        // Invoice 900 and its item 1 belong together: ItemPaymentDate finds the line by the
        // invoice number and passes the item number on to the window. Change them in both places.
        m_fx.Add(*m_fx.Form->Invoice,
                 {{"INVOICE", 900}, {"PATIENT", "SMITH"}, {"CLIENT", "SMITH"},
                  {"CLIENTTYPE", "S"}, {"DATE", QDate(2000, 6, 1)}, {"EMPLOYEE", "DR1"}});
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", 900}, {"PATIENT", "SMITH"}, {"CLIENT", "SMITH"},
                  {"CLIENTTYPE", "S"}, {"ITEM", 1}, {"EMPLOYEE", "DR1"}, {"CODE", "CH1"},
                  {"CODE_TYPE", "CH"}, {"DATE", QDate(2000, 6, 1)}, {"UNITS", 1}});
        // Three days in a row, so that a filter on the middle one always drops one image and keeps
        // two. ImageFilterDate repeats the same days to work out what it expects.
        for (int day : {13, 14, 15})
            m_fx.Add(*m_fx.Form->Images, {{"PATIENT", "SMITH"}, {"DATE", QDate(2000, 6, day)},
                                          {"CATEGORY", "XRAY"}});
        // A new document is handed to the desktop: caught here, so nothing is started.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "OpenDesktop");
    }

    // The URL handler points at this object, so it has to be removed before the object goes away.
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_fx.Stop();
    }

    // QtTest calls this after each data row, failed ones included, so a row that stopped halfway
    // leaves nothing open for the next.
    void cleanup()
    {
        if (m_window)
            DiscardWindow(m_window);
        // The QPointers in the list may be null, either for the patient file or because the window
        // is already gone.
        for (const QPointer<QWidget> &window : std::as_const(m_dateWindows))
            if (window)
                DiscardWindow(window);
        m_dateWindows.clear();
        // A row can end with the patient record still being edited. The edit is cancelled before
        // the window closes, so the next row finds the shared window without a half-changed
        // record.
        if (PatientForm && PatientForm->TablePatient->Active()
            && PatientForm->TablePatient->State() != TDataSetState::Browse)
            PatientForm->TablePatient->Cancel();
        if (PatientForm)
            PatientForm->close();
        // Both settings are global and can still refer to locals of the test that just ended, the
        // run counter or the button with the picture, so they are emptied here.
        SetHelpAction({});
        SetMainWindowServices({});
    }

    // The second column is the object name of the Help button, which is BitBtnHelp except in the
    // remittance window.
    void helpButtonsRunTheToolbarsHelp_data()
    {
        QTest::addColumn<TOpenWindow>("open");
        QTest::addColumn<QString>("button");
        const QString help = QStringLiteral("BitBtnHelp");
        QTest::newRow("patient ledger") << Opens<TLedgerZoomForm>() << help;
        QTest::newRow("billing options") << Opens<TBillOptionsForm>() << help;
        QTest::newRow("unbilled visits") << Opens<TUnbilledVisitsForm>() << help;
        QTest::newRow("billing history") << Opens<TBillHistoryForm>() << help;
        QTest::newRow("prior authorizations") << Opens<TAuthorizationForm>() << help;
        QTest::newRow("UB92") << Opens<TUB92Form>() << help;
        QTest::newRow("archiving") << Opens<TArchiveForm>() << help;
        QTest::newRow("reminders") << Opens<TRecallForm>() << help;
        QTest::newRow("reminder list") << Opens<TRecallList>() << help;
        QTest::newRow("claim batch list") << Opens<TFormClaimBatchList>() << help;
        QTest::newRow("remittance") << Opens<TRemitForm>() << QStringLiteral("ButtonHelp");
        QTest::newRow("vision prescription") << Opens<TFormSpectacles>() << help;
        QTest::newRow("note detail") << Opens<TNoteDetailForm>() << help;
        QTest::newRow("transaction entry") << Opens<TBillingForm>() << help;
    }
    void helpButtonsRunTheToolbarsHelp()
    {
        QFETCH(TOpenWindow, open);
        QFETCH(QString, button);
        int runs = 0;
        SetHelpAction([&runs] { ++runs; });
        // Kept in the member before anything is checked, so cleanup discards the window even when
        // a check fails.
        m_window = open();
        auto *help = m_window->findChild<QAbstractButton *>(button);
        QVERIFY(help);
        QCOMPARE(help->text(), QStringLiteral("&Help"));
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(runs, 1);

        // Without a help file, the words the toolbar's Help says.
        SetHelpAction({});
        // Created only now, so the count covers the second click alone and not what opening the
        // window or the first click may have said.
        TMessageRecorder messages;
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Quillomar has no help file."));
    }

    // Every date edit the same way: a date typed with or without its separators, "+", "-",
    // Shift+Up and Shift+Down, the spin buttons, [F5] and the calendar button, saved through
    // the window's OK; then the blank date, which empties the field.
    void dateEditsTypeStepPickAndStore_data()
    {
        QTest::addColumn<TOpenDateEdit>("open");
        // Shared by the two rows on contacts. The second tab page is brought to the front because
        // the birth date is there and must be visible to take keys. The rows copy this lambda, as
        // they run after the data function has returned.
        const auto contact = [this](auto *&form, const char *code, QLineEdit *edit) {
            form->GotoCode = QLatin1String(code);
            form->FormSetup();
            form->show();
            form->PageControl1->setCurrentWidget(form->TabSheet2);
            const QString key = QLatin1String(code);
            return TDateEditCase{
                form, edit, [form] { QTest::mouseClick(form->BitBtnOK, Qt::LeftButton); },
                [this, key] {
                    return StoredDate(*m_fx.Form->Contact, "CODE", key, "BIRTHDATE");
                }};
        };
        QTest::newRow("address file, birth date") << TOpenDateEdit([contact] {
            TAddressForm *form = nullptr;
            CreateLocalisedForm(form);
            return contact(form, "ACME", form->DBEditBirthDate);
        });
        QTest::newRow("guarantor file, birth date") << TOpenDateEdit([contact] {
            TGuarantorForm *form = nullptr;
            CreateLocalisedForm(form);
            TDateEditCase date = contact(form, "GUS", form->DBEditBirthDate);
            // Without a birth date the file offers to review the guarantor first: No saves.
            date.Save = [form] {
                // A recorder of its own takes the question, so it does not count among the
                // messages the test requires to be none.
                TMessageRecorder review;
                review.Answer(mrNo);
                QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
                // Saving 06/14/2000 may pass without a question, while saving the blank date may
                // raise one; either way, whatever was asked last has to be about the birth date.
                QVERIFY(review.Count() == 0 || review.Last().text.contains("Birth Date"));
            };
            return date;
        });
        QTest::newRow("employee file, birth date") << TOpenDateEdit([this] {
            TEmployeeForm *form = nullptr;
            CreateLocalisedForm(form);
            form->FormSetup();
            form->show();
            form->PageControl1->setCurrentWidget(form->TabSheet2);
            // No code is asked for here, so the row reads which employee FormSetup opened and
            // looks for that same record after the save.
            const QString code = form->TableEmployee->FieldByName("EMPLOYEE").AsString();
            return TDateEditCase{
                form, form->DBEditBirthDate,
                [form] { QTest::mouseClick(form->BitBtnOK, Qt::LeftButton); },
                [this, code] {
                    return StoredDate(*m_fx.Form->Employee, "EMPLOYEE", code, "BIRTHDATE");
                }};
        });
        // Each entry holds the tab page, the edit on it and the field it is stored in, the first
        // two by object name.
        const QList<std::array<const char *, 3>> patientDates = {
            {"TabSheetPage1", "DBEditBirthDate", "BIRTHDATE"},
            {"TabSheetPage2", "DBEditDeceased", "DECEASED"},
            {"TabSheetBilling", "DBEditIns1Eff", "INS1_EFF"},
            {"TabSheetBilling", "DBEditIns3Exp", "INS3_EXP"}};
        for (const auto &names : patientDates)
            QTest::addRow("patient file, %s", names[2]) << TOpenDateEdit([this, names] {
                return PatientDate(names[0], names[1], names[2]);
            });
        QTest::newRow("Champus, card effective date") << TOpenDateEdit([this] {
            TChampusForm *form = nullptr;
            CreateLocalisedForm(form);
            // Shared by pointer because Save uses the cursor after this opener has returned. It
            // stays on SMITH from FillFrom to the Post in Save. On reopening, a new cursor fills
            // the window, and so the date shown then is the stored one.
            auto patient = std::make_shared<TTable>();
            CloneTableSettings(*patient, *m_fx.Form->Patient);
            patient->Open();
            patient->Locate("CODE", {QStringLiteral("SMITH")});
            form->FillFrom(*patient);
            form->show();
            // The patient file writes what the window ends with on its OK.
            return TDateEditCase{form, form->MaskEditEffective,
                                 [form, patient] {
                                     // The window itself does not write to the table: its OK only
                                     // sets the result. The record is therefore put into edit,
                                     // filled by WriteTo and posted here, and without the Post the
                                     // cursor in StoredDate would not find the date.
                                     QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
                                     patient->Edit();
                                     QVERIFY(form->ResultCode == TChampusForm::ResultOk
                                             && form->WriteTo(*patient));
                                     patient->Post();
                                 },
                                 [this] {
                                     return StoredDate(*m_fx.Form->Patient, "CODE", "SMITH",
                                                       "CHAMP_DATE");
                                 }};
        });
        QTest::newRow("records request, date of request") << TOpenDateEdit([this] {
            TDateEditCase date = DialogDate(&TRecordsRequestForm::MaskEditDate);
            auto *form = static_cast<TRecordsRequestForm *>(date.Window);
            // FormShow comes first and the patient is filled in after it, as in the item payment
            // and deposit rows.
            form->FormShow();
            form->MaskEditPatient->setText(QStringLiteral("SMITH"));
            date.Save = [form] { QTest::mouseClick(form->BitBtnOK, Qt::LeftButton); };
            date.Stored = [this] {
                return NewestDate(*m_fx.Form->NotesHistory, "CATEGORY", "REQUEST");
            };
            date.Reopens = false;
            return date;
        });
        QTest::newRow("new document, date created") << TOpenDateEdit([this] {
            TDateEditCase date = DialogDate(&TNewDocForm::EditDate);
            auto *form = static_cast<TNewDocForm *>(date.Window);
            // Has to be set before FormSetup, which can refuse; the row then gives an empty case.
            form->NewDocument = true;
            if (!form->FormSetup())
                return TDateEditCase{};
            form->EditPatient->setText(QStringLiteral("SMITH"));
            // The description doubles as the key by which Stored finds the document's row again.
            form->EditDescription->setText(QStringLiteral("Dated"));
            date.Save = [form] { form->ButtonOK->click(); };
            date.Stored = [this] { return NewestDate(*m_fx.Form->Document, "DESC", "Dated"); };
            date.Reopens = false;
            return date;
        });
        QTest::newRow("item payment, payment date")
            << TOpenDateEdit([this] { return ItemPaymentDate(); });
        QTest::newRow("bank deposit, deposit date") << TOpenDateEdit([this] {
            TDateEditCase date = DialogDate(&TBankDepositForm::MaskEditDate);
            auto *form = static_cast<TBankDepositForm *>(date.Window);
            form->FormShow();
            form->EditCash->setText(QStringLiteral("10"));
            // Save and Stored share this value, since the date is taken from the print request and
            // not from a table. It starts as a text, so the row fails if OK never asks for a
            // print.
            auto deposited = std::make_shared<QVariant>(QStringLiteral("no deposit sheet"));
            date.Save = [form, deposited] {
                // The hook notes the report date and gives back no window. It is removed right
                // after the click so that later prints do not reach it.
                SetCustomPrintHook([deposited](const TCustomPrintRequest &request) -> QWidget * {
                    *deposited = request.ReportDate;
                    return nullptr;
                });
                QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
                SetCustomPrintHook({});
            };
            date.Stored = [deposited] { return *deposited; };
            date.Reopens = false;
            return date;
        });
        for (const char *edit : {"MaskEditImageDate1", "MaskEditImageDate2"})
            QTest::addRow("images, %s", edit)
                << TOpenDateEdit([this, edit] { return ImageFilterDate(edit); });
    }
    void dateEditsTypeStepPickAndStore()
    {
        QFETCH(TOpenDateEdit, open);
        // Set up before the window opens, so that a message at any point of the row is caught and
        // reported at the end.
        TMessageRecorder messages;
        TDateEditCase date = open();
        m_dateWindows << date.Window;
        QVERIFY(date.Edit);
        QToolButton *calendar = nullptr;
        QToolButton *up = nullptr;
        QToolButton *down = nullptr;
        // Finds the buttons by place and not by name, as their names differ between windows: they
        // are the tool buttons directly under the edit's parent. The arrow type tells up from
        // down, and the one without such an arrow is the calendar.
        for (QToolButton *button : date.Edit->parentWidget()->findChildren<QToolButton *>(
                 Qt::FindDirectChildrenOnly)) {
            const Qt::ArrowType arrow = button->arrowType();
            (arrow == Qt::UpArrow ? up : arrow == Qt::DownArrow ? down : calendar) = button;
        }
        QVERIFY(calendar && up && down);
        QCOMPARE(calendar->toolTip(), QStringLiteral("Select date [F5]"));

        // Refers to the variable date and not to the edit, so after the window is reopened it
        // reads the new window's edit.
        const auto shows = [&date] { return DateEditText(date.Edit); };
        const QString day14 = QStringLiteral("06/14/2000");
        const QString day15 = QStringLiteral("06/15/2000");
        TypeInto(date.Edit, QStringLiteral("06142000"));
        QCOMPARE(shows(), day14);
        TypeInto(date.Edit, day14);
        QCOMPARE(shows(), day14);
        // The Tab at the end of TypeInto took the focus away. From here each step moves between
        // the 14th and the 15th, so a step that does nothing, or goes the wrong way, fails its own
        // check.
        date.Edit->setFocus();
        QTest::keyClick(date.Edit, '+');
        QCOMPARE(shows(), day15);
        QTest::keyClick(date.Edit, '-');
        QCOMPARE(shows(), day14);
        QTest::keyClick(date.Edit, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(shows(), day15);
        QTest::keyClick(date.Edit, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(shows(), day14);
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(shows(), day15);
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(shows(), day14);
        // The answer is lined up before the key, because the calendar has been opened and answered
        // by the time keyClick returns.
        PickNextTo(Qt::Key_Right);
        QTest::keyClick(date.Edit, Qt::Key_F5);
        QCOMPARE(shows(), day15);
        PickNextTo(Qt::Key_Left);
        QTest::mouseClick(calendar, Qt::LeftButton);
        QCOMPARE(shows(), day14);
        // Leaves the edit before the list is checked or OK is clicked, as someone at the keyboard
        // would.
        QTest::keyClick(date.Edit, Qt::Key_Tab);
        if (date.Lists)
            date.Lists(QDate(2000, 6, 14));

        // Clears the selected text with one key and leaves the edit, which must then show the
        // blank mask and not an old or half-deleted date.
        const auto emptied = [&date, &shows] {
            date.Edit->setFocus();
            date.Edit->selectAll();
            QTest::keyClick(date.Edit, Qt::Key_Backspace);
            QTest::keyClick(date.Edit, Qt::Key_Tab);
            QCOMPARE(shows(), BlankDate);
        };
        if (date.Save) {
            date.Save();
            QCOMPARE(date.Stored(), QVariant(QDate(2000, 6, 14)));
        }
        // Opening again proves that the stored date comes back into the edit. The assignment also
        // replaces Save and Stored, so the blank date goes through the new window, and its field
        // must then read as empty.
        if (date.Save && date.Reopens) {
            date = open();
            m_dateWindows << date.Window;
            QCOMPARE(shows(), day14);
            emptied();
            date.Save();
            QCOMPARE(date.Stored(), QVariant());
        } else if (!date.Save) {
            // A filter has nothing to save: blanking it lifts the bound, and the full list has to
            // come back.
            emptied();
            if (date.Lists)
                date.Lists(QDate());
        }
        // The texts are joined into the failure message, so a row that fails here says what the
        // program asked or reported.
        QStringList texts;
        for (const TRecordedMessage &message : messages.Messages())
            texts << message.text;
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join(u" | ")));
    }

    // Every State box of the program holds the two-letter code claims carry, upper case,
    // however it is keyed: letters past two, digits and blanks do not go in. Each window is
    // open on a record, where its box takes keys.
    void stateBoxesTakeTwoLetters_data()
    {
        QTest::addColumn<TOpenBox>("open");
        // Works for any window with GotoCode, FormSetup and DBEditState. The rows pass it the
        // result of CreateLocalisedForm, which returns the window it creates.
        const auto onRecord = [this](auto *form, const char *code) {
            m_window = form;
            form->GotoCode = QLatin1String(code);
            form->FormSetup();
            form->show();
            return form->DBEditState;
        };
        // Leaves m_window unset, since cleanup would otherwise discard the shared patient file.
        QTest::newRow("patient file") << TOpenBox([] {
            if (!PatientForm)
                CreateLocalisedForm(PatientForm);
            PatientForm->GotoCode = QStringLiteral("SMITH");
            PatientForm->FormSetup();
            PatientForm->show();
            return PatientForm->DBEditState;
        });
        QTest::newRow("guarantor file") << TOpenBox([onRecord] {
            TGuarantorForm *form = nullptr;
            return onRecord(CreateLocalisedForm(form), "GUS");
        });
        QTest::newRow("address file") << TOpenBox([onRecord] {
            TAddressForm *form = nullptr;
            return onRecord(CreateLocalisedForm(form), "ACME");
        });
        QTest::newRow("patient relationships") << TOpenBox([this] {
            auto *form = new TRelationForm;
            m_window = form;
            // The window needs to know whose relationships it shows before it opens. New then
            // starts a record, so that the State box takes keys.
            form->PatientCode = form->ClientCode = QStringLiteral("SMITH");
            form->ClientType = QStringLiteral("S");
            form->show();
            QTest::mouseClick(form->BitBtnNew, Qt::LeftButton);
            return form->DBEditState;
        });
        QTest::newRow("employee file") << TOpenBox([this] {
            TEmployeeForm *form = nullptr;
            m_window = CreateLocalisedForm(form);
            form->FormSetup();
            form->show();
            return static_cast<QLineEdit *>(form->DBEditState);
        });
        QTest::newRow("insurance companies") << TOpenBox([this] {
            TInsCoForm *form = OpenInsCoForm();
            m_window = form;
            QTest::mouseClick(form->BitBtnNew, Qt::LeftButton);
            return form->DBEditState;
        });
        // The practice window has two State boxes, and each gets a row and a window of its own.
        for (const char *box : {"DBEditState", "DBEditSState"})
            QTest::addRow("practice, %s", box) << TOpenBox([this, box] {
                TPracticeForm *form = nullptr;
                m_window = CreateLocalisedForm(form);
                form->FormSetup();
                form->show();
                return form->findChild<QLineEdit *>(QLatin1String(box));
            });
    }
    void stateBoxesTakeTwoLetters()
    {
        QFETCH(TOpenBox, open);
        TMessageRecorder messages; // a window left with a new row asks nothing of the test
        QLineEdit *edit = open();
        QVERIFY(edit);
        edit->setFocus();
        // A State already on the record would fill the two places; selected, it gives way to the
        // first letter typed.
        edit->selectAll();
        // Traced key by key: t goes in as T, the blank and the 9 are refused, x goes in as X, and
        // a and b find the box full. That leaves TX.
        QTest::keyClicks(edit, QStringLiteral("t 9xab"));
        QCOMPARE(edit->text(), QStringLiteral("TX"));
    }

    // With the main window's calendar picture handed to every date button, the step buttons
    // still draw arrows, up for the next day and down for the previous one.
    void dateStepButtonsShowArrows_data()
    {
        // The three names are object names of tool buttons. The up button always stands for the
        // next day, which is why SpeedButtonNextDay is in that column for the appointment detail.
        QTest::addColumn<TOpenWindow>("open");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("calendar");
        QTest::newRow("bill management") << Opens<TBillStatusForm>() << "SpinButtonFromUp"
                                         << "SpinButtonFromDown" << "SpeedButtonFrom";
        QTest::newRow("archiving") << Opens<TArchiveForm>() << "SpinButtonDateInvoiceUp"
                                   << "SpinButtonDateInvoiceDown" << "SpeedButtonDateInvoice";
        QTest::newRow("patient ledger") << Opens<TLedgerZoomForm>() << "SpinButtonLedgerDate1Up"
                                        << "SpinButtonLedgerDate1Down" << "SpeedButtonLedgerDate1";
        QTest::newRow("reminders") << Opens<TRecallForm>() << "SpinButtonDateUp"
                                   << "SpinButtonDateDown" << "SpeedButtonDate";
        QTest::newRow("appointment detail") << Opens<TApptDetailForm>() << "SpeedButtonNextDay"
                                            << "SpeedButtonPrevDay" << "SpeedButtonDate";
        QTest::newRow("transaction entry's bill options")
            << Opens<TBillingForm>() << "DBEditSymptDateUp" << "DBEditSymptDateDown"
            << "SpeedButtonDate";
        // Builds the names for windows whose buttons are called after their edit: DBEditBirthDate
        // gives DBEditBirthDateUp, DBEditBirthDateDown and DBEditBirthDatePick.
        const auto byEdit = [](const char *edit) {
            const QString name = QLatin1String(edit);
            return std::array<QString, 3>{name + QStringLiteral("Up"),
                                          name + QStringLiteral("Down"),
                                          name + QStringLiteral("Pick")};
        };
        const QList<std::pair<const char *, TOpenWindow>> editNamed = {
            {"address file", Opens<TAddressForm>()},
            {"employee file", Opens<TEmployeeForm>()},
            {"guarantor file", Opens<TGuarantorForm>()}};
        for (const auto &[row, open] : editNamed) {
            const auto names = byEdit("DBEditBirthDate");
            QTest::newRow(row) << open << names[0] << names[1] << names[2];
        }
        const QList<std::tuple<const char *, TOpenWindow, const char *>> dialogs = {
            {"records request", Opens<TRecordsRequestForm>(), "MaskEditDate"},
            {"images", Opens<TPatientImagePage>(), "MaskEditImageDate1"},
            {"new document", Opens<TNewDocForm>(), "EditDate"},
            {"item payment", Opens<TItemPayForm>(), "MaskEditPayDate"},
            {"bank deposit", Opens<TBankDepositForm>(), "MaskEditDate"}};
        for (const auto &[row, open, edit] : dialogs) {
            const auto names = byEdit(edit);
            QTest::newRow(row) << open << names[0] << names[1] << names[2];
        }
        QTest::newRow("patient file") << Opens<TPatientForm>() << "SpinButtonBirthDateUp"
                                      << "SpinButtonBirthDateDown" << "SpeedButtonBirthDate";
        QTest::newRow("patient insurance") << Opens<TPatientInsurancePage>() << "SpinButton6Up"
                                           << "SpinButton6Down" << "SpeedButton9";
        QTest::newRow("Champus") << Opens<TChampusForm>() << "SpinButtonEffectiveUp"
                                 << "SpinButtonEffectiveDown" << "SpeedButtonEffective";
    }
    void dateStepButtonsShowArrows()
    {
        QFETCH(TOpenWindow, open);
        QFETCH(QString, up);
        QFETCH(QString, down);
        QFETCH(QString, calendar);
        // Any picture would do, as the comparison goes by the icon's key and not by what it shows.
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        QToolButton dateGlyph;
        dateGlyph.setIcon(QIcon(picture));
        TMainWindowServices services;
        services.DateButton = &dateGlyph;
        // Has to come before the window is opened, so that the picture is there when the window
        // sets up its buttons.
        SetMainWindowServices(services);

        m_window = open();
        auto *upButton = m_window->findChild<QToolButton *>(up);
        auto *downButton = m_window->findChild<QToolButton *>(down);
        auto *calendarButton = m_window->findChild<QToolButton *>(calendar);
        QVERIFY(upButton && downButton && calendarButton);
        QCOMPARE(upButton->arrowType(), Qt::UpArrow);
        QCOMPARE(downButton->arrowType(), Qt::DownArrow);
        QVERIFY(upButton->icon().isNull());
        QVERIFY(downButton->icon().isNull());
        // Copies of a QIcon share its cache key, so equal keys show that the calendar button got
        // this very icon and not one that merely looks like it.
        QCOMPARE(calendarButton->icon().cacheKey(), dateGlyph.icon().cacheKey());
    }
};

// Supplies a main that creates the application object and runs the class. The moc output is
// included below because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TstWindowControls)
#include "tst_windowcontrols.moc"
