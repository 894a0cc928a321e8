/*
 * Exercises the two windows that edit claim data: the options of a whole bill and the detail of
 * one of its lines. Before every test the practice is started and seeded, and private cursors are
 * set on bill 107, its line and patient P1. The windows write into the records under those
 * cursors, so a test can compare the unposted field with the row on file. The options window is a
 * shared global object that must be closed before its cursors are freed; detail windows belong to
 * the test that makes them. Started with --child, the program runs a helper process instead of the
 * tests.
 */
#include "billingfixture.h"
#include "../emr/desktopfixture.h"

#include "billing/billoptionsform.h"
#include "billing/invoicelist.h"
#include "billing/itemdetailrules.h"
#include "billing/ledgerrules.h"
#include "billing/trandetailform.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QToolButton>

#include <iostream>

namespace {

// The work of the helper process. An exception becomes a line on the error stream and exit code 2,
// so the process ends with a status instead of being aborted.
int RunChild()
{
    try {
        return HoldChildRow();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
}

} // namespace

// The claim data of a bill ("Billing Options") and of a line ("Item Detail Options").
class TstBillOptions : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;
    // These are cursors apart from the fixture's shared tables, so the position and edit state a
    // window gives them don't disturb the tables used to seed and read rows. They have to be freed
    // before the fixture stops.
    std::unique_ptr<TTable> m_bill, m_line, m_patient;

    // P1 (his own party) with bills 100 (x-ray 01/10/2008, AET, auto accident, treatment 5 of
    // 12), 105 (no x-ray) and 110 (x-ray 03/01/2008) and bill 107 to edit, billed to
    // insurance 1 and sent; its one line C1. Providers DR1 and DRB; diagnoses 250.00 and
    // 401.9.
    void Reset()
    {
        TFileForm &files = *m_fx.Form;
        for (TTable *table : {files.Patient, files.Contact, files.Invoice, files.Tran,
                              files.Diagnosis})
            m_fx.Clear(*table);
        m_fx.Add(*files.Employee, {{"EMPLOYEE", "DRB"}, {"LASTNAME", "Brown"},
                                   {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*files.Patient, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                                  {"CLIENTTYPE", "S"}, {"CLIENT", "P1"}, {"PILOT_STAT", 0}});
        m_fx.Add(*files.Contact, {{"CODE", "AET"}, {"TYPE", "I"}, {"COMPANY", "Aetna"}});
        m_fx.Add(*files.Diagnosis, {{"CODE", "250.00"}, {"DESC", "Diabetes"}});
        m_fx.Add(*files.Diagnosis, {{"CODE", "401.9"}, {"DESC", "Hypertension"}});
        // Adds a bill from common defaults; values given in more replace defaults of the same
        // name.
        const auto bill = [&](int number, const QVariantMap &more) {
            QVariantMap values{{"INVOICE", number}, {"PATIENT", "P1"}, {"CLIENTTYPE", "S"},
                               {"CLIENT", "P1"}, {"DATE", QDate(2008, 3, 5)}, {"EMPLOYEE", "DR1"}};
            values.insert(more);
            m_fx.Add(*files.Invoice, values);
        };
        // The source for the copy test and for the last x-ray. Its INS1_BILL is false on purpose,
        // the opposite of bill 107, so that a copied claim state would show.
        bill(100, {{"LAST_XRAY", QDate(2008, 1, 10)}, {"INS1_CODE", "AET"}, {"ACC_TYPE", "A"},
                   {"TREAT_NUM", 5}, {"TREAT_COUNT", 12}, {"INS1_BILL", false}});
        bill(105, {});
        bill(110, {{"LAST_XRAY", QDate(2008, 3, 1)}});
        // The null lab flag is written explicitly, because the window is expected to replace it
        // when shown.
        bill(107, {{"INS1_BILL", true}, {"INS1_STAT", "S"}, {"LAB_FLAG", QVariant()}});
        m_fx.Add(*files.Tran, {{"INVOICE", 107}, {"PATIENT", "P1"}, {"DATE", QDate(2008, 3, 5)},
                               {"CODE", "C1"}, {"UNITS", 6}});
        m_bill = Cursor(*files.Invoice, "INVOICE", 107);
        // Posts made through this cursor run the bill status rule first. The hook belongs to this
        // cursor, so rows added through the shared tables don't set it off.
        m_bill->BeforePost = [](TTable &bill) { UpdateInvoiceStatus(bill); };
        m_line = Cursor(*files.Tran, "INVOICE", 107);
        m_patient = Cursor(*files.Patient, "CODE", "P1");
    }

    // Opens a second table object with the settings of the shared one, on the index given by tag,
    // and moves it to the row with the key. The caller owns the result.
    std::unique_ptr<TTable> Cursor(TTable &shared, const char *tag, const QVariant &key)
    {
        auto table = std::make_unique<TTable>();
        CloneTableSettings(*table, shared);
        table->SetIndexName(tag);
        table->Open();
        table->FindKey({key});
        return table;
    }

    // Shows the options window on the cursors without a modal loop, so the test keeps control and
    // can type into it. FormShow is called by hand after the sources are set, because it works on
    // the bill they point at.
    TBillOptionsForm *Options()
    {
        EnsureRegisteredForm(89);
        // The global is read only after the call above, which makes sure that the form exists.
        TBillOptionsForm *window = BillOptionsForm;
        window->DataSource1 = m_bill.get();
        window->PatientTable = m_patient.get();
        window->ClientTable = nullptr;
        window->FormShow();
        window->show();
        return window;
    }

    // Reads the field from the row on file, so changes that are still unposted in m_bill don't
    // appear here. Comparing the two shows whether a window has posted.
    QString Stored(const char *field, int invoice = 107)
    {
        return m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {invoice}).value(field).toString();
    }

