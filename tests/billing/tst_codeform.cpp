/*
 * Qt Test drives the billing code window with simulated keys and clicks, then compares what it
 * shows with the rows left in the tables. One fixture and one registered window serve the whole
 * run, so stored rows carry over from test to test and each test adds codes under names of its
 * own. The usual path is to add rows through the fixture, open the window on a code, act on its
 * controls, press OK and read the row back. Recorders and modal hooks have to be in place before
 * the click that raises a message or dialog, because their answers are given while that click is
 * still running. The length and immunization helpers are also checked directly, without a window.
 */
#include "billingfixture.h"

#include "billing/codeform.h"
#include "billing/codeformrules.h"
#include "framework/askform.h"
#include "framework/codelist.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "reports/colorwords.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>

// The billing code window: what staff type and click into it, and what it stores and hands
// back to its caller.
class TstCodeForm : public QObject
{
    Q_OBJECT

private:
    // Rows added here stay until the run ends, so a code name reused in another test would meet
    // the earlier row. C1 and C2 are shared on purpose.
    TBillingFixture m_fx;
    // Null until a test first opens the window. Tests that go through OpenCodeForm set it by hand,
    // so that cleanup can cancel the window if a check fails halfway.
    TCodeForm *m_window = nullptr;

    // Reads the stored row, not the window's copy, so a value still being edited does not show.
    // The tests take an empty map to mean that no such code exists.
    QVariantMap Code(const QString &code)
    {
        return m_fx.Row(*m_fx.Form->Code, QStringLiteral("CODE"), {code});
    }

    // The registered window, prepared and standing on the code.
    TCodeForm *Open(const QString &code)
    {
        EnsureRegisteredForm(32);
        m_window = CodeForm;
        // StartCode must be set before FormSetup, which uses it to find the record. An empty
        // string opens the window without asking for a code.
        m_window->StartCode = code;
        m_window->FormSetup();
        return m_window;
    }

    // Sends real key events instead of setting the text, so the edit's own key handling runs as it
    // does for staff. Existing text is not cleared first; a caller that wants to replace it
    // selects it beforehand.
    void Type(QWidget *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // Return stands for finishing a field. The co-pay test depends on this to get its values
    // stored, since it never presses OK.
    void Leave(QWidget *edit) { QTest::keyClick(edit, Qt::Key_Return); }

    // Changing the page sets off the window's own tab handling, which may save a new record or
    // refuse and go back to the first tab. It acts on m_window, so the window must have been
    // opened first.
    void ShowTab(QWidget *page) { m_window->PageControl1->setCurrentWidget(page); }

    // Gives the members of a panel as "item=code" strings in index order, for example "1=A1". It
    // reads through a table of its own, so the window's position in the panel is not disturbed.
    QStringList PanelRows(const QString &code)
    {
        QStringList rows;
        TTable panel;
        CloneTableSettings(panel, *m_fx.Form->LabPanel);
        panel.SetIndexName(QStringLiteral("CODE"));
        panel.Open();
        // The same one-field key at both ends keeps the rows of this code, whatever their item
        // number.
        panel.SetRange({code}, {code});
        for (panel.First(); !panel.Eof(); panel.Next())
            rows << panel.FieldByName(QStringLiteral("ITEM")).AsString() + u'='
                    + panel.FieldByName(QStringLiteral("INCCODE")).AsString().trimmed();
        return rows;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the test functions too, so none of them has to check for
        // the engine.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        TFileForm &files = *m_fx.Form;
        // Each schedule is described by its own code, which is why the fee tab later shows "S1 -
        // S1". Schedule "0" is the standard one that the window refuses to delete.
        for (const char *schedule : {"0", "S1"})
            m_fx.Add(*files.FeeSchedule, {{"FEE_CODE", schedule}, {"DESC", schedule}});
        m_fx.AddCode(QStringLiteral("C1"), QStringLiteral("CH"), {{"APPT_LEN", 0}});
        m_fx.AddCode(QStringLiteral("C2"), QStringLiteral("CH"));
    }

    void cleanupTestCase()
    {
        // Cancel comes first to drop an open edit, and the window is deleted before the fixture
        // stops because its tables work on the fixture's data. The pointer is still null if no
        // test got as far as opening the window.
        if (m_window) {
            m_window->BitBtnCancelClick();
            delete m_window;
        }
        m_fx.Stop();
    }

    // Runs after each test and each data row. A check that fails returns at once and can leave a
    // record half edited; cancelling here keeps that record out of the next test.
    void cleanup()
    {
        if (m_window && m_window->isVisible())
            m_window->BitBtnCancelClick();
    }

    void appointmentLengthAsHoursAndMinutes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes");
        QTest::newRow("01:30") << "01:30" << 90;
        QTest::newRow("without the colon") << "0130" << 90;
        // The colon is not one of the four characters, since "01:30" has five and still gives 90.
        // Here "01305" is read as 0130 and the last digit is dropped.
        QTest::newRow("only four characters count") << "01305" << 90;
        // Text that is not a number counts as zero minutes and is not an error.
        QTest::newRow("no number") << "ab:cd" << 0;
        QTest::newRow("empty") << ":" << 0;
    }

