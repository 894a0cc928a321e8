/*
 * Drives the stock receipt, category and item report windows with simulated keys and clicks, then
 * checks the table rows, message texts and report lines that result. All tests share one fixture
 * database, opened once and filled with a handful of billing codes, so changes made by one test
 * are still there for the next. For that reason a test first sets the stock of STK or empties the
 * category tables it relies on. The data functions supply the table-driven cases, and the private
 * helpers open windows, type input and read rows back.
 */
#include "billingfixture.h"
#include "../reports/reportfixture.h"

#include "billing/inventory.h"
#include "billing/itemlistform.h"
#include "billing/productform.h"
#include "billing/productlist.h"
#include "billing/receiveinventoryform.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Product categories, receiving stock and the two inventory reports.
class TstInventory : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests: its open tables, reached through Form, are the ones the helpers look
    // rows up in and the tests clear.
    TBillingFixture m_fx;

    // Looks the row up anew on each call, so a check made after a posting sees the stored values.
    // The reports test relies on an unknown code giving a map with no CODE entry.
    QVariantMap Code(const QString &code)
    {
        return m_fx.Row(*m_fx.Form->Code, QStringLiteral("CODE"), {code});
    }

    // Overwrites the quantity and average cost of an existing code, giving a test a known start
    // whatever earlier tests posted. The average goes through Money, while the quantity is a plain
    // double.
    void SetStock(const QString &code, const char *onHand, const char *average)
    {
        m_fx.SetFields(*m_fx.Form->Code, QStringLiteral("CODE"), {code},
                       {{"ON_HAND", QString::fromLatin1(onHand).toDouble()},
                        {"AVG_COST", Money(average)}});
    }

    // The custom-field rows of a category as "ITEM:DESC:TYPE:DECIMALS".
    QStringList Fields(const QString &category)
    {
        // Reads through a cursor of its own, so setting the range and walking the rows does not
        // move the table that an open window may be showing.
        auto rows = OwnCursor(*m_fx.Form->CustomFields, QStringLiteral("ITEM"));
        // The range covers items 1 to 99 of this one category, ends included. More than the
        // expected twenty rows would therefore show up in the size checks.
        rows->SetRange({category, 1}, {category, 99});
        QStringList list;
        // The three texts go into one arg call, which replaces them in a single pass, so a
        // description that happens to contain %3 is not expanded again. A blank row 1 comes out as
        // "1:::".
        for (rows->First(); !rows->Eof(); rows->Next())
            list << QStringLiteral("%1:%2:%3:%4")
                        .arg(rows->FieldByName("ITEM").AsInteger())
                        .arg(rows->FieldByName("DESC").AsString().trimmed(),
                             rows->FieldByName("TYPE").AsString().trimmed(),
                             rows->FieldByName("DECIMALS").AsString().trimmed());
        return list;
    }

    // Returns a shown window that the caller owns; the tests put it straight into a unique_ptr.
    TReceiveInventoryForm *ReceiveWindow()
    {
        TReceiveInventoryForm *window = nullptr;
        CreateLocalisedForm(window);
        window->show();
        return window;
    }

    // Keys a receipt in as staff do and presses Post.
    void Receive(TReceiveInventoryForm *window, const QString &item, const QString &quantity,
                 const QString &cost)
    {
        // The cancel handler runs before any typing, because keyClicks adds to the text an edit
        // already holds.
        window->BitBtnCancelClick();
        QTest::keyClicks(window->EditItem, item);
        // Tab takes the focus out of the item edit as it would for a user, so whatever the window
        // does on leaving that edit happens before the quantity is typed.
        QTest::keyClick(window->EditItem, Qt::Key_Tab);
        QTest::keyClicks(window->EditQuantity, quantity);
        QTest::keyClicks(window->EditCost, cost);
        QTest::mouseClick(window->BitBtnPost, Qt::LeftButton);
    }

    // Opens the category window and waits for it to become active. TypeRow depends on this, since
    // QApplication::focusWidget is null while no window of the program is active. The pointer is
    // not owned by the caller: the tests close the window through its own buttons or close, then
    // deliver the deferred deletes.
    TProductForm *Profile()
    {
        TProductForm *profile = nullptr;
        CreateLocalisedForm(profile);
        profile->FormSetup();
        profile->activateWindow();
        // A timeout only warns, so the test goes on and a later failure may really come from the
        // missing focus.
        if (!QTest::qWaitForWindowActive(profile))
            qWarning("the profile did not become active");
        return profile;
    }

    // Keys the three cells of the grid's current row as staff do: each text typed over its
    // cell and Enter to the next; a null text leaves the cell, an empty one clears it. Enter
    // past the last cell posts the row and goes on to the next.
    void TypeRow(TProductForm *profile, const QStringList &cells)
    {
        TDataGrid *grid = profile->DBGrid1;
        // Worked out again for every key, because the first key can open an editor inside the grid
        // and move the focus there. If the focus is outside the grid, the keys go to the grid
        // itself.
        const auto target = [grid] {
            QWidget *focus = QApplication::focusWidget();
            return focus && (focus == grid || grid->isAncestorOf(focus)) ? focus
                                                                        : static_cast<QWidget *>(grid);
        };
        for (const QString &text : cells) {
            // QString() is null and "" is empty but not null, and the two mean different things
            // here. For "" a space replaces the cell's text and Backspace removes the space,
            // leaving an empty cell; for a null text only Enter is sent.
            if (!text.isNull() && text.isEmpty()) {
                QTest::keyClick(target(), Qt::Key_Space);
                QTest::keyClick(target(), Qt::Key_Backspace);
            }
            for (const QChar c : text)
                QTest::keyClick(target(), c.toLatin1());
            QTest::keyClick(target(), Qt::Key_Return);
        }
    }

    // Opens the item list window in the given mode, runs a preview and returns the texts of the
    // report. An empty list means that the window or the report did not appear. The from and to
    // texts are typed into the edits, so the window must be a new one or they would add to the
    // last run's text.
    QList<TStoredItem> PreviewItems(int mode, const QString &from, const QString &to,
                                    bool allCodes)
    {
        OpenItemList(mode);
        TItemListForm *form = ItemListForm;
        if (!form)
            return {};
        QTest::keyClicks(form->MaskEditFrom, from);
        QTest::keyClicks(form->MaskEditTo, to);
        if (allCodes)
            form->RadioButtonAll->setChecked(true);
        // Cleared first so that a pointer left by an earlier report cannot pass for the result of
        // this click.
        ReportForm = nullptr;
        QTest::mouseClick(form->BitBtnPreview, Qt::LeftButton);
        if (!ReportForm)
            return {};
        // The texts are taken before the report is closed, as the form may not outlive the close.
        const QList<TStoredItem> items = StoredTexts(*ReportForm);
        ReportForm->close();
        return items;
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips every test in the class, so a run without the engine does not count
        // as a failure.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SecurityOff();
        // STK starts without a quantity and the tests set it. STK2 sits exactly on its reorder
        // point of 5 and STK3 one above it, which the reorder report test needs. OV is the code
        // refused as not being inventory, and FRM1 points to category A1 for the delete test.
        m_fx.AddCode("STK", "PC", {{"INVENTORY", true}, {"DESC", "Contact lens solution"}});
        m_fx.AddCode("STK2", "PC", {{"INVENTORY", true}, {"REORDER", 5.0}, {"ON_HAND", 5.0}});
        m_fx.AddCode("STK3", "PC", {{"INVENTORY", true}, {"REORDER", 5.0}, {"ON_HAND", 6.0}});
        m_fx.AddCode("OV", "CH");
        m_fx.AddCode("PAY", "PP");
        m_fx.AddCode("FRM1", "PC", {{"PRODUCT", "A1"}});
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void theAverageCostIsInWholeCents_data()
    {
        QTest::addColumn<double>("onHand");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("expected");
        // The cost is the total for the receipt, not a unit price: (10 x 2.00 + 15.00) / 15 =
        // 2.333, kept as 2.33.
        QTest::newRow("weighted") << 10.0 << 2.00 << 5.0 << 15.00 << 2.33;
        QTest::newRow("nothing on hand") << 0.0 << 0.0 << 4.0 << 10.00 << 2.50;
        // A tie goes to the even cent: 0.25 / 2 = 0.125 gives 0.12, while 0.27 / 2 = 0.135 in the
        // next row gives 0.14. Rounding halves up would give 0.13 for the first.
        QTest::newRow("half a cent to even") << 1.0 << 0.25 << 1.0 << 0.00 << 0.12;
        QTest::newRow("half a cent up to even") << 1.0 << 0.27 << 1.0 << 0.00 << 0.14;
        // Here -2 + 2 leaves a quantity of zero to divide by, so the old average stays and the
        // 9.00 has no effect.
        QTest::newRow("nothing left: average kept") << -2.0 << 3.10 << 2.0 << 9.00 << 3.10;
    }

    void theAverageCostIsInWholeCents()
    {
        QFETCH(double, onHand);
        QFETCH(double, average);
        QFETCH(double, quantity);
        QFETCH(double, cost);
        QFETCH(double, expected);
        QCOMPARE(ReceivedAverageCost(onHand, average, quantity, cost), expected);
    }

    void receivingPostsTheStock()
    {
        SetStock("STK", "10", "2.00");
        std::unique_ptr<TReceiveInventoryForm> window(ReceiveWindow());
        TMessageRecorder messages;
        // Typed in lower case on purpose: the receipt must still reach the code stored as STK. The
        // new average is (20.00 + 15.00) / 15, so 2.33, and the quantity 10 + 5.
        Receive(window.get(), "stk", "5", "15.00");
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Code("STK").value("AVG_COST").toDouble(), 2.33);
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), 15.0);
        // The edits are cleared for the next item.
        QVERIFY(window->EditItem->text().isEmpty() && window->EditCost->text().isEmpty());

        // Stock short by exactly what arrives ends at nothing, its average kept.
        SetStock("STK", "-2", "3.10");
        Receive(window.get(), "STK", "2", "9.00");
        QCOMPARE(Code("STK").value("AVG_COST").toDouble(), 3.10);
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), 0.0);
    }

    // Each row breaks one rule and names both the message and the object name of the edit that
    // must hold the focus afterwards.
    void receivingRefuses_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("unknown code") << "NOPE" << "1" << "Invalid billing code." << "EditItem";
        QTest::newRow("service") << "OV" << "1"
                                 << "Billing code entered is not an inventory item."
                                 << "EditItem";
        QTest::newRow("zero") << "STK" << "0" << "Invalid quantity entered." << "EditQuantity";
        QTest::newRow("negative") << "STK" << "-3" << "Invalid quantity entered."
                                  << "EditQuantity";
    }

    void receivingRefuses()
    {
        QFETCH(QString, item);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        SetStock("STK", "10", "2.00");
        std::unique_ptr<TReceiveInventoryForm> window(ReceiveWindow());
        window->activateWindow();
        TMessageRecorder messages;
        Receive(window.get(), item, quantity, "5.00");
        // Comparing the whole list also proves that just one message came up, with no second
        // complaint after the first.
        QCOMPARE(Texts(messages), QStringList{message});
        // This asks the window for its own focus child, which is known even when the window is not
        // the active one.
        QCOMPARE(window->focusWidget() ? window->focusWidget()->objectName() : QString(), focus);
        // STK must be untouched in every case, including those where another code was typed.
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), 10.0);
        QCOMPARE(Code("STK").value("AVG_COST").toDouble(), 2.0);
    }

    void aCodeHeldElsewhereIsNotReceived()
    {
        SetStock("STK", "10", "2.00");
        // A second session plays another workstation. The cursor is declared after it and so is
        // destroyed before it.
        auto other = m_fx.OtherSession(QStringLiteral("STOCKROOM"));
        auto codes = m_fx.OtherCursor(*other, *m_fx.Form->Code, QStringLiteral("CODE"));
        QVERIFY(codes->FindKey({QStringLiteral("STK")}));
        // Edit without Post keeps the record held while the receipt is tried; without it the
        // receipt would go through.
        codes->Edit();
        std::unique_ptr<TReceiveInventoryForm> window(ReceiveWindow());
        TMessageRecorder messages;
        Receive(window.get(), "STK", "5", "15.00");
        QCOMPARE(Texts(messages),
                 QStringList{"Billing code in use by another user or process."});
        // The hold is dropped without saving, so the values read next show whether the refused
        // receipt wrote anything.
        codes->Cancel();
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), 10.0);
        QCOMPARE(Code("STK").value("AVG_COST").toDouble(), 2.0);
    }

    void aNewCategoryGetsTwentyFields()
    {
        m_fx.Clear(*m_fx.Form->Product);
        m_fx.Clear(*m_fx.Form->CustomFields);
        TProductForm *profile = Profile();
        // Becomes null by itself if the window is deleted, so the last check never touches a dead
        // object.
        const QPointer<TProductForm> guard(profile);
        // With no category the window starts a new one.
        QVERIFY(profile->InsertMode());
        QVERIFY(!profile->EditCode->isReadOnly());
        QCOMPARE(profile->DBGrid1->model()->rowCount(), 0);
        TMessageRecorder messages;
        QTest::keyClicks(profile->EditCode, "frames");
        QTest::keyClicks(profile->DBEditDesc, "Frames");
        // Entering the grid stores the category and makes its rows.
        profile->DBGrid1->setFocus();
        QCOMPARE(Texts(messages), QStringList{});
        QVERIFY(!profile->InsertMode());
        // The code was typed as "frames" and is looked up as FRAMES, so it must have been stored
        // in capitals.
        QCOMPARE(m_fx.Row(*m_fx.Form->Product, "CODE", {"FRAMES"}).value("DESC").toString(),
                 QStringLiteral("Frames"));
        QCOMPARE(Fields("FRAMES").size(), 20);
        QCOMPARE(Fields("FRAMES").first(), QStringLiteral("1:::"));
        QCOMPARE(Fields("FRAMES").last(), QStringLiteral("20:::"));
        QCOMPARE(profile->DBGrid1->model()->rowCount(), 20);

        // Types go in by their first letter; a row without a label keeps neither type nor
        // decimals.
        profile->DBGrid1->setCurrentIndex(profile->DBGrid1->model()->index(0, 0));
        // "d" becomes Date, and "num" in the next row becomes Number with 2 decimals. "x" in the
        // third row begins no known type, so that type stays blank. Each call leaves the grid on
        // the following row, which is why the three calls need no positioning between them.
        TypeRow(profile, {"Colour", "d", QString()});
        TypeRow(profile, {"Width", "num", "2"});
        TypeRow(profile, {"Bridge", "x", QString()});
        QCOMPARE(Fields("FRAMES").mid(0, 3),
                 (QStringList{"1:Colour:Date:", "2:Width:Number:2", "3:Bridge::"}));
        // After three rows the grid stands on the fourth, so two steps up reach row 2, Width.
        // Clearing its label must also remove Number and 2, though those two cells are only passed
        // with Enter.
        QTest::keyClick(profile->DBGrid1, Qt::Key_Up);
        QTest::keyClick(profile->DBGrid1, Qt::Key_Up);
        TypeRow(profile, {"", QString(), QString()});
        QCOMPARE(Fields("FRAMES").at(1), QStringLiteral("2:::"));
        // Down on the last row adds none.
        profile->DBGrid1->setCurrentIndex(profile->DBGrid1->model()->index(19, 0));
        QTest::keyClick(profile->DBGrid1, Qt::Key_Down);
        QCOMPARE(Fields("FRAMES").size(), 20);
        QTest::mouseClick(profile->BitBtnOK, Qt::LeftButton);
        // A delete requested with deleteLater waits for the event loop, which is not running here,
        // so it is delivered by hand. The check then accepts a window that is either deleted or
        // just hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull() || guard->isHidden());
    }

    void aCategoryCodeIsChecked()
    {
        m_fx.Clear(*m_fx.Form->Product);
        m_fx.Clear(*m_fx.Form->CustomFields);
        // Added directly to the table, so this category has no field rows; the count of 0 below
        // depends on that.
        m_fx.Add(*m_fx.Form->Product, {{"CODE", "LENS"}, {"DESC", "Lenses"}});
        TProductForm *profile = Profile();
        QVERIFY(!profile->InsertMode());
        QVERIFY(profile->EditCode->isReadOnly());
        QCOMPARE(profile->EditCode->text(), QStringLiteral("LENS"));
        TMessageRecorder messages;
        QTest::mouseClick(profile->BitBtnNew, Qt::LeftButton);
        QVERIFY(profile->InsertMode());
        // The first OK is pressed with an empty code and the second with "lens", which clashes
        // with LENS whatever its case. Both must leave the window in place so that the entry can
        // be corrected.
        QTest::mouseClick(profile->BitBtnOK, Qt::LeftButton);
        QTest::keyClicks(profile->EditCode, "lens");
        QTest::mouseClick(profile->BitBtnOK, Qt::LeftButton);
        QCOMPARE(Texts(messages),
                 (QStringList{"Missing Product code.", "Product code already on file."}));
        QCOMPARE(profile->focusWidget(), profile->EditCode);
        QCOMPARE(m_fx.Count(*m_fx.Form->Product), 1);
        // A refused code must not leave field rows behind for a category that was never stored.
        QCOMPARE(m_fx.Count(*m_fx.Form->CustomFields), 0);
        QTest::mouseClick(profile->BitBtnCancel, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_fx.Count(*m_fx.Form->Product), 1);
    }

    void deletingACategoryTakesItsFields()
    {
        m_fx.Clear(*m_fx.Form->Product);
        m_fx.Clear(*m_fx.Form->CustomFields);
        for (const char *code : {"A1", "B1"}) {
            m_fx.Add(*m_fx.Form->Product, {{"CODE", code}, {"DESC", code}});
            // A separate table with the same settings adds the rows, and it goes out of scope
            // before the window opens.
            TTable fields;
            CloneTableSettings(fields, *m_fx.Form->CustomFields);
            fields.Open();
            AddCategoryFields(fields, QLatin1String(code));
        }
        TProductForm *profile = Profile();
        QCOMPARE(profile->EditCode->text(), QStringLiteral("A1"));
        TMessageRecorder messages;
        // The answer is set before the click because the question is asked and answered while the
        // click is being handled.
        messages.Answer(mrNo);
        QTest::mouseClick(profile->BitBtnDelete, Qt::LeftButton);
        QCOMPARE(m_fx.Count(*m_fx.Form->Product), 2);
        messages.Answer(mrYes);
        QTest::mouseClick(profile->BitBtnDelete, Qt::LeftButton);
        QCOMPARE(Texts(messages), (QStringList{"Delete Product?", "Delete Product?"}));
        QCOMPARE(m_fx.Count(*m_fx.Form->Product), 1);
        QVERIFY(Fields("A1").isEmpty());
        QCOMPARE(Fields("B1").size(), 20);
        // Deleting a category leaves the billing codes that name it alone: FRM1 still holds A1,
        // which no longer exists.
        QCOMPARE(Code("FRM1").value("PRODUCT").toString(), QStringLiteral("A1"));
        // The window moves on to the remaining category and shows its rows instead of starting a
        // new one.
        QCOMPARE(profile->EditCode->text(), QStringLiteral("B1"));
        QCOMPARE(profile->DBGrid1->model()->rowCount(), 20);
        profile->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void theCategoryListFindsAndKeepsItsSort()
    {
        m_fx.Clear(*m_fx.Form->Product);
        m_fx.Add(*m_fx.Form->Product, {{"CODE", "ZED"}, {"DESC", "Alpha things"}});
        m_fx.Add(*m_fx.Form->Product, {{"CODE", "ABC"}, {"DESC", "Zulu things"}});
        {
            // The inner block destroys the first list before the checks on the table's index and
            // on the remembered sort.
            TProductList list;
            list.show();
            QCOMPARE(list.ComboBoxSort->currentIndex(), 0);
            // The descriptions run opposite to the codes, so "z" tells the two sorts apart: by
            // code it finds ZED, by description "Zulu things", which is ABC.
            QTest::keyClicks(list.EditFind, "z");
            QCOMPARE(m_fx.Form->Product->FieldByName("CODE").AsString().trimmed(),
                     QStringLiteral("ZED"));
            list.ComboBoxSort->setCurrentIndex(1);
            // Setting the index from code does not emit the combo box's activated signal, so this
            // direct call makes sure the handler runs.
            list.ComboBoxSortChange();
            QCOMPARE(m_fx.Form->Product->FieldByName("CODE").AsString().trimmed(),
                     QStringLiteral("ABC"));
            QTest::keyClick(list.DBGrid1, Qt::Key_Return);
            QCOMPARE(list.ResultCode, 13);
        }
        // The list works on the shared Product table, so that table must be back in code order
        // although the last sort was by description. Other code searches it by CODE.
        QCOMPARE(m_fx.Form->Product->IndexName(), QStringLiteral("CODE"));
        // The sort chosen comes back next time.
        TProductList again;
        again.show();
        QCOMPARE(again.ComboBoxSort->currentIndex(), 1);
        again.HideEditButtons();
        QVERIFY(again.BitBtnNew->isHidden() && again.BitBtnDelete->isHidden());
        again.BitBtnCancelClick();
        QCOMPARE(again.ResultCode, 0);
    }

    // Mode 1 is the listing and mode 2 the reorder report. Codes must match exactly and in order,
    // while kinds are texts that need only appear somewhere, be they quantities or type names. The
    // limits include their own code: PAY is listed both as the start and as the end of a range.
    void theReportsListTheRightCodes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allCodes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("reorder: at the point, not one above")
            << 2 << "" << "" << false << "Inventory Reorder Report" << QStringList{"STK2"}
            << QStringList{"5.000000"};
        QTest::newRow("inventory only, open range")
            << 1 << "" << "" << false << "Inventory Listing"
            << QStringList{"STK", "STK2", "STK3"} << QStringList{"3.000000", "6.000000"};
        QTest::newRow("all codes from a code")
            << 1 << "PAY" << "" << true << "Billing Code List"
            << QStringList{"PAY", "STK", "STK2", "STK3"}
            << QStringList{"Payment", "Inventory"};
        QTest::newRow("all codes to a code")
            << 1 << "" << "PAY" << true << "Billing Code List"
            << QStringList{"FRM1", "OV", "PAY"} << QStringList{"Service", "Payment"};
    }

    void theReportsListTheRightCodes()
    {
        QFETCH(int, mode);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allCodes);
        QFETCH(QString, title);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, kinds);
        // Earlier tests leave STK with other quantities, and the open-range case expects 3.000000
        // in print.
        SetStock("STK", "3", "2.00");
        const QList<TStoredItem> items = PreviewItems(mode, from, to, allCodes);
        QVERIFY(!items.isEmpty());
        QStringList texts;
        for (const TStoredItem &item : items)
            texts << item.text;
        QVERIFY2(texts.contains(title), qPrintable(texts.join('|')));
        QStringList printed;
        // Picks the code column out of all the report's texts: first column, plain font, and a
        // text that is really a code on file. The last test drops headings that share that place,
        // and it comes last because it looks the text up in the table.
        for (const TStoredItem &item : items)
            if (item.col == 0 && item.font == 0 && Code(item.text).value("CODE").isValid())
                printed << item.text;
        QCOMPARE(printed, codes);
        for (const QString &kind : kinds)
            QVERIFY2(texts.contains(kind), qPrintable(kind));
        // The window goes after a run; the next use makes it again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A window that survived would bring its typed limits and its All choice into the next
        // case.
        QVERIFY(!ItemListForm);
    }
};

QTEST_MAIN(TstInventory)
#include "tst_inventory.moc"