    // The line detail over bill 107 and its line, shown and active.
    bool ShowDetail(TTranDetailForm &window)
    {
        window.DSInvoice = m_bill.get();
        window.DSTran = m_line.get();
        window.PatientTable = m_patient.get();
        window.FormShow();
        window.show();
        // Keyboard focus moves as it does for a user only in an active window, and much of the
        // detail window's work happens when an edit is left. The result tells the caller whether
        // activation succeeded.
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    // Finds a control by its object name for tests that get the name from a data row. A missing
    // one is named on the error stream and null is returned.
    template <class T> T *Control(QWidget *window, const char *name)
    {
        T *control = window->findChild<T *>(QLatin1String(name));
        if (!control)
            std::cerr << "no control " << name << std::endl;
        return control;
    }

private slots:
    // The practice is started afresh for each test and each data row, and stopped again in
    // cleanup.
    void init()
    {
        if (!m_fx.Start())
            QSKIP("no practice for this engine");
        Reset();
    }
    void cleanup()
    {
        // A test that fails early leaves the window open with the bill in edit. It is cancelled
        // first, while the cursors it points at still exist; then the cursors go, and the practice
        // last.
        if (BillOptionsForm && BillOptionsForm->isVisible())
            BillOptionsForm->BitBtnCancelClick();
        m_bill.reset();
        m_line.reset();
        m_patient.reset();
        m_fx.Stop();
    }

    // Showing fills the last x-ray from the patient's highest bill at or below this one and
    // never leaves the lab flag null.
    void ShowingFillsDatesAndLabFlag_data()
    {
        QTest::addColumn<int>("invoice");
        QTest::addColumn<QDate>("xray");
        // Bill 107 has no x-ray date. Bill 105 is nearer but has none either, and 110 lies above
        // 107, so 01/10/2008 from bill 100 is left.
        QTest::newRow("from bill 100, not 105 or 110") << 107 << QDate(2008, 1, 10);
        QTest::newRow("its own") << 110 << QDate(2008, 3, 1);
    }
    void ShowingFillsDatesAndLabFlag()
    {
        QFETCH(int, invoice);
        QFETCH(QDate, xray);
        // The cursor is moved before the window opens, since FormShow fills the bill it finds
        // there.
        QVERIFY(m_bill->FindKey({invoice}));
        TBillOptionsForm *window = Options();
        // Showing the window already puts the bill into edit; the filled values are in the record
        // but not posted.
        QCOMPARE(m_bill->State(), TDataSetState::Edit);
        QCOMPARE(m_bill->FieldByName("LAST_XRAY").AsDate(), xray);
        QVERIFY(!m_bill->FieldByName("LAB_FLAG").IsNull());
        QVERIFY(!m_bill->FieldByName("LAB_FLAG").AsBoolean());
        window->BitBtnCancelClick();
        QDate date;
        // P1's lowest bill is 100, so a search up to 99 finds nothing and reports it by returning
        // false.
        QVERIFY(!TBillOptionsForm::GetLatestDate("LAST_XRAY", "P1", 99, date));
    }

    // Every date of the window shows whole beside its calendar button, also where the
    // window's columns are narrow (the billing date beside the insurers' boxes).
    void DatesShowWhole()
    {
        QVERIFY(m_bill->FindKey({107}));
        TBillOptionsForm *window = Options();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QStringList cut;
        int checked = 0;
        // Only the current page's controls are visible and laid out, so each page is brought to
        // the front and its events processed before anything is measured.
        for (int page = 0; page < window->PageControl1->count(); ++page) {
            window->PageControl1->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (QToolButton *pick : window->findChildren<QToolButton *>()) {
                if (!pick->objectName().endsWith(u"Pick") || !pick->isVisible())
                    continue;
                // A calendar button is named after its edit with Pick added, so cutting off those
                // four characters gives the edit's name.
                auto *edit = window->findChild<QLineEdit *>(
                    pick->objectName().chopped(int(qstrlen("Pick"))));
                QVERIFY2(edit, qPrintable(pick->objectName()));
                edit->setText(QStringLiteral("12/28/2008"));
                QStyleOptionFrame option;
                option.initFrom(edit);
                // The style's contents rectangle is the room left inside the frame, which is what
                // the text really has, not the full width of the edit.
                const QRect text =
                    edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
                // Two pixels stand free on either side of the text.
                if (edit->fontMetrics().horizontalAdvance(edit->text()) > text.width() - 4
                    || edit->geometry().right() >= pick->geometry().left())
                    cut << edit->objectName();
                ++checked;
            }
        }
        // Guards against passing without looking: if buttons were renamed or hidden, the loop
        // would find nothing to cut.
        QVERIFY(checked > 10);
        QCOMPARE(cut, QStringList());
        window->BitBtnCancelClick();
    }

    void LabChargesSetTheFlag_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("flag");
        // Less than a cent doesn't count as a charge, so the flag stays off; one cent is enough to
        // set it.
        QTest::newRow("0.001") << "0.001" << false;
        QTest::newRow("0.01") << "0.01" << true;
    }
    void LabChargesSetTheFlag()
    {
        QFETCH(QString, typed);
        QFETCH(bool, flag);
        TBillOptionsForm *window = Options();
        QTest::keyClicks(window->DBEditLab, typed);
        // The flag must follow the typing at once, before OK; the row on file is compared
        // afterwards.
        QCOMPARE(window->DBCheckBoxLabFlag->isChecked(), flag);
        window->BitBtnOK->click();
        QCOMPARE(Stored("LAB_FLAG"), flag ? QString("True") : QString("False"));
    }