    void appointmentLengthAsHoursAndMinutes()
    {
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        QCOMPARE(AppointmentLengthMinutes(typed), minutes);
        // The way back must agree as well: 90 becomes "01:30" and is read as 90 again, so opening
        // and saving a code leaves its length alone.
        QCOMPARE(AppointmentLengthMinutes(AppointmentLengthText(minutes)), minutes);
    }

    // One spin is five minutes from wherever the value stands, not to the next multiple of five: 3
    // goes up to 8. Going down stops at 0 where 3 - 5 would be negative, and going up carries over
    // the hour, 58 to 63.
    void appointmentLengthShownAndSpun()
    {
        QCOMPARE(AppointmentLengthText(90), QStringLiteral("01:30"));
        QCOMPARE(AppointmentLengthText(0), QStringLiteral("00:00"));
        QCOMPARE(AppointmentLengthText(605), QStringLiteral("10:05"));
        QCOMPARE(SpunAppointmentLength(QStringLiteral("00:03"), false), 0);
        QCOMPARE(SpunAppointmentLength(QStringLiteral("00:03"), true), 8);
        QCOMPARE(SpunAppointmentLength(QStringLiteral("00:58"), true), 63);
    }

    void immunizationCodesJoined_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QList<bool>>("ticked");
        QTest::addColumn<QString>("joined");
        QTest::newRow("list order") << QStringList{"DTAP", "HEPB", "MMR"}
                                    << QList<bool>{true, false, true} << "DTAP+MMR";
        QTest::newRow("none") << QStringList{"DTAP"} << QList<bool>{false} << "";
        // The limit counts the plus signs: 7 + 1 + 7 + 1 makes 16, which leaves four characters,
        // so MMRVAR ends as MMRV. The last code can therefore be stored incomplete.
        QTest::newRow("cut to 20") << QStringList{"DTAPIPV", "HEPBHIB", "MMRVAR"}
                                   << QList<bool>{true, true, true} << "DTAPIPV+HEPBHIB+MMRV";
    }

    void immunizationCodesJoined()
    {
        QFETCH(QStringList, codes);
        QFETCH(QList<bool>, ticked);
        QFETCH(QString, joined);
        QCOMPARE(JoinImmunizationCodes(codes, ticked), joined);
        // The search compares whole codes between the plus signs. DTAP is only the beginning of
        // DTAPIPV and must not count as found, or the wrong box would be ticked.
        QVERIFY(!HasImmunizationCode(QStringLiteral("DTAPIPV+MMR"), QStringLiteral("DTAP")));
    }

    // Opens C1 three times, each time to see what the last save or direct change left in the row.
    // The window pointer taken first is used throughout, which relies on Open returning the same
    // registered window.
    void appointmentLengthTypedAndSpun()
    {
        TCodeForm *window = Open(QStringLiteral("C1"));
        QCOMPARE(window->EditApptLen->text(), QStringLiteral("00:00"));
        // Selecting the shown 00:00 lets the typed digits replace it.
        window->EditApptLen->selectAll();
        Type(window->EditApptLen, QStringLiteral("0130"));
        Leave(window->EditApptLen);
        window->BitBtnOKClick();
        QCOMPARE(Code("C1").value("APPT_LEN").toString(), QStringLiteral("90"));

        // Three minutes is less than one spin, so the click down has to stop at zero. The row is
        // changed behind the window's back, which is why the code is opened again before the text
        // is read.
        m_fx.SetFields(*m_fx.Form->Code, QStringLiteral("CODE"), {QStringLiteral("C1")},
                       {{"APPT_LEN", 3}});
        Open(QStringLiteral("C1"));
        QCOMPARE(window->EditApptLen->text(), QStringLiteral("00:03"));
        QTest::mouseClick(window->SpinApptDown, Qt::LeftButton);
        QCOMPARE(window->EditApptLen->text(), QStringLiteral("00:00"));
        window->BitBtnOKClick();
        QCOMPARE(Code("C1").value("APPT_LEN").toString(), QStringLiteral("0"));

        // A tick box of the code shown takes a click although the code was only browsed,
        // and is drawn meanwhile as any other, not greyed.
        Open(QStringLiteral("C1"));
        QCOMPARE(window->Table1->State(), TDataSetState::Browse);
        for (QCheckBox *box : {window->DBCheckBoxInactive, window->DBCheckBoxTaxable,
                               window->DBCheckBoxDeduct})
            QVERIFY2(box->isEnabled(), qPrintable(box->objectName()));
        // The click alone must take the table from browsing to editing. C1 stays inactive for the
        // tests that follow.
        QTest::mouseClick(window->DBCheckBoxInactive, Qt::LeftButton);
        QVERIFY(window->DBCheckBoxInactive->isChecked());
        window->BitBtnOKClick();
        QCOMPARE(Code("C1").value("INACTIVE").toString(), QStringLiteral("True"));
    }

    // Leaving the first tab acts as a save for a new code. Without a code it is refused: the
    // window says so, returns to the first tab and keeps the insert open. With a code the record
    // is stored and insert mode ends, with no press of OK.
    void newCodeSavedOnLeavingTheFirstTab()
    {
        TCodeForm *window = Open(QString());
        TMessageRecorder messages;
        QTest::mouseClick(window->BitBtnNew, Qt::LeftButton);
        QVERIFY(window->IsInsertMode());
        ShowTab(window->TabSheetOptions);
        QCOMPARE(messages.Last().text, QStringLiteral("Missing code."));
        QCOMPARE(window->PageControl1->currentIndex(), 0);
        QCOMPARE(window->Table1->State(), TDataSetState::Insert);

        // A space typed into the code goes at once; the caret stays after what was typed.
        Type(window->EditCode, QStringLiteral("NE"));
        QTest::keyClick(window->EditCode, Qt::Key_Space);
        QCOMPARE(window->EditCode->text(), QStringLiteral("NE"));
        QCOMPARE(window->EditCode->cursorPosition(), 2);
        // The lower-case w arrives as W. The result also depends on the caret: had removing the
        // space sent it to the front, the text would read W1NE.
        QTest::keyClicks(window->EditCode, QStringLiteral("w1"));
        QCOMPARE(window->EditCode->text(), QStringLiteral("NEW1"));
        Type(window->DBEditDesc, QStringLiteral("New one"));
        ShowTab(window->TabSheetOptions);
        QCOMPARE(window->PageControl1->currentWidget(), window->TabSheetOptions);
        QVERIFY(!window->IsInsertMode());
        QCOMPARE(window->DBTextCode->text(), QStringLiteral("NEW1"));
        QCOMPARE(window->StatusBar1->text(), QStringLiteral("NEW1, New one"));
        QCOMPARE(Code("NEW1").value("DESC").toString(), QStringLiteral("New one"));
    }

    // OK on the blank record New started refuses it as leaving the tab does; nothing stored.
    // New from the window and from the code list.
    void okOnAnUntouchedNewCodeSaysMissingCode_data()
    {
        QTest::addColumn<bool>("fromList");
        QTest::newRow("window's New") << false;
        QTest::newRow("list's New") << true;
    }
    void okOnAnUntouchedNewCodeSaysMissingCode()
    {
        QFETCH(bool, fromList);
        // Counted before the window opens, so that a blank row stored anywhere along the way shows
        // up as a difference at the end.
        const int codes = m_fx.Count(*m_fx.Form->Code);
        TMessageRecorder messages;
        if (fromList) {
            TCodeFormRequest request;
            // With NewCode set the window opens already inserting, so on this path its New button
            // is not clicked again further down.
            request.NewCode = true;
            OpenCodeForm(request);
            m_window = CodeForm;
        } else {
            Open(QString());
        }
        TCodeForm *window = m_window;
        // The window is shown and made active before the clicks, so that focus moves between its
        // controls as it would on screen.
        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (!fromList)
            QTest::mouseClick(window->BitBtnNew, Qt::LeftButton);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        // Comparing the whole list, not just the last text, proves that the message comes exactly
        // once.
        QCOMPARE(Texts(messages), QStringList{QStringLiteral("Missing code.")});
        QVERIFY(window->isVisible());
        QCOMPARE(window->Table1->State(), TDataSetState::Insert);
        QCOMPARE(m_fx.Count(*m_fx.Form->Code), codes);
    }

    void productFieldsOfTheCategory()
    {
        TFileForm &files = *m_fx.Form;
        // The category gets all twenty field rows, but only items 1 and 4 are described. The grid
        // runs to the last described one, so it has four rows, with the blank items 2 and 3 kept
        // in between. Grid row n therefore stands for item n + 1.
        for (int item = 1; item <= 20; ++item) {
            QVariantMap row{{"FILE", "PROD"}, {"ITEM", item}};
            if (item == 1)
                row.insert({{"DESC", "Pack size"}, {"TYPE", "Number"}, {"DECIMALS", 2}});
            if (item == 4)
                row.insert({{"DESC", "Opened"}, {"TYPE", "Date"}});
            m_fx.Add(*files.CustomFields, row);
        }
        m_fx.AddCode(QStringLiteral("PR1"), QStringLiteral("CH"), {{"PRODUCT", "PROD"}});
        TCodeForm *window = Open(QStringLiteral("PR1"));
        ShowTab(window->TabSheetProduct);
        QCOMPARE(window->GridCustom->rowCount(), 4);
        QCOMPARE(window->GridCustom->item(3, 0)->text(), QStringLiteral("Opened"));
        // A Number field is tidied as soon as the cell changes: the space goes and two decimals
        // are added, following DECIMALS. Item 1 is stored in CUSTOM1.
        window->GridCustom->item(0, 1)->setText(QStringLiteral("1 234"));
        QCOMPARE(window->GridCustom->item(0, 1)->text(), QStringLiteral("1234.00"));
        window->BitBtnOKClick();
        QCOMPARE(Code("PR1").value("CUSTOM1").toString(), QStringLiteral("1234.00"));

        // Another category without fields hides the grid.
        m_fx.AddCode(QStringLiteral("PR2"), QStringLiteral("CH"), {{"PRODUCT", "NONE"}});
        Open(QStringLiteral("PR2"));
        ShowTab(window->TabSheetProduct);
        QCOMPARE(window->GridCustom->rowCount(), 0);
    }

    void immunizationsTickedInCodeOrder()
    {
        TFileForm &files = *m_fx.Form;
        // Emptied first so that the list holds exactly the two rows added here. MMR is added
        // before DTAP to show that the list sorts by code and not by order of entry.
        m_fx.Clear(*files.ImmLookup);
        m_fx.Add(*files.ImmLookup, {{"CODE", "MMR"}, {"DESC", "Measles"}});
        m_fx.Add(*files.ImmLookup, {{"CODE", "DTAP"}, {"DESC", "Diphtheria"}});
        m_fx.AddCode(QStringLiteral("VAC"), QStringLiteral("CH"));
        TCodeForm *window = Open(QStringLiteral("VAC"));
        QListWidget *list = window->CheckListImm;
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Diphtheria"));
        // Ticked from the bottom up, so the joined text can only be DTAP+MMR if it follows the
        // list and not the order of the clicks.
        list->item(1)->setCheckState(Qt::Checked);
        list->item(0)->setCheckState(Qt::Checked);
        window->BitBtnOKClick();
        QCOMPARE(Code("VAC").value("IMM_CODE").toString(), QStringLiteral("DTAP+MMR"));
        // Opening the code again checks the other direction: the stored text is split and ticks
        // the boxes.
        Open(QStringLiteral("VAC"));
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);
    }

    void panelMembersMovedAndDeleted()
    {
        TFileForm &files = *m_fx.Form;
        m_fx.AddCode(QStringLiteral("PNL"), QStringLiteral("CH"), {{"ORD_PANEL", true}});
        const char *members[] = {"A1", "B1", "C1"};
        for (int n = 0; n < 3; ++n)
            m_fx.Add(*files.LabPanel, {{"CODE", "PNL"}, {"ITEM", n + 1}, {"INCCODE", members[n]}});
        TCodeForm *window = Open(QStringLiteral("PNL"));
        ShowTab(window->TabSheetOrders);
        QCOMPARE(window->GridPanel->rowCount(), 3);
        // A click on a disabled button does nothing, so without this check the next comparison
        // would pass for the wrong reason.
        QVERIFY(window->BitBtnMoveUp->isEnabled());

        // The first member has nowhere to go, so moving it up changes nothing. The same holds
        // below for moving the last one down.
        QTest::mouseClick(window->BitBtnMoveUp, Qt::LeftButton);
        QCOMPARE(PanelRows("PNL"), (QStringList{"1=A1", "2=B1", "3=C1"}));
        window->GridPanel->setCurrentCell(2, 0);
        QTest::mouseClick(window->BitBtnMoveDown, Qt::LeftButton);
        QCOMPARE(PanelRows("PNL"), (QStringList{"1=A1", "2=B1", "3=C1"}));
        // The two members change places while the item numbers stay 1, 2, 3. The selection follows
        // the moved member to row 1, so a further click would move the same one again.
        QTest::mouseClick(window->BitBtnMoveUp, Qt::LeftButton);
        QCOMPARE(PanelRows("PNL"), (QStringList{"1=A1", "2=C1", "3=B1"}));
        QCOMPARE(window->GridPanel->currentRow(), 1);

        TMessageRecorder messages;
        // With No all three members must remain. The selection also stays put, so the Yes further
        // down deletes C1 at item 2.
        messages.Answer(mrNo);
        QTest::mouseClick(window->BitBtnDeletePanel, Qt::LeftButton);
        QCOMPARE(PanelRows("PNL").size(), 3);
        messages.Answer(mrYes);
        QTest::mouseClick(window->BitBtnDeletePanel, Qt::LeftButton);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Are you certain you want to delete this record?"));
        // The member after the deleted one moves up from 3 to 2. Item numbers stay without gaps,
        // and codes added later carry on from the last.
        QCOMPARE(PanelRows("PNL"), (QStringList{"1=A1", "2=B1"}));
        QCOMPARE(window->GridPanel->rowCount(), 2);

        // Codes picked from the list go on after the last member.
        m_fx.AddCode(QStringLiteral("MEM1"), QStringLiteral("CH"));
        m_fx.AddCode(QStringLiteral("MEM2"), QStringLiteral("CH"));
        // Set up before the click, because the click does not return until the list closes and
        // this function is what closes it.
        WhenModalShows<TCodeList>([](TCodeList &list) {
            QVERIFY(list.BitBtnNew->isHidden());
            QAbstractItemModel *model = list.DBGrid1->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QString code = model->index(row, 0).data().toString().trimmed();
                // Select adds the row to what is already chosen. A flag that clears first would
                // leave only the last match.
                if (code == u"MEM1" || code == u"MEM2")
                    list.DBGrid1->selectionModel()->select(
                        model->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            list.BitBtnOKClick();
        });
        QTest::mouseClick(window->BitBtnAddCodes, Qt::LeftButton);
        QCOMPARE(PanelRows("PNL"), (QStringList{"1=A1", "2=B1", "3=MEM1", "4=MEM2"}));
        QCOMPARE(window->GridPanel->rowCount(), 4);
        QCOMPARE(window->GridPanel->currentRow(), 0);
    }

    void newCodeFromThisCode()
    {
        m_fx.AddCode(QStringLiteral("AMOX"), QStringLiteral("CH"),
                     {{"DESC", "Amoxicillin"}, {"FEE", Money("12.50")}, {"INVENTORY", true},
                      {"ON_HAND", 10}, {"INV_LOT", "L77"}, {"INV_EXP", QDate(2009, 1, 31)},
                      {"MED_CODE", "AMX"}});
        TCodeForm *window = Open(QStringLiteral("AMOX"));
        TDialogRecorder dialogs;
        QStringList prompts;
        // Answers for two prompts are queued. "c1" is taken as C1, which exists, so the window
        // asks again with that said in front of the question; "amox2" is then accepted as AMOX2.
        // The entry is captured by value because the loop moves on before the dialogs appear.
        for (const char *entry : {"c1", "amox2"}) {
            dialogs.Answer([&prompts, entry](QDialog &dialog) {
                auto &ask = static_cast<TAskForm &>(dialog);
                prompts << ask.LabelPrompt->text();
                ask.EditData->setText(QLatin1String(entry));
                return int(QDialog::Accepted);
            });
        }
        TMessageRecorder messages;
        messages.Answer(mrYes);
        QTest::mouseClick(window->BitBtnNewFromCode, Qt::LeftButton);
        QCOMPARE(prompts, (QStringList{"New Code (Original Code was AMOX)",
                                       "C1 is already in use. New Code (Original Code was AMOX)"}));
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Would you like to make code AMOX inactive?"));
        // The copy is only an open insert at this point; the OK that follows stores it.
        QCOMPARE(window->Table1->State(), TDataSetState::Insert);
        window->BitBtnOKClick();

        const QVariantMap copy = Code("AMOX2");
        QCOMPARE(copy.value("DESC").toString(), QStringLiteral("Amoxicillin"));
        QCOMPARE(copy.value("FEE").toString(), QStringLiteral("12.50"));
        QCOMPARE(copy.value("MED_CODE").toString(), QStringLiteral("AMX"));
        QCOMPARE(copy.value("INVENTORY").toString(), QStringLiteral("True"));
        // Quantity, lot and expiry belong to the stock of the old code, so they start empty in the
        // copy, while the inventory flag is carried over. The old code keeps its 10 on hand.
        QCOMPARE(copy.value("ON_HAND").toString(), QString());
        QCOMPARE(copy.value("INV_LOT").toString(), QString());
        QCOMPARE(copy.value("INV_EXP").toString(), QString());
        QCOMPARE(Code("AMOX").value("INACTIVE").toString(), QStringLiteral("True"));
        QCOMPARE(Code("AMOX").value("ON_HAND").toString().toDouble(), 10.0);
    }

    void coPayAmountAndPercentExcludeEachOther()
    {
        m_fx.AddCode(QStringLiteral("CP"), QStringLiteral("CH"));
        // Starts with one value from each pair, a co-pay percent and a write-off amount. Typing
        // the other half of a pair must clear the first: a co-pay of 15 empties PERCENT, a
        // write-off of 20 percent empties WO_AMOUNT.
        m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", "CP"}, {"FEE_CODE", "S1"},
                                         {"PERCENT", 10}, {"WO_AMOUNT", Money("5")}});
        TCodeForm *window = Open(QStringLiteral("CP"));
        ShowTab(window->TabSheetFee);
        QCOMPARE(window->LabelSchedule->text(), QStringLiteral("S1 - S1"));
        Type(window->DBEditCoPay, QStringLiteral("15"));
        Leave(window->DBEditCoPay);
        Type(window->DBEditWOPercent, QStringLiteral("20"));
        Leave(window->DBEditWOPercent);
        const QVariantMap fee =
            m_fx.Row(*m_fx.Form->FeeDetail, QStringLiteral("BILL_CODE"), {"CP", "S1"});
        QCOMPARE(fee.value("CO_PAY").toString(), QStringLiteral("15.00"));
        QCOMPARE(fee.value("PERCENT").toString(), QString());
        QCOMPARE(fee.value("WO_PERCENT").toString(), QStringLiteral("20.000"));
        QCOMPARE(fee.value("WO_AMOUNT").toString(), QString());
    }

    void standardFeeScheduleIsNotDeleted()
    {
        m_fx.AddCode(QStringLiteral("STD"), QStringLiteral("CH"));
        m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", "STD"}, {"FEE_CODE", "0"}});
        TCodeForm *window = Open(QStringLiteral("STD"));
        ShowTab(window->TabSheetFee);
        TMessageRecorder messages;
        QTest::mouseClick(window->BitBtnDeleteFee, Qt::LeftButton);
        // A single message means that the refusal comes at once, without first asking whether to
        // delete.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("You cannot delete the standard fee schedule."));
    }

    void appointmentColourKeptAsStoredValue()
    {
        // The stored number keeps red in its lowest byte, the reverse of the usual RRGGBB order:
        // 0x0000FF is shown as red, and blue is saved as 0xFF0000. Passing the number straight to
        // QColor would swap the two.
        m_fx.AddCode(QStringLiteral("COL"), QStringLiteral("CH"), {{"APPT_COLOR", 0x0000FF}});
        TCodeForm *window = Open(QStringLiteral("COL"));
        QCOMPARE(window->PanelColor->palette().color(QPalette::Window), QColor(Qt::red));
        TDialogRecorder dialogs;
        QColor offered;
        dialogs.Answer([&offered](QDialog &dialog) {
            auto &colors = static_cast<QColorDialog &>(dialog);
            // Read before the new colour is set, to show that the dialog opens on the colour the
            // code already has.
            offered = colors.currentColor();
            colors.setCurrentColor(QColor(0, 0, 255));
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(window->ButtonColor, Qt::LeftButton);
        QCOMPARE(offered, QColor(Qt::red));
        window->BitBtnOKClick();
        QCOMPARE(Code("COL").value("APPT_COLOR").toString().toLongLong(), 0xFF0000);
    }

    void deleteRefusedForACodeOnABill()
    {
        m_fx.AddCode(QStringLiteral("BILLED"), QStringLiteral("CH"));
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", 5}, {"CODE", "BILLED"}, {"DATE", QDate(2008, 1, 2)}});
        TCodeForm *window = Open(QStringLiteral("BILLED"));
        TMessageRecorder messages;
        // Yes is ready for a question about deleting, so it is the transaction row, and not a
        // declined question, that keeps the code.
        messages.Answer(mrYes);
        QTest::mouseClick(window->BitBtnDelete, Qt::LeftButton);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This billing code has already been used in a transaction and "
                                "cannot be deteted."));
        QVERIFY(!Code("BILLED").isEmpty());
        QCOMPARE(window->DBTextCode->text(), QStringLiteral("BILLED"));
    }

    void searchPicksFromTheCodeList()
    {
        TCodeForm *window = Open(QStringLiteral("C1"));
        // Checked after the click instead of inside the hook. It starts false, so the test also
        // fails if the list never appears.
        bool editButtonsHidden = false;
        WhenModalShows<TCodeList>([&editButtonsHidden](TCodeList &list) {
            editButtonsHidden = list.BitBtnNew->isHidden() && list.BitBtnEdit->isHidden()
                && list.BitBtnDelete->isHidden();
            list.Table1->FindKey({QStringLiteral("C2")});
            list.BitBtnOKClick();
        });
        QTest::mouseClick(window->BitBtnSearch, Qt::LeftButton);
        QVERIFY(editButtonsHidden);
        QCOMPARE(window->DBTextCode->text(), QStringLiteral("C2"));
        // The search must leave the shared Code table on its CODE index, since other users of that
        // table look codes up by it.
        QCOMPARE(m_fx.Form->Code->IndexName(), QStringLiteral("CODE"));
    }

    void okHandsTheCodeToTheListsControl()
    {
        QLineEdit *target = new QLineEdit;
        const std::unique_ptr<QLineEdit> owner(target);
        TCodeFormRequest request;
        request.RecNo = m_fx.Form->Code->Active() ? 0 : 0;
        {
            TTable codes;
            CloneTableSettings(codes, *m_fx.Form->Code);
            codes.SetIndexName(QStringLiteral("CODE"));
            codes.Open();
            QVERIFY(codes.FindKey({QStringLiteral("C2")}));
            request.RecNo = codes.RecNo();
        }
        request.Control = ControlRef(target);
        // OK writes the code into the caller's edit and then hides the window without destroying
        // it, so m_window stays valid for later tests.
        OpenCodeForm(request);
        QVERIFY(CodeForm && CodeForm->isVisible());
        m_window = CodeForm;
        QCOMPARE(CodeForm->DBTextCode->text(), QStringLiteral("C2"));
        QTest::mouseClick(CodeForm->BitBtnOK, Qt::LeftButton);
        QCOMPARE(target->text(), QStringLiteral("C2"));
        QVERIFY(!CodeForm->isVisible());
    }

    // A caller's control is for one opening: cancelled, the next opening without one hands
    // the code to nobody.
    void cancelForgetsTheCallersControl()
    {
        QLineEdit *target = new QLineEdit;
        const std::unique_ptr<QLineEdit> owner(target);
        TCodeFormRequest request;
        {
            TTable codes;
            CloneTableSettings(codes, *m_fx.Form->Code);
            codes.SetIndexName(QStringLiteral("CODE"));
            codes.Open();
            QVERIFY(codes.FindKey({QStringLiteral("C2")}));
            request.RecNo = codes.RecNo();
        }
        request.Control = ControlRef(target);
        OpenCodeForm(request);
        QVERIFY(CodeForm && CodeForm->isVisible());
        m_window = CodeForm;
        QTest::mouseClick(CodeForm->BitBtnCancel, Qt::LeftButton);
        QVERIFY(!CodeForm->isVisible());
        // The same record is asked for again but with no control. If the window still remembered
        // the old one, OK would put C2 into the edit, which must stay empty.
        TCodeFormRequest again;
        again.RecNo = request.RecNo;
        OpenCodeForm(again);
        QVERIFY(CodeForm->isVisible());
        QTest::mouseClick(CodeForm->BitBtnOK, Qt::LeftButton);
        QCOMPARE(target->text(), QString());
    }

    // Here the new code is entered in a window separate from the registered one, and plain closing
    // does the work of OK: it stores the code, fills the caller's edit and calls OnDone exactly
    // once.
    void closingHandsANewCodeToTheAppointment()
    {
        QLineEdit *procedure = new QLineEdit;
        const std::unique_ptr<QLineEdit> owner(procedure);
        int done = 0;
        TCodeFormRequest request;
        request.NewCode = true;
        // The day book's own table variable is empty: the edit takes the code.
        TTable *noTable = nullptr;
        request.DataSet = DataSetRef(noTable);
        request.Control = ControlRef(procedure);
        request.OnDone = [&done] { ++done; };
        OpenCodeForm(request);
        // The new window is not held in a global, so it is looked for first as the active window
        // and then, where activation has not happened, among the visible top-level ones.
        auto *window = qobject_cast<TCodeForm *>(QApplication::activeWindow());
        if (!window) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<TCodeForm *>(w);
                if (form && form != CodeForm && form->isVisible())
                    window = form;
            }
        }
        QVERIFY(window && window != CodeForm);
        QPointer<TCodeForm> alive(window);
        QVERIFY(window->IsInsertMode());
        Type(window->EditCode, QStringLiteral("APPT1"));
        window->close();
        QCOMPARE(procedure->text(), QStringLiteral("APPT1"));
        QCOMPARE(done, 1);
        QVERIFY(!Code("APPT1").isEmpty());
        // The window deletes itself after closing, but only once the event loop runs again, so the
        // check is repeated for a while instead of made once.
        QTRY_VERIFY(alive.isNull());
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is declared in a .cpp;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(TstCodeForm)
#include "tst_codeform.moc"