    // OK's checks keep the window open with nothing posted; the title bar runs them too.
    void OkChecks_data()
    {
        // Each row is one state of the accident and provider entries. An empty message means that
        // OK, or the title bar, must accept the bill and close.
        QTest::addColumn<QString>("accidentDate");
        QTest::addColumn<int>("accidentType");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("titleBar");
        QTest::addColumn<QString>("message");
        QTest::newRow("accident date, no type")
            << "03/01/2008" << 0 << "DR1" << false << "An accident type must be selected.";
        // An accident type is demanded only together with an accident date.
        QTest::newRow("no accident date, no type") << "" << 0 << "DR1" << false << "";
        QTest::newRow("accident date and type") << "03/01/2008" << 1 << "DR1" << false << "";
        QTest::newRow("blank provider") << "" << 0 << "" << false << "Invalid provider entered.";
        QTest::newRow("unknown provider") << "" << 0 << "XX" << false << "Invalid provider entered.";
        QTest::newRow("title bar, blank provider")
            << "" << 0 << "" << true << "Invalid provider entered.";
        // Closing by the title bar stores a valid bill just as OK does.
        QTest::newRow("title bar, valid") << "" << 0 << "DR1" << true << "";
    }
    void OkChecks()
    {
        QFETCH(QString, accidentDate);
        QFETCH(int, accidentType);
        QFETCH(QString, provider);
        QFETCH(bool, titleBar);
        QFETCH(QString, message);
        TBillOptionsForm *window = Options();
        window->PageControl1->setCurrentWidget(window->TabAccident);
        if (!accidentDate.isEmpty()) {
            window->DBEditAccDate->setFocus();
            // Only the digits are typed, 03012008 for 03/01/2008; the edit supplies the slashes.
            QTest::keyClicks(window->DBEditAccDate, QString(accidentDate).remove('/'));
            // Typing alone doesn't end the entry, so the signal Qt sends when an edit is finished
            // is raised by hand to bring the date into the record.
            emit window->DBEditAccDate->editingFinished();
            QCOMPARE(m_bill->FieldByName("ACC_DATE").AsDate(), QDate(2008, 3, 1));
        }
        window->DBComboBoxAccType->setCurrentIndex(accidentType);
        // Setting the index from code doesn't send activated, which Qt reserves for a choice by
        // the user, so it is raised separately.
        emit window->DBComboBoxAccType->activated(accidentType);
        // The provider is already filled with DR1; selecting it makes the typed text replace it
        // instead of being added to it.
        window->DBEditProvider->selectAll();
        if (provider.isEmpty())
            QTest::keyClick(window->DBEditProvider, Qt::Key_Delete);
        else
            QTest::keyClicks(window->DBEditProvider, provider);
        TMessageRecorder messages;
        if (titleBar)
            window->close();
        else
            window->BitBtnOK->click();
        QCOMPARE(Texts(messages), message.isEmpty() ? QStringList() : QStringList{message});
        // A message and an open window go together: when refused, the window stays and the bill
        // remains in edit, otherwise it is posted and back in browse.
        QCOMPARE(window->isVisible(), !message.isEmpty());
        QCOMPARE(m_bill->State(),
                 message.isEmpty() ? TDataSetState::Browse : TDataSetState::Edit);
        // The accident refusal must also leave the user on the tab where the type is chosen.
        if (message.startsWith("An accident"))
            QCOMPARE(window->PageControl1->currentWidget(), window->TabAccident);
        // When refused, the file still has DR1 even though the edit shows something else.
        if (message.isEmpty())
            QCOMPARE(Stored("EMPLOYEE"), provider);
        else
            QCOMPARE(Stored("EMPLOYEE"), QString("DR1"));
    }

    // The value lists keep their order and codes; the chiropractic tab follows the practice.
    void ListsAndTabs()
    {
        // The practice type is read when the window is shown, so it has to be set before Options,
        // here and for the second showing below.
        m_fx.SetFirm({{"PRACT_TYPE", "C"}});
        TBillOptionsForm *window = Options();
        QVERIFY(window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->TabChiro)));
        QComboBox *type = window->DBComboBoxInsType[0];
        QCOMPARE(type->itemText(type->count() - 1), QString("Other Medical"));
        QCOMPARE(type->itemData(type->count() - 1).toString(), QString("6"));
        QStringList levels;
        for (int i = 0; i < window->DBComboBoxSublux1->count(); ++i)
            levels << window->DBComboBoxSublux1->itemData(i).toString();
        // The levels are sorted as text, not by number, so T10 to T12 stand between T1 and T2.
        QCOMPARE(levels.mid(16), (QStringList{"T1", "T10", "T11", "T12", "T2", "T3", "T4", "T5",
                                             "T6", "T7", "T8", "T9"}));
        QCOMPARE(window->LabelInsCo[0]->text(), QString());
        window->DBEditInsCode[0]->setFocus();
        QTest::keyClicks(window->DBEditInsCode[0], "AET");
        // The company name follows the code while it is typed, without leaving the edit.
        QCOMPARE(window->LabelInsCo[0]->text(), QString("Aetna"));
        window->BitBtnCancelClick();
        // Cancel drops the typed code, so nothing reaches the file.
        QCOMPARE(Stored("INS1_CODE"), QString());
        m_fx.SetFirm({{"PRACT_TYPE", "M"}});
        window = Options();
        QVERIFY(!window->PageControl1->isTabVisible(window->PageControl1->indexOf(window->TabChiro)));
        window->BitBtnCancelClick();
    }

    // With no dictation engine present the button only reports it; neither the memo nor the field
    // behind it may change.
    void DictationWithoutEngine()
    {
        TBillOptionsForm *window = Options();
        TMessageRecorder messages;
        window->SpeedButtonDictation->click();
        QCOMPARE(Texts(messages), QStringList{"Dragon NaturallySpeaking(r) not installed."});
        QCOMPARE(window->DBMemoNotes->toPlainText(), QString());
        QCOMPARE(m_bill->FieldByName("NOTES").AsString(), QString());
        window->BitBtnCancelClick();
    }

    // Copying from bill 100 keeps this bill's claim state; a chiropractic series moves on
    // one treatment, never up to its total.
    void CopyFromBilling_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("treatment");
        // 5 moves on to 6 because that is still below 12. In a series of 6 the next step would
        // reach the total, so 5 stays.
        QTest::newRow("5 of 12") << 12 << "6";
        QTest::newRow("5 of 6") << 6 << "5";
    }
    void CopyFromBilling()
    {
        QFETCH(int, count);
        QFETCH(QString, treatment);
        m_fx.SetFirm({{"PRACT_TYPE", "C"}});
        // The total is changed on bill 100, the one copied from; the treatment number 5 comes from
        // there too.
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {100}, {{"TREAT_COUNT", count}});
        TBillOptionsForm *window = Options();
        TDialogRecorder invoiceListShown(TDialogRecorder::OnlyEach);
        // The invoice list opens inside the button's click, so the answer has to be registered
        // beforehand. It selects the row with a cell reading 100 and sends Return to the grid, as
        // a user would choose it.
        invoiceListShown.AnswerEach<TInvoiceList>([](TInvoiceList &shown) {
            QAbstractItemModel *model = shown.DBGrid1->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    if (model->data(model->index(row, column)).toString().trimmed() == u"100")
                        shown.DBGrid1->setCurrentIndex(model->index(row, 0));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(shown.DBGrid1, &enter);
        });
        TMessageRecorder messages;
        window->BitBtnCopy->click();
        QCOMPARE(Texts(messages), QStringList{"Billing information copied."});
        // These values are read from the file, so the copy has been posted without OK. Insurer and
        // accident type come from bill 100.
        QCOMPARE(Stored("INS1_CODE"), QString("AET"));
        QCOMPARE(Stored("ACC_TYPE"), QString("A"));
        // Bill 100 has this switched off; True shows that the claim state of bill 107 was kept.
        QCOMPARE(Stored("INS1_BILL"), QString("True"));
        QCOMPARE(Stored("INS1_STAT"), QString("S"));
        QCOMPARE(Stored("TREAT_NUM"), treatment);
        // After the post the bill is taken into edit again, so the user can go on in the open
        // window.
        QCOMPARE(m_bill->State(), TDataSetState::Edit);
        window->BitBtnCancelClick();
    }

    // The write-back to the patient runs even when the accident check has warned.
    void UpdatePatient_data()
    {
        QTest::addColumn<bool>("accidentWithoutType");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("complete") << false << QStringList{"Patient billing information updated."};
        // Both messages appear in this order: the missing type is only a warning and doesn't stop
        // the update.
        QTest::newRow("accident without type")
            << true
            << QStringList{"Accident Type is a necessary field when Date Of Accident is filled in.",
                           "Patient billing information updated."};
    }
    void UpdatePatient()
    {
        QFETCH(bool, accidentWithoutType);
        QFETCH(QStringList, messages);
        TBillOptionsForm *window = Options();
        // The fields are set straight in the record, which the window has already put into edit,
        // so the write-back must work from unposted values.
        m_bill->FieldByName("INS1_CODE").SetAsString("AET");
        m_bill->FieldByName("INS1_ID").SetAsString("X123");
        m_bill->FieldByName("FACILITY").SetAsString("HOSP");
        m_bill->FieldByName("DIAG1").SetAsString("250.00");
        if (accidentWithoutType)
            m_bill->FieldByName("ACC_DATE").SetAsDate(QDate(2008, 3, 1));
        TMessageRecorder recorder;
        window->BitBtnUpdate->click();
        QCOMPARE(Texts(recorder), messages);
        // The patient is read from the file while the window is still open, so the write-back
        // doesn't wait for OK.
        const QVariantMap patient = m_fx.Row(*m_fx.Form->Patient, "CODE", {"P1"});
        QCOMPARE(patient.value("INS1_CODE").toString(), QString("AET"));
        QCOMPARE(patient.value("INS1_ID").toString(), QString("X123"));
        QCOMPARE(patient.value("FACILITY").toString(), QString("HOSP"));
        QCOMPARE(patient.value("DIAG1").toString(), QString("250.00"));
        window->BitBtnCancelClick();
    }

    // While the window is open the bill is in edit here, so another workstation cannot
    // take it.
    void BillHeldWhileOpen()
    {
        TBillOptionsForm *window = Options();
        QVERIFY(m_bill->State() == TDataSetState::Edit);
        // A separate process gets the table and the record number and tries to hold the same row
        // under another user name. An empty result means it could not, which is the expected
        // outcome here.
        auto other = m_fx.Practice->Engine().StartChild(
            "hold", "FRONT2 on WS2",
            {{"QUIL_CHILD_TABLE", m_fx.Form->Invoice->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(m_bill->RecNo())}});
        QVERIFY(!other);
        window->BitBtnCancelClick();
    }

    // Transaction entry's "&Billing..." opens the window on its bill; OK hands the provider
    // and date back and the bill is re-read and in edit again. [F12] opens the line detail.
    void FromTransactionEntry()
    {
        TBillingForm *entry = m_fx.Window();
        // Opens the existing bill 107 rather than numbering a new one.
        QVERIFY(m_fx.Open(entry, "P1", "107", QDate(2008, 3, 5)));
        int shown = 0;
        TDialogRecorder dialogs;
        // The answer runs in place of the dialog's modal loop. Dialogs other than billing options
        // get 0; the expected one is filled in, confirmed with OK and answered with 1.
        dialogs.Answer([&](QDialog &dialog) {
            auto *window = qobject_cast<TBillOptionsForm *>(&dialog);
            if (!window)
                return 0;
            ++shown;
            window->DBEditProvider->selectAll();
            QTest::keyClicks(window->DBEditProvider, "DRB");
            window->DBEditDate->setFocus();
            window->DBEditDate->selectAll();
            QTest::keyClicks(window->DBEditDate, "03052008");
            emit window->DBEditDate->editingFinished();
            window->BitBtnOK->click();
            return 1;
        });
        // Returns only after the dialog has been answered, so the labels can be compared directly
        // afterwards.
        entry->BitBtnBillingClick();
        QCOMPARE(shown, 1);
        QCOMPARE(entry->LabelProviderName->text(), QString("DRB"));
        QCOMPARE(entry->LabelBillDate->text(), QString("03/05/2008"));
        // The dialog posted through its own work on the bill, so transaction entry has to take the
        // row into edit again before the user continues.
        QCOMPARE(entry->TableInvoice->State(), TDataSetState::Edit);
        QCOMPARE(Stored("EMPLOYEE"), QString("DRB"));
        int details = 0;
        // A new answer for the second half: it counts line detail dialogs and closes them with 0,
        // so nothing is changed by F12.
        dialogs.Answer([&](QDialog &dialog) {
            if (qobject_cast<TTranDetailForm *>(&dialog))
                ++details;
            return 0;
        });
        QTest::keyClick(entry, Qt::Key_F12);
        QCOMPARE(details, 1);
        m_fx.Close(entry);
    }

    // On a 1280 x 1024 screen the window opened by transaction entry's "&Billing..." is on
    // the screen whole, every caption of its first tab with it.
    void OpensWholeOnTheScreen()
    {
        // The simulated desktop is set up before the windows, so that their placement is worked
        // out for this size.
        TDesktopFixture desktop(QSize(1280, 1024));
        TBillingForm *entry = m_fx.Window();
        QVERIFY(m_fx.Open(entry, "P1", "107", QDate(2008, 3, 5)));
        QRect frame;
        QStringList cut;
        TDialogRecorder dialogs;
        dialogs.Answer([&](QDialog &dialog) {
            auto *window = qobject_cast<TBillOptionsForm *>(&dialog);
            if (!window)
                return 0;
            // As the modal loop would show it.
            window->show();
            // The pending layout requests are carried out now, otherwise the frame and the
            // captions would be measured before the layout is final.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            frame = window->frameGeometry();
            cut = CutCaptions(window);
            window->BitBtnCancel->click();
            return 0;
        });
        // The real button is clicked, so the window comes up by the same path as for a user.
        QTest::mouseClick(entry->BitBtnBilling, Qt::LeftButton);
        // The frame is filled only inside the answer, so an invalid one means that the options
        // window never appeared.
        QVERIFY(frame.isValid());
        QVERIFY2(QRect(0, 0, 1280, 1024).contains(frame),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                .arg(frame.width()).arg(frame.height())));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        m_fx.Close(entry);
    }

    // -------------------------------------------------------------------------------------
    // Item detail

    void AnesthesiaUnits_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("units"); // "" unchanged
        // 30 minutes are 1800 seconds and give 2 units; with the base of 4 that makes 6.
        QTest::newRow("30 minutes, base 4") << "08:00:00" << "08:30:00" << "4" << "6";
        // The border of the first unit: 799 seconds give none, 800 give one.
        QTest::newRow("799 seconds") << "08:00:00" << "08:13:19" << "" << "0";
        QTest::newRow("800 seconds") << "08:00:00" << "08:13:20" << "" << "1";
        // A negative time adds nothing and takes nothing away, so the base of 4 is left.
        QTest::newRow("end before start") << "08:30:00" << "08:00:00" << "4" << "4";
        // With times and base all blank there is no result, so units already entered stay. A start
        // alone, further down, does give a result, namely 0.
        QTest::newRow("nothing") << "" << "" << "" << "";
        QTest::newRow("empty mask") << "  :  :  " << "" << "" << "";
        QTest::newRow("start alone") << "08:00:00" << "" << "" << "0";
    }
    void AnesthesiaUnits()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, base);
        QFETCH(QString, units);
        const auto startSeconds = AnesthesiaSeconds(start);
        const auto endSeconds = AnesthesiaSeconds(end);
        // A blank text and an empty mask also count as readable times; only a malformed entry
        // gives no value at all.
        QVERIFY(startSeconds && endSeconds);
        // The leading colons are needed because the test function of the same name hides the rule
        // inside the class.
        const auto result = ::AnesthesiaUnits(*startSeconds, *endSeconds, base);
        QCOMPARE(result ? QString::number(*result) : QString(), units);
    }

    void PointerAndUnitsByHand()
    {
        // The pointer lists the positions of the filled diagnoses, here the first and third. A
        // text of blanks counts as empty, as the next case shows.
        QCOMPARE(DiagnosisPointer("250.00", "", " 401.9", ""), QString("13"));
        QCOMPARE(DiagnosisPointer("", " ", "", ""), QString());
        // A time must have hours, minutes and seconds.
        QVERIFY(!AnesthesiaSeconds("08:00"));
        QVERIFY(UnitsChangedByHand(6, 7));
        // The difference of 0.0005 is taken as rounding, not as a change made by the user.
        QVERIFY(!UnitsChangedByHand(6, 6.0005));
    }

    // The window typed into as staff do: the pointer from the bill's diagnoses, the keys it
    // takes, the units from the times, the exclusive billing switches, the emergency flag.
    void DetailTyping()
    {
        TTranDetailForm window;
        QVERIFY(ShowDetail(window));
        window.DBEditDiag[0]->setFocus();
        QTest::keyClicks(window.DBEditDiag[0], "250.00");
        QTest::keyClick(window.DBEditDiag[0], Qt::Key_Tab);
        window.DBEditDiag[2]->setFocus();
        QTest::keyClicks(window.DBEditDiag[2], "401.9");
        // Leaving the third diagnosis is what brings it into the bill and works out the pointer,
        // so the focus moves on before the fields are compared.
        window.DBEditDiag[3]->setFocus();
        QCOMPARE(m_line->FieldByName("DIAG").AsString(), QString("13"));
        QCOMPARE(m_bill->FieldByName("DIAG3").AsString(), QString("401.9"));
        window.DBEditPointer->setFocus();
        window.DBEditPointer->clear();
        // The edit takes the digits 1 to 4 only: of 0153 the 0 and the 5 are dropped.
        QTest::keyClicks(window.DBEditPointer, "0153");
        QCOMPARE(window.DBEditPointer->text(), QString("13"));

        window.DBEditAnestStart->setFocus();
        QTest::keyClicks(window.DBEditAnestStart, "08:00:00");
        window.DBEditAnestEnd->setFocus();
        QTest::keyClicks(window.DBEditAnestEnd, "08:30:00");
        window.DBEditAnestBase->setFocus();
        QTest::keyClicks(window.DBEditAnestBase, "4");
        // Leaving the base sets the units: 2 for the half hour plus 4.
        window.DBEditPatResp->setFocus();
        QCOMPARE(m_line->FieldByName("UNITS").AsFloat(), 6.0);
        TMessageRecorder messages;
        window.DBEditAnestEnd->setFocus();
        window.DBEditAnestEnd->clear();
        // A time without seconds is refused with a message when the edit is left, and the units
        // worked out before stay at 6.
        QTest::keyClicks(window.DBEditAnestEnd, "08:00");
        window.DBEditPatResp->setFocus();
        QCOMPARE(Texts(messages), QStringList{"Invalid minutes format.  Must be '00:00:00'"});
        QCOMPARE(m_line->FieldByName("UNITS").AsFloat(), 6.0);
        // The valid time is put back, so the steps on hand-typed units start from a consistent
        // line.
        window.DBEditAnestEnd->clear();
        QTest::keyClicks(window.DBEditAnestEnd, "08:30:00");
        // Units typed by hand: the same value keeps the times, another clears them.
        window.DBEditUnits->setFocus();
        window.DBEditUnits->selectAll();
        QTest::keyClicks(window.DBEditUnits, "6");
        window.DBEditPatResp->setFocus();
        QCOMPARE(m_line->FieldByName("ANESTTIME1").AsString(), QString("08:00:00"));
        window.DBEditUnits->setFocus();
        window.DBEditUnits->selectAll();
        QTest::keyClicks(window.DBEditUnits, "7");
        window.DBEditPatResp->setFocus();
        QCOMPARE(m_line->FieldByName("ANESTTIME1").AsString(), QString());
        QCOMPARE(m_line->FieldByName("ANESTTIME2").AsString(), QString());
        // Either form counts as a cleared base, a null field or a zero.
        QVERIFY(m_line->FieldByName("ANEST_BASE").IsNull()
                || m_line->FieldByName("ANEST_BASE").AsFloat() == 0);

        // The two switches exclude each other: ticking the insurer second must clear the patient,
        // on screen and in the record.
        window.DBCheckBoxBillPat->click();
        window.DBCheckBoxBillIns->click();
        QVERIFY(!window.DBCheckBoxBillPat->isChecked());
        QVERIFY(!m_line->FieldByName("BILL_PAT").AsBoolean());
        QVERIFY(m_line->FieldByName("BILL_INS").AsBoolean());
        window.CheckBoxEmergency->click();
        QCOMPARE(m_line->FieldByName("EMG").AsString(), QString("Y"));
        window.CheckBoxEmergency->click();
        QCOMPARE(m_line->FieldByName("EMG").AsString(), QString("N"));
        window.BitBtnOK->click();
        QVERIFY(!window.isVisible());
        // OK posts the line, with the 7 typed by hand rather than the 6 worked out.
        const QVariantMap line = m_fx.Row(*m_fx.Form->Tran, "INVOICE", {107});
        QCOMPARE(line.value("UNITS").toDouble(), 7.0);
        QCOMPARE(line.value("BILL_INS").toString(), QString("True"));
        // The bill's diagnoses are left to the opener.
        QCOMPARE(Stored("DIAG1"), QString());
        QCOMPARE(m_bill->FieldByName("DIAG1").AsString(), QString("250.00"));
        m_bill->Cancel();
    }

    // The pointer typed at the keyboard must name filled diagnoses of the bill, each once:
    // otherwise OK says why, the focus goes back to it and nothing is stored; typed again,
    // it is stored as typed.
    void PointerNamesFilledDiagnosesOnce_data()
    {
        QTest::addColumn<QString>("reach"); // how the pointer is reached: "tab" or "click"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: stored
        // In each case only diagnosis 1 is filled, so the window offers the pointer 1. Naming 3
        // therefore points at a blank.
        QTest::newRow("a blank diagnosis")
            << "tab" << "3" << "Diagnosis for this Item (1-4): diagnosis 3 of this bill is blank.";
        QTest::newRow("a filled and a blank one")
            << "tab" << "13" << "Diagnosis for this Item (1-4): diagnosis 3 of this bill is blank.";
        // A click puts the cursor behind the 1 already shown, so typing another makes 11. Reached
        // by Tab, the text is selected and the typed 1 replaces it.
        QTest::newRow("one typed after the one shown")
            << "click" << "1" << "Diagnosis for this Item (1-4): diagnosis 1 is named twice.";
        QTest::newRow("typed over the pointer shown") << "tab" << "1" << "";
    }
    void PointerNamesFilledDiagnosesOnce()
    {
        QFETCH(QString, reach);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TTranDetailForm window;
        QVERIFY(ShowDetail(window));
        QTest::keyClicks(window.DBEditDiag[0], "250.00");
        // Tab is sent to whichever control has the focus until the pointer is reached. The limit
        // of eight keeps a changed tab order from looping for ever; the check below then fails.
        for (int tabs = 0; tabs < 8 && !window.DBEditPointer->hasFocus(); ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(window.DBEditPointer->hasFocus());
        QCOMPARE(window.DBEditPointer->text(), QString("1"));
        // The click lands near the right edge, past the single digit, so the cursor goes to its
        // end.
        if (reach == u"click")
            QTest::mouseClick(window.DBEditPointer, Qt::LeftButton, {},
                              QPoint(window.DBEditPointer->width() - 4,
                                     window.DBEditPointer->height() / 2));
        QTest::keyClicks(window.DBEditPointer, typed);
        TMessageRecorder messages;
        // F12 confirms the line detail in the same way as OK.
        QTest::keyClick(window.DBEditPointer, Qt::Key_F12);
        const auto stored = [this] {
            return m_fx.Row(*m_fx.Form->Tran, "INVOICE", {107}).value("DIAG").toString();
        };
        if (message.isEmpty()) {
            QCOMPARE(Texts(messages), QStringList());
            QVERIFY(!window.isVisible());
            QCOMPARE(stored(), typed);
        } else {
            QCOMPARE(Texts(messages), QStringList{message});
            QVERIFY(window.isVisible());
            QVERIFY(window.DBEditPointer->hasFocus());
            QCOMPARE(stored(), QString());
            // Typing without clearing first must give just 1 on file, so the refused text has to
            // be selected when the focus returns to it.
            QTest::keyClicks(window.DBEditPointer, "1");
            messages.Clear();
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            QCOMPARE(Texts(messages), QStringList());
            QVERIFY(!window.isVisible());
            QCOMPARE(stored(), QString("1"));
        }
        m_bill->Cancel();
    }

    // Every date spins a day at a time; the last x-ray and vision prescription the other
    // way round. The bill is put into edit and the date written at once.
    void DateSpins_data()
    {
        // The object name of a spin button is the edit's name followed by Up or Down, which is how
        // the test finds it.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("symptom up") << "DBEditSymptDate" << "SYMPT_DATE" << "Up"
                                    << QDate(2008, 3, 6);
        QTest::newRow("symptom down") << "DBEditSymptDate" << "SYMPT_DATE" << "Down"
                                      << QDate(2008, 3, 4);
        // Up goes to 03/04/2008 here, a day back, while the symptom date's Up goes forward to
        // 03/06/2008.
        QTest::newRow("x-ray up") << "DBEditLastXray" << "LAST_XRAY" << "Up" << QDate(2008, 3, 4);
        QTest::newRow("vision down") << "DBEditLastRx" << "LAST_RX" << "Down" << QDate(2008, 3, 6);
    }
    void DateSpins()
    {
        QFETCH(QString, edit);
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QDate, expected);
        m_bill->Edit();
        m_bill->FieldByName(field).SetAsDate(QDate(2008, 3, 5));
        // The starting date is posted before the window opens, so the spin has to put the bill
        // into edit and change it from there.
        m_bill->Post();
        TBillOptionsForm *options = Options();
        QVERIFY(Control<QLineEdit>(options, qPrintable(edit)));
        Control<QToolButton>(options, qPrintable(edit + button))->click();
        // The field is compared right after the click, without leaving the edit or pressing OK.
        QCOMPARE(m_bill->FieldByName(field).AsDate(), expected);
        options->BitBtnCancelClick();
        m_bill->Cancel();
    }

    // Part of a code typed and the edit left: the code offered goes into the field, in
    // billing options and in item detail, where the pointer is worked out from it.
    void TypeAheadTakesTheOfferedCode()
    {
        TBillOptionsForm *options = Options();
        // The offered code is taken when the edit is left by Tab, and that needs an active window
        // with real keyboard focus.
        QApplication::setActiveWindow(options);
        QVERIFY(QTest::qWaitForWindowActive(options));
        options->PageControl1->setCurrentWidget(options->TabIns[1]);
        options->DBEditInsCode[1]->setFocus();
        QTest::keyClicks(options->DBEditInsCode[1], "AE");
        QTest::keyClick(options->DBEditInsCode[1], Qt::Key_Tab);
        // Two typed letters become the full code, both in the record and in the edit.
        QCOMPARE(m_bill->FieldByName("INS2_CODE").AsString(), QString("AET"));
        QCOMPARE(options->DBEditInsCode[1]->text(), QString("AET"));
        // Nothing found: the typed text stays.
        options->DBEditInsCode[1]->setFocus();
        options->DBEditInsCode[1]->clear();
        QTest::keyClicks(options->DBEditInsCode[1], "ZZ");
        QTest::keyClick(options->DBEditInsCode[1], Qt::Key_Tab);
        QCOMPARE(m_bill->FieldByName("INS2_CODE").AsString(), QString("ZZ"));
        options->BitBtnCancelClick();

        TTranDetailForm detail;
        QVERIFY(ShowDetail(detail));
        detail.DBEditDiag[1]->setFocus();
        QTest::keyClicks(detail.DBEditDiag[1], "401");
        QTest::keyClick(detail.DBEditDiag[1], Qt::Key_Tab);
        // 401 is completed to 401.9 first and the pointer is worked out after that; it is 2
        // because the code stands in the second box.
        QCOMPARE(m_bill->FieldByName("DIAG2").AsString(), QString("401.9"));
        QCOMPARE(m_line->FieldByName("DIAG").AsString(), QString("2"));
        detail.BitBtnCancel->click();
        m_bill->Cancel();
    }

    // An unknown diagnosis refuses OK with nothing stored: the line and its pointer as on
    // file. Cancel, Esc and the title bar then close without the check, the line and the
    // bill's diagnoses as they were when the window opened.
    void RefusedOkStoresNothing_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("title bar") << "title bar";
    }
    void RefusedOkStoresNothing()
    {
        QFETCH(QString, closing);
        // DIAG2 is left unposted in a bill already in edit. That is how an opener hands it over,
        // and closing the detail must not lose it.
        m_bill->Edit();
        m_bill->FieldByName("DIAG2").SetAsString("401.9");
        m_line->Edit();
        m_line->FieldByName("DIAG").SetAsString("2");
        // The line's own pointer is posted, so there is a value on file to return to.
        m_line->Post();
        TTranDetailForm window;
        QVERIFY(ShowDetail(window));
        window.DBEditDiag[0]->setFocus();
        QTest::keyClicks(window.DBEditDiag[0], "999.99");
        QTest::keyClick(window.DBEditDiag[0], Qt::Key_Tab);
        // The unknown code already counts as a filled diagnosis, so the pointer in the record
        // reads 12 before any check has run.
        QCOMPARE(m_line->FieldByName("DIAG").AsString(), QString("12"));
        // A second changed field shows that the refusal holds back the whole line, not just the
        // pointer.
        QTest::keyClicks(window.findChild<QLineEdit *>("DBEditLocal"), "L1");
        TMessageRecorder messages;
        QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList{"Invalid diagnosis code entered."});
        QVERIFY(window.isVisible());
        QVERIFY(window.DBEditDiag[0]->hasFocus());
        const auto stored = [this] { return m_fx.Row(*m_fx.Form->Tran, "INVOICE", {107}); };
        QCOMPARE(stored().value("DIAG").toString(), QString("2"));
        QCOMPARE(stored().value("LOCAL").toString(), QString());

        // Emptied so that the comparison below sees only what closing the window brings up.
        messages.Clear();
        if (closing == u"Cancel")
            QTest::mouseClick(window.BitBtnCancel, Qt::LeftButton);
        else if (closing == u"Esc")
            QTest::keyClick(window.DBEditDiag[0], Qt::Key_Escape);
        else
            window.close();
        QCOMPARE(Texts(messages), QStringList());
        QVERIFY(!window.isVisible());
        // The line's edit has ended and its old pointer is back in the record as well as on file.
        QCOMPARE(m_line->State(), TDataSetState::Browse);
        QCOMPARE(m_line->FieldByName("DIAG").AsString(), QString("2"));
        // Only the diagnosis typed in the window is undone; DIAG2, set before it opened, is still
        // in the unposted bill.
        QCOMPARE(m_bill->FieldByName("DIAG1").AsString(), QString());
        QCOMPARE(m_bill->FieldByName("DIAG2").AsString(), QString("401.9"));
        QCOMPARE(stored().value("DIAG").toString(), QString("2"));
        QCOMPARE(stored().value("LOCAL").toString(), QString());
        m_bill->Cancel();
    }

    // Each focus button puts the focus in its edit.
    void FocusButtons()
    {
        TTranDetailForm window;
        QVERIFY(ShowDetail(window));
        const QList<QPair<QPushButton *, QLineEdit *>> pairs{
            {window.BitBtnPatResp, window.DBEditPatResp},
            {window.BitBtnPriAllow, window.DBEditPriAllow},
            {window.BitBtnSecAllow, window.DBEditSecAllow},
            {window.BitBtnAgeDate, window.DBEditAgeDate}};
        QStringList captions;
        for (const auto &[button, edit] : pairs) {
            captions << button->text();
            // The focus is moved away before each click, otherwise an edit that already had it
            // would pass without the button doing anything.
            window.DBEditDiag[0]->setFocus();
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(edit->hasFocus(), qPrintable(button->objectName()));
        }
        // The ampersands mark the Alt keys of the buttons, so a changed shortcut fails here too.
        QCOMPARE(captions, (QStringList{"Pat. &Resp.", "&Pri. Allow", "&Sec. Allow",
                                        "&Aging Date"}));
        window.BitBtnCancel->click();
    }

    // Both buttons open the bill's custom fields, the bill posted and in edit again.
    void CustomFieldButtons()
    {
        TBillOptionsForm *window = Options();
        QStringList opened;
        for (QPushButton *button : {window->BitBtnCustom, window->BitBtnCustomFields}) {
            // A recorder for each button keeps the dialogs apart, so an entry can't be credited to
            // the wrong one.
            TDialogRecorder dialogs;
            QTest::mouseClick(button, Qt::LeftButton);
            for (const TRecordedDialog &dialog : dialogs.Dialogs())
                opened << button->text() + u'>' + dialog.className;
            // Each button has to leave the bill in edit, since the options window stays open for
            // further changes.
            QCOMPARE(m_bill->State(), TDataSetState::Edit);
        }
        QCOMPARE(opened, (QStringList{"Custom Billing Fields...>TBillingCustomForm",
                                      "Custom Fields...>TBillingCustomForm"}));
        window->BitBtnCancelClick();
    }

    void MakeDefaultDiagnosis()
    {
        m_bill->Edit();
        m_bill->FieldByName("DIAG1").SetAsString("250.00");
        m_bill->FieldByName("DIAG2").SetAsString("401.9");
        // The window is never shown here; FormShow alone connects it to the records, which is
        // enough for a button clicked from code.
        TTranDetailForm window;
        window.DSInvoice = m_bill.get();
        window.DSTran = m_line.get();
        window.PatientTable = m_patient.get();
        window.FormShow();
        window.BitBtnDefault->click();
        // The diagnoses come from the unposted bill and are on the patient's row at once, without
        // OK. PILOT_STAT was seeded as 0 and is 1 after the change.
        const QVariantMap patient = m_fx.Row(*m_fx.Form->Patient, "CODE", {"P1"});
        QCOMPARE(patient.value("DIAG1").toString(), QString("250.00"));
        QCOMPARE(patient.value("DIAG2").toString(), QString("401.9"));
        QCOMPARE(patient.value("PILOT_STAT").toString(), QString("1"));
        m_bill->Cancel();
    }
};

// A main function of its own is needed because the same program also serves as the helper process.
// The switch is looked at before any test object exists, so a child takes its row and ends without
// running tests.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstBillOptions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_billoptions.moc"

