/*
 * Tests the template designer, its text, box and image dialogs, and the two text editors that work
 * on the same stored templates. A slot stores a template with Define(), opens a designer or a
 * registered editor on it, acts through handlers or real mouse and key events, and compares the
 * stored text line by line with StoredText(). Dialogs and messages are answered by recorders,
 * whose answers must be queued before the action that asks. Template lines are counted from 0
 * here, and a design item's Tag is the line it came from. The slots share one practice, the
 * registered editors and the replaced beep and image hooks.
 */
#include "reportfixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "reports/customformform.h"
#include "reports/customstatementform.h"
#include "reports/formbox.h"
#include "reports/formdesigner.h"
#include "reports/formimage.h"
#include "reports/formpalette.h"
#include "reports/formtext.h"
#include "reports/reportfiles.h"
#include "reports/reportlistform.h"
#include "reports/reportsforms.h"
#include "reports/searchlineform.h"
#include "reports/searchtextform.h"
#include "reports/templateeditor.h"
#include "shell/maincommands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsView>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// A claim template; line 12 holds an item of the claim total.
const QStringList kClaim = {
    "[FONTS]",                                   // 0
    "Font 1 = Arial, 10, Normal, Black",         // 1
    "[END FONTS]",                               // 2
    "[INSURANCE FORM]",                          // 3
    "   [\"Total\",0.5,0,1.5,LEFT,Font 1];",     // 4
    "[\"Fixed\",1,2,1,LEFT,Font 1]",             // 5
    "[END INSURANCE FORM]",                      // 6
    "[PATIENT INFORMATION]",                     // 7
    "[Patient:LastName,0.5,0,2,LEFT,Font 1]",    // 8
    "[END PATIENT INFORMATION]",                 // 9
    "[CLAIM TOTAL]",                             // 10
    "* the total line",                          // 11
    "    [\"Sum\",2,0,1,RIGHT,Font 1]",          // 12
    "[END CLAIM TOTAL]",                         // 13
    "[SERVICE DETAIL]",                          // 14
    "[END SERVICE DETAIL]",                      // 15
};

// A claim template with every section of its kind, margins, a line shared by three labels
// and a box, with values the screen's pixels cannot hold exactly.
const QStringList kShared = {
    "[FONTS]",                                                   // 0
    "Font 1 = Arial, 10, Normal, Black",                         // 1
    "[END FONTS]",                                               // 2
    "[MARGIN]",                                                  // 3
    "TOP=0.5",                                                   // 4
    "LEFT=0.5",                                                  // 5
    "[END MARGIN]",                                              // 6
    "[INSURANCE FORM]",                                          // 7
    "[\"Date\",0,0,1,left,1][\"Patient\",1,0,1.4,left,1][\"Description\",2.4,0,3.5,left,1];", // 8
    "[END INSURANCE FORM]",                                      // 9
    "[PATIENT INFORMATION]",                                     // 10
    "[END PATIENT INFORMATION]",                                 // 11
    "[SERVICE DETAIL]",                                          // 12
    "[END SERVICE DETAIL]",                                      // 13
    "[CLAIM TOTAL]",                                             // 14
    "  [{Box, 0.3, 1.7, 2.45, 0.33, -2, Red, Blue}]",            // 15
    "[END CLAIM TOTAL]",                                         // 16
};

// Only counts up; a slot that checks it sets it to 0 first.
int g_beeps = 0;
// Kept at file level because the image chooser set in pictureFromFile() is a lambda without
// captures.
QString g_chosenImage;
void CountBeep()
{
    ++g_beeps;
}

// Stored templates use CR LF between lines, so the checks split the stored text on the same pair.
QString Joined(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// The four named fields are inserted last, so they replace entries of the same name in more.
void Define(const QString &code, const QString &type, const QString &formData,
            const QVariantMap &more = {})
{
    QVariantMap row = more;
    row.insert("CODE", code);
    row.insert("TYPE", type);
    row.insert("DESC", "Definition " + code);
    row.insert("FORMDATA", formData);
    AddThroughOwnCursor(*FileForm->ReportHeader, row);
    // The row was added through another cursor; the refresh lets the shared header find it.
    FileForm->ReportHeader->Refresh();
}

// Opens the caller's table on the definitions and returns that same table, so a FindKey() by code
// can follow directly. The caller's table must outlive the result. Using a separate cursor leaves
// the shared ReportHeader where the form under test has put it.
TTable &OwnHeader(TTable &table)
{
    CloneTableSettings(table, *FileForm->ReportHeader);
    table.Open();
    table.SetIndexName(QStringLiteral("CODE"));
    return table;
}

// A missing definition gives "<missing>", so it cannot be mistaken for one whose field is empty.
QString StoredText(const QString &code, const char *field = "FORMDATA")
{
    TTable table;
    if (!OwnHeader(table).FindKey({code}))
        return QStringLiteral("<missing>");
    return table.FieldByName(QLatin1String(field)).AsString();
}

bool Exists(const QString &code)
{
    TTable table;
    return OwnHeader(table).FindKey({code});
}

int ItemOn(TFormDesigner &designer, int line)
{
    const QList<TDesignItem> &items = designer.Design().Items;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).Tag == line)
            return i;
    return -1;
}

// Deferred deletions are sent explicitly because processEvents() does not reliably deliver them
// outside the event loop that posted them. What they trigger is then processed.
void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The button is looked up by object name and used unchecked, so the dialog must have a push button
// called BitBtnOK.
void ClickOk(QDialog &dialog)
{
    dialog.findChild<QPushButton *>(QStringLiteral("BitBtnOK"))->click();
}

} // namespace

class TstDesigner : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;

    // ReportCode must be set before FormSetup(), which loads the definition it names. The caller
    // owns the designer, so it is destroyed at the end of the slot even when a check fails and
    // returns early.
    std::unique_ptr<TFormDesigner> Designer(const QString &code)
    {
        auto designer = std::make_unique<TFormDesigner>();
        designer->ReportCode = code;
        designer->FormSetup();
        return designer;
    }

private slots:
    void initTestCase()
    {
        // A non-empty result is the reason the practice could not start; QSKIP then returns before
        // the forms are registered.
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ResetFormRegistry();
        RegisterReportForms();
        // From here on a beep of the template editors is counted, so a failed search can be
        // checked.
        TemplateBeep = CountBeep;
    }
    void cleanupTestCase()
    {
        // The forms are deleted while the practice is still running, since they work on its
        // tables. Either pointer may be null if its form was never created, which delete accepts.
        delete CustomFormForm;
        delete CustomStatementForm;
        ResetFormRegistry();
        m_practice.Stop();
    }

    void editingOnThePage()
    {
        Define("CUT", "S", Joined(kClaim));
        auto designer = Designer("CUT");
        TMessageRecorder messages;
        // Nothing is selected yet, so a message appears instead of a dialog. Together with the
        // next call it accounts for both messages counted at the end.
        designer->PropertiesClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No item is currently selected on the form."));
        designer->SelectItems({ItemOn(*designer, 4), ItemOn(*designer, 5)});
        designer->PropertiesClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("More than one item is currently selected on the form."));
        // The rubber band only selects while nothing is selected, and only whole items.
        designer->SelectItems({});
        const TDesignItem &fixed = designer->Design().Items.at(ItemOn(*designer, 5));
        // The band reaches 2 pixels beyond the label on each side, so it holds "Fixed" whole,
        // while "Total" lies outside.
        designer->SelectDrag(QPoint(fixed.Left - 2, fixed.Top - 2),
                             QPoint(fixed.Left + fixed.Width + 2, fixed.Top + fixed.Height + 2));
        QCOMPARE(designer->SelectedItems(), QList<int>{ItemOn(*designer, 5)});
        // One step down and one back leave the position as it was; otherwise the pasted label
        // below would land elsewhere.
        designer->MoveSelection(0, 1);
        designer->MoveSelection(0, -1);
        designer->CutClick();
        designer->SaveForm();
        QStringList expected = kClaim;
        // Once selected, an item's line is written in the fixed form.
        expected[4] = QStringLiteral("   [\"Total\",0.500,0.000,1.500,LEFT,Font 1];");
        expected[5] = QString();
        QCOMPARE(StoredText("CUT").split("\r\n"), expected);
        // Pasted back, it becomes new in the default section, 10 pixels further.
        designer->PasteClick();
        designer->SaveForm();
        expected.insert(6, QStringLiteral("[\"Fixed\",1.104,2.104,1.000,LEFT,Font 1]"));
        QCOMPARE(StoredText("CUT").split("\r\n"), expected);
        QCOMPARE(messages.Count(), 2);
    }

    void draggingOverLabelsSelectsThem()
    {
        Define("DRAG", "S", Joined(kClaim));
        auto designer = Designer("DRAG");
        designer->resize(900, 700);
        designer->show();
        // The drag uses positions in the view, which are only settled once the window is on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
        auto *view = designer->findChild<QGraphicsView *>(QStringLiteral("DesignPanel"));
        QVERIFY(view);
        // A QGraphicsView receives its mouse events through the viewport, so that is the widget to
        // send them to.
        QWidget *page = view->viewport();
        const TDesignItem &total = designer->Design().Items.at(ItemOn(*designer, 4));
        const TDesignItem &sum = designer->Design().Items.at(ItemOn(*designer, 12));
        // Items are placed in scene coordinates and mouse events in viewport ones; this converts,
        // so scrolling or centring of the page does not matter.
        const auto onPage = [view](int x, int y) { return view->mapFromScene(QPointF(x, y)); };
        // Presses at the first point, moves through the others and releases at the last. The
        // points between matter, since a band is followed along its way and not only by its two
        // ends.
        const auto drag = [page](const QList<QPoint> &path) {
            QTest::mousePress(page, Qt::LeftButton, {}, path.first());
            for (const QPoint &at : path.mid(1))
                QTest::mouseMove(page, at);
            QTest::mouseRelease(page, Qt::LeftButton, {}, path.last());
        };

        // A band from blank page that passes over "Total" and ends beside it selects that
        // label, though it does not hold it whole.
        const QPoint blank = onPage(total.Left + total.Width + 100, total.Top + 2);
        // The press must land on bare page: on a label it would not start a band.
        QVERIFY(!view->itemAt(blank));
        const QPoint below = onPage(total.Left + total.Width - 10, total.Top + 60);
        QVERIFY(!view->itemAt(below));
        // The band runs from 100 pixels right of "Total" to 10 pixels inside its right edge and
        // ends 60 pixels below its top, so it covers just the last 10 pixels of the label's width.
        // The middle point lies on the label itself.
        drag({blank, onPage(total.Left + total.Width - 10, total.Top + 6), below});
        QCOMPARE(designer->SelectedItems(), QList<int>{ItemOn(*designer, 4)});

        // A new band clears it; one drawn around "Sum" selects that one whole.
        const QPoint above = onPage(sum.Left - 3, sum.Top - 3);
        QVERIFY(!view->itemAt(above));
        const QPoint past = onPage(sum.Left + sum.Width + 3, sum.Top + sum.Height + 3);
        drag({above, past});
        // "Total" is gone from the selection, so the second band replaced the first result instead
        // of adding to it.
        QCOMPARE(designer->SelectedItems(), QList<int>{ItemOn(*designer, 12)});
        // The window is released with an item still selected.
        designer->hide();
    }

    void closingAsks()
    {
        Define("ASK", "S", Joined(kClaim));
        auto designer = Designer("ASK");
        designer->show();
        TMessageRecorder messages;
        messages.Answer(mrCancel);
        // Nothing was edited, yet closing still asks; Cancel must then leave the designer open.
        designer->reject();
        QCOMPARE(messages.Last().text, QStringLiteral("Save Changes to Form?"));
        QVERIFY(designer->isVisible());
        // F9 on the item of line 12 hands line 12 to the text editor and asks nothing.
        designer->SelectItems({ItemOn(*designer, 12)});
        designer->ShowFormDetailClick();
        // Still the one message from reject(): going over to the text editor closes the designer
        // without the question.
        QCOMPARE(messages.Count(), 1);
        QVERIFY(!designer->isVisible());
        QVERIFY(CustomStatementForm);
        TTemplateEditor *editor = CustomStatementForm->JvEditor1;
        QCOMPARE(editor->CaretLine(), 13);
        // The selected text is already in the fixed form, because the item was selected in the
        // designer. The four blanks that indent the line are not part of the selection.
        QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("[\"Sum\",2.000,0.000,1.000,RIGHT,Font 1]"));
        QVERIFY(CustomStatementForm->StatusBar1->currentMessage().startsWith(
            QStringLiteral("  Line: 13 Column: ")));
        CustomStatementForm->BitBtnCancelClick();
    }

    void formDetailFromTheDesigner()
    {
        Define("FD", "F",
               Joined({"[FONTS]", "Font 1 = Arial, 10, Normal, Black", "[END FONTS]", "[FORM HEADING]",
                       "[END FORM HEADING]", "[FORM DETAIL]", "  [\"Name\",1,0,2,LEFT,Font 1]",
                       "[END FORM DETAIL]"}));
        auto designer = Designer("FD");
        designer->SelectItems({ItemOn(*designer, 6)});
        TMessageRecorder messages;
        designer->ShowFormDetailClick();
        QCOMPARE(messages.Count(), 0);
        QVERIFY(CustomFormForm);
        // The item belongs to the form detail, so the page at index 1 has to be in front and its
        // memo has to hold the selection.
        QCOMPARE(CustomFormForm->PageControl1->currentIndex(), 1);
        // Here the selection takes in the whole line with its two leading blanks, unlike in the
        // statement editor.
        QCOMPARE(CustomFormForm->MemoDetail->textCursor().selectedText(),
                 QStringLiteral("  [\"Name\",1.000,0.000,2.000,LEFT,Font 1]"));
        // The requested line is back at 0 once the jump has been made.
        QCOMPARE(CustomFormForm->GotoLine, 0);
        CustomFormForm->BitBtnCancelClick();
    }

    void textDialog()
    {
        Define("TXT", "S", Joined(kClaim));
        auto designer = Designer("TXT");
        TDialogRecorder dialogs;
        // A data label opens in data mode with its file and field.
        bool dataMode = false;
        bool memoShown = true;
        QString file, field;
        // The handler runs inside PropertiesClick() and its return value serves as the dialog's
        // result. It only copies values out: QVERIFY and QCOMPARE leave with a plain return, which
        // a lambda returning int cannot contain, so the checks follow the call.
        dialogs.Answer([&](QDialog &dialog) {
            auto &text = static_cast<TFormText &>(dialog);
            dataMode = text.CheckBoxData->isChecked();
            // isHidden() looks at the memo's own state; isVisible() would be false whenever the
            // dialog itself is not on screen.
            memoShown = !text.Memo1->isHidden();
            file = text.ComboBoxFile->currentText();
            field = text.ComboBoxField->currentText();
            return int(TFormText::CancelResult);
        });
        designer->SelectItems({ItemOn(*designer, 8)});
        designer->PropertiesClick();
        QVERIFY(dataMode);
        QVERIFY(!memoShown);
        QCOMPARE(file, QStringLiteral("Patient"));
        // The template writes the field as LastName, the list shows it as LASTNAME. Saving below
        // still writes LastName, so the spelling in the template survives.
        QCOMPARE(field, QStringLiteral("LASTNAME"));

        // A plain label shows the memo with its text and empty lists; clearing Top lets it
        // follow the flow.
        int fieldCount = -1;
        QString memo;
        dialogs.Answer([&](QDialog &dialog) {
            auto &text = static_cast<TFormText &>(dialog);
            dataMode = text.CheckBoxData->isChecked();
            memo = text.Memo1->toPlainText();
            file = text.ComboBoxFile->currentText();
            fieldCount = text.ComboBoxField->count();
            // An empty Top is stored as 0.000, so the line of "Fixed" goes from a top of 2 to 0.
            text.EditTop->clear();
            ClickOk(text);
            return text.ResultCode;
        });
        designer->SelectItems({ItemOn(*designer, 5)});
        designer->PropertiesClick();
        QVERIFY(!dataMode);
        QCOMPARE(memo, QStringLiteral("Fixed"));
        QCOMPARE(file, QString());
        QCOMPARE(fieldCount, 0);

        // Another section: the old line is emptied, the label goes before that section's end.
        dialogs.Answer([](QDialog &dialog) {
            auto &text = static_cast<TFormText &>(dialog);
            text.ComboBoxSection->setCurrentText(QStringLiteral("Service Detail"));
            ClickOk(text);
            return text.ResultCode;
        });
        designer->SelectItems({ItemOn(*designer, 4)});
        designer->PropertiesClick();
        designer->SaveForm();
        QStringList expected = kClaim;
        // Moving to another section empties the old line but keeps it, as cutting does, so the
        // lines in between stay where they were.
        expected[4] = QString();
        expected[5] = QStringLiteral("[\"Fixed\",1.000,0.000,1.000,LEFT,Font 1]");
        // The data label was selected (and cancelled): it is written in the fixed form.
        expected[8] = QStringLiteral("[Patient:LastName,0.500,0.000,2.000,LEFT,Font 1]");
        expected.insert(15, QStringLiteral("[\"Total\",0.500,0.000,1.500,LEFT,Font 1]"));
        QCOMPARE(StoredText("TXT").split("\r\n"), expected);
    }

    // Staff click a label on the page, change its text through "Format Text" (F5) and save
    // in each of the three ways: the stored text holds the new caption, and nothing else on
    // its line changes.
    void textChangeIsSaved_data()
    {
        // Each row's value picks the way of saving in the test function and also supplies part of
        // the definition's code.
        QTest::addColumn<QString>("save");
        QTest::newRow("File, Save") << "menu";
        QTest::newRow("F12") << "F12";
        QTest::newRow("closing, Save Changes Yes") << "close";
    }
    void textChangeIsSaved()
    {
        QFETCH(QString, save);
        // The first three letters make a separate code for each row, TXSMEN, TXSF12 and TXSCLO, so
        // no row reads what another has stored.
        const QString code = QStringLiteral("TXS") + save.left(3).toUpper();
        Define(code, "S", Joined(kShared));
        auto designer = Designer(code);
        designer->resize(1000, 800);
        designer->show();
        designer->activateWindow();
        // Key events for shortcuts such as F5 and F12 need an active window, so the test waits for
        // it.
        QVERIFY(QTest::qWaitForWindowActive(designer.get()));
        auto *view = designer->findChild<QGraphicsView *>(QStringLiteral("DesignPanel"));
        const TDesignItem &label = designer->Design().Items.at(ItemOn(*designer, 8) + 2);
        QCOMPARE(label.Caption, QStringLiteral("Description"));
        // A real click 10 pixels right and 3 down from the label's corner, so that the page's own
        // hit testing does the selecting.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->mapFromScene(QPointF(label.Left + 10, label.Top + 3)));
        QCOMPARE(designer->SelectedItems(), QList<int>{ItemOn(*designer, 8) + 2});

        TDialogRecorder dialogs;
        dialogs.Answer([](QDialog &dialog) {
            auto &text = static_cast<TFormText &>(dialog);
            text.show();
            text.Memo1->setFocus();
            // Ctrl+A selects the old caption, so the typing replaces it instead of adding to it.
            QTest::keyClick(text.Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(text.Memo1, QStringLiteral("Details"));
            QTest::mouseClick(text.findChild<QPushButton *>(QStringLiteral("BitBtnOK")),
                              Qt::LeftButton);
            // The button was really clicked, so the dialog's own result tells how it ended.
            return text.result();
        });
        QTest::keyClick(designer.get(), Qt::Key_F5);
        QCOMPARE(dialogs.Count(), 1);
        // The item is looked up again after the dialog and not read through the earlier reference,
        // which a change to the item list could leave dangling.
        QCOMPARE(designer->Design().Items.at(ItemOn(*designer, 8) + 2).Caption,
                 QStringLiteral("Details"));

        TMessageRecorder messages;
        // Queued for each row but used only when closing; the message count below proves that the
        // other two ways ask nothing.
        messages.Answer(mrYes);
        if (save == u"menu")
            designer->findChild<QAction *>(QStringLiteral("MenuSave"))->trigger();
        else if (save == u"F12")
            QTest::keyClick(designer.get(), Qt::Key_F12);
        else
            QTest::keyClick(designer.get(), Qt::Key_Escape);
        QStringList expected = kShared;
        // Only the changed label takes the fixed form, where "left,1" becomes "LEFT,Font 1". Its
        // two neighbours and the closing semicolon stay as they were typed.
        expected[8] = QStringLiteral("[\"Date\",0,0,1,left,1][\"Patient\",1,0,1.4,left,1]"
                                     "[\"Details\",2.400,0.000,3.500,LEFT,Font 1];");
        QCOMPARE(StoredText(code).split("\r\n"), expected);
        QCOMPARE(messages.Count(), save == u"close" ? 1 : 0);
        // Saving by menu or F12 leaves the designer open; only the closing row ends it.
        QCOMPARE(designer->isVisible(), save != u"close");
    }

    // The way staff reach it: Reports › Design Statements and Insurance Forms, the definition
    // picked in the list, Edit Format, a label's text changed through "Format Text", then F12
    // pressed where the keyboard is. The key reaches the designer and the text is stored.
    void textChangeFromTheMenuIsSavedWithF12()
    {
        Define("TXMENU", "S", Joined(kShared));
        const TCommandAction open = RegisteredCommandAction(QStringLiteral("MenuDesignForms"));
        QVERIFY(open);
        open();
        TReportListForm *list = nullptr;
        // The menu action returns no pointer to the window it opens, so the visible report list is
        // searched for among the top-level windows.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<TReportListForm *>(window); shown && shown->isVisible())
                list = shown;
        QVERIFY(list);
        // Typing the code into the find box moves the list to the definition that Edit will open.
        QTest::keyClicks(list->EditFind, QStringLiteral("TXMENU"));

        QString shownCaption;
        // Where a window manager may leave the keyboard when the text dialog closes: not with
        // the designer that opened it.
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        TDialogRecorder dialogs;
        // Answers are used in the order the dialogs open. This one serves the designer, and F5
        // inside it opens the text dialog, which takes the second answer while this handler is
        // still running. Both must therefore be queued before Edit is clicked.
        dialogs.Answer([&shownCaption](QDialog &dialog) {
            auto &designer = static_cast<TFormDesigner &>(dialog);
            designer.resize(1000, 800);
            designer.show();
            designer.activateWindow();
            // Leaving here keeps shownCaption empty, so the comparison after the click reports the
            // failure.
            if (!QTest::qWaitForWindowActive(&designer))
                return 0;
            auto *view = designer.findChild<QGraphicsView *>(QStringLiteral("DesignPanel"));
            const int index = ItemOn(designer, 8) + 2;
            const TDesignItem &label = designer.Design().Items.at(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->mapFromScene(QPointF(label.Left + 10, label.Top + 3)));
            // The key goes to the widget that has the focus, as it would from a keyboard, and not
            // straight to the designer.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            (void)QTest::qWaitForWindowActive(&designer);
            shownCaption = designer.Design().Items.at(index).Caption;
            // F12 is sent only if the focus has come back to the designer. If it stayed with the
            // other window nothing is saved, and the stored text shows it.
            if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == &designer)
                QTest::keyClick(focus, Qt::Key_F12);
            return 0;
        });
        dialogs.Answer([&elsewhere](QDialog &dialog) {
            auto &text = static_cast<TFormText &>(dialog);
            text.show();
            text.activateWindow();
            text.Memo1->setFocus();
            QTest::keyClick(text.Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(text.Memo1, QStringLiteral("Details"));
            QTest::mouseClick(text.findChild<QPushButton *>(QStringLiteral("BitBtnOK")),
                              Qt::LeftButton);
            // Shown after OK was clicked but before the handler returns, so another window is
            // active at the moment the text dialog ends.
            elsewhere.show();
            elsewhere.activateWindow();
            (void)QTest::qWaitForWindowActive(&elsewhere);
            return text.result();
        });
        // The click returns only after both dialogs are done, since they are answered within it.
        QTest::mouseClick(list->BitBtnEdit, Qt::LeftButton);
        Settle();
        QCOMPARE(dialogs.Count(), 2);
        QCOMPARE(shownCaption, QStringLiteral("Details"));
        QStringList expected = kShared;
        expected[8] = QStringLiteral("[\"Date\",0,0,1,left,1][\"Patient\",1,0,1.4,left,1]"
                                     "[\"Details\",2.400,0.000,3.500,LEFT,Font 1];");
        QCOMPARE(StoredText("TXMENU").split("\r\n"), expected);
        // The shared header must not be left filtered, or later lookups could miss definitions.
        QVERIFY(!FileForm->ReportHeader->Filtered());
    }

    // Opening and saving writes back exactly what was read; every item selected and saved
    // is written in the fixed form with the values it was read with.
    void roundTripKeepsEveryValue()
    {
        Define("RT", "S", Joined(kShared));
        auto designer = Designer("RT");
        // With nothing selected the text must come back character for character, including short
        // values such as 1.4 and the blanks inside the box entry.
        designer->SaveForm();
        QCOMPARE(StoredText("RT"), Joined(kShared));

        QList<int> all;
        for (int i = 0; i < designer->Design().Items.size(); ++i)
            all << i;
        // Selecting is enough to have an item rewritten. At 96 pixels an inch, the box's 1.7 is
        // 163.2 pixels; kept only as 163 it would come back as 1.698, so the value read has to be
        // kept beside the pixels.
        designer->SelectItems(all);
        designer->SaveForm();
        QStringList expected = kShared;
        expected[8] = QStringLiteral("[\"Date\",0.000,0.000,1.000,LEFT,Font 1]"
                                     "[\"Patient\",1.000,0.000,1.400,LEFT,Font 1]"
                                     "[\"Description\",2.400,0.000,3.500,LEFT,Font 1];");
        // The blanks after the commas go, while the indentation of the line and the box's -2, Red
        // and Blue stay.
        expected[15] = QStringLiteral("  [{Box,0.300,1.700,2.450,0.330,-2,Red,Blue}]");
        QCOMPARE(StoredText("RT").split("\r\n"), expected);
        // The dialog shows them as read, and OK without a change keeps them.
        TDialogRecorder dialogs;
        QString left;
        dialogs.Answer([&left](QDialog &dialog) {
            auto &text = static_cast<TFormText &>(dialog);
            left = text.EditLEft->text();
            ClickOk(text);
            return text.ResultCode;
        });
        designer->SelectItems({ItemOn(*designer, 8) + 2});
        designer->PropertiesClick();
        // The edit box shows the value to three decimals, and OK without a change must not alter
        // the line.
        QCOMPARE(left, QStringLiteral("2.400"));
        designer->SaveForm();
        QCOMPARE(StoredText("RT").split("\r\n"), expected);
    }

    void boxDialogLineWidth()
    {
        TFormBox box;
        box.EditLineWidth->setText(QStringLiteral("1"));
        // The line width does not go below 1.
        box.SpinDown->click();
        QCOMPARE(box.EditLineWidth->text(), QStringLiteral("1"));
        box.SpinUp->click();
        box.SpinUp->click();
        QCOMPARE(box.EditLineWidth->text(), QStringLiteral("3"));
        box.SpinDown->click();
        QCOMPARE(box.EditLineWidth->text(), QStringLiteral("2"));
        box.EditLineWidth->setText(QStringLiteral("x"));
        // Text that is no number does not block the buttons; a step up from it gives 1.
        box.SpinUp->click();
        QCOMPARE(box.EditLineWidth->text(), QStringLiteral("1"));
        QCOMPARE(box.SpinUp->toolTip(), QStringLiteral("Select next/previous date [+/-]"));
    }

    void pictureFromFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("logo.bmp"));
        // Twice as wide as high, so the preview below shows whether the proportions are kept.
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path, "BMP"));
        Define("PIC", "S", Joined(kClaim));
        auto designer = Designer("PIC");
        // The palette button chooses what the next AddItemAt() places and is released once the
        // item is there, so one click places one item.
        designer->Palette()->ButtonImage->click();
        designer->AddItemAt(QPoint(96, 96));
        QVERIFY(!designer->Palette()->ButtonImage->isChecked());
        g_chosenImage = path;
        // Replaces the file dialog that would otherwise wait for a user. It stays set for the
        // slots that follow.
        ChooseImageFile = [](QWidget *, const QString &) { return g_chosenImage; };
        TDialogRecorder dialogs;
        QSize preview;
        dialogs.Answer([&](QDialog &dialog) {
            auto &image = static_cast<TFormImage &>(dialog);
            image.findChild<QPushButton *>(QStringLiteral("ButtonLoad"))->click();
            preview = image.Image1->size();
            ClickOk(image);
            return image.ResultCode;
        });
        // No SelectItems() comes before this, so the item just added must already be the selected
        // one.
        designer->PropertiesClick();
        designer->SaveForm();
        // The 40 by 20 picture is scaled by 3.75 to fill a width of 150, which gives a height of
        // 75.
        QCOMPARE(preview, QSize(150, 75));
        const QStringList lines = StoredText("PIC").split("\r\n");
        // A new item goes to the default section, as its last line before the end.
        const int end = int(lines.indexOf(QStringLiteral("[END INSURANCE FORM]")));
        QVERIFY(lines.at(end - 1).startsWith(QStringLiteral("[{Image,") + path + u','));
    }

    void labelSheetFlag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        // In each row but the last the flag before is the opposite of the flag expected, so a
        // function that returned it unchanged would fail.
        QTest::newRow("with a space, anywhere") << "[FORM DETAIL]\r\n[LABEL MARGINS]\r\nTOP=1" << false << true;
        QTest::newRow("lower case") << "[labelmargins]" << false << true;
        QTest::newRow("not followed by S") << "[LABELMARGIN]\r\n[LABELMARGINX]" << true << false;
        // Blanks are ignored only outside quotes, so this quoted text is not the margins line and
        // the flag is cleared.
        QTest::newRow("blank inside quotes counts") << "\"[LABEL MARGINS]\"" << true << false;
        QTest::newRow("no such line") << "[FORM DETAIL]" << true << false;
        // Empty text says nothing about the kind of form, so the flag is passed through.
        QTest::newRow("empty text keeps it") << "" << true << true;
    }
    void labelSheetFlag()
    {
        QFETCH(QString, text);
        QFETCH(bool, before);
        QFETCH(bool, after);
        QCOMPARE(LabelSheetFlag(text, before), after);
    }

    void formFileNames()
    {
        QStringList names;
        TCustomFormForm::FillFormFileList(names);
        QCOMPARE(names.size(), 34);
        // The list starts with an empty entry, which stands for no file chosen.
        QCOMPARE(names.mid(0, 2), (QStringList{QString(), "Address1"}));
        QCOMPARE(names.mid(32), (QStringList{"UB92", "Visit"}));
        QVERIFY(names.contains(QStringLiteral("Lab Connection")));
        QVERIFY(!names.contains(QStringLiteral("Patient1")));
    }

    void formDefinitions()
    {
        Define("FA1", "F", "[FORM DETAIL]\r\n[END FORM DETAIL]");
        Define("FA2", "F", "[FORM DETAIL]\r\n[END FORM DETAIL]");
        // FormSetup() shows the definition the shared header stands on, so the header is placed
        // before each setup.
        QVERIFY(FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("FA1")}));
        EnsureRegisteredForm(48);
        QVERIFY(CustomFormForm);
        CustomFormForm->FormSetup();
        QCOMPARE(CustomFormForm->StatusBar1->currentMessage(), QStringLiteral("FA1: Definition FA1"));

        // The text marks a label sheet when posted.
        // The first key typed takes the definition into edit.
        QTest::keyClick(CustomFormForm->MemoDetail, Qt::Key_Space);
        // Ctrl+End and Return put the marker on a new line at the very end, where endsWith() looks
        // for it.
        QTest::keyClick(CustomFormForm->MemoDetail, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(CustomFormForm->MemoDetail, Qt::Key_Return);
        QTest::keyClicks(CustomFormForm->MemoDetail, QStringLiteral("[LABEL MARGINS]"));
        CustomFormForm->BitBtnOKClick();
        TTable table;
        OwnHeader(table).FindKey({QStringLiteral("FA1")});
        // Nobody set LABEL here: posting derived it from the text, by the rule checked in
        // labelSheetFlag().
        QVERIFY(table.FieldByName(QStringLiteral("LABEL")).AsBoolean());
        QVERIFY2(StoredText("FA1").endsWith(QStringLiteral("[LABEL MARGINS]")), qPrintable(StoredText("FA1")));

        // "Form &View" after a move opens the designer on the definition moved to.
        CustomFormForm->FormSetup();
        // One step on from FA1 is FA2, which is what the designer must be given.
        CustomFormForm->Navigate(1);
        QString designed;
        TDialogRecorder dialogs;
        // Returning 0 ends the designer at once; only the code it was given matters here.
        dialogs.Answer([&designed](QDialog &dialog) {
            designed = static_cast<TFormDesigner &>(dialog).ReportCode;
            return 0;
        });
        CustomFormForm->ButtonFormClick();
        QCOMPARE(designed, QStringLiteral("FA2"));

        TMessageRecorder messages;
        QVERIFY(FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("FA2")}));
        CustomFormForm->FormSetup();
        // No must leave the definition in place, so the same record can be deleted with Yes
        // straight after.
        messages.Answer(mrNo);
        CustomFormForm->BitBtnDeleteClick();
        QVERIFY(Exists("FA2"));
        messages.Answer(mrYes);
        CustomFormForm->BitBtnDeleteClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete report?"));
        QVERIFY(!Exists("FA2"));
        CustomFormForm->BitBtnCancelClick();
    }

    void formDefinitionListsPickWithoutATypedKey()
    {
        Define("FC", "F", "[FORM DETAIL]\r\n[END FORM DETAIL]");
        QVERIFY(FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("FC")}));
        EnsureRegisteredForm(48);
        CustomFormForm->FormSetup();
        QComboBox *primary = CustomFormForm->ComboBoxPrimaryFile;
        QVERIFY(primary->isEnabled());
        QVERIFY(CustomFormForm->ComboBoxSecFile[0]->isEnabled());

        // Stepping through a list is the first edit, and the pick is kept.
        primary->setFocus();
        // One step down from the empty first entry is Address1. No key has been typed in a memo
        // before, so the list itself has to start the edit.
        QTest::keyClick(primary, Qt::Key_Down);
        QCOMPARE(primary->currentText(), QStringLiteral("Address1"));
        CustomFormForm->BitBtnOKClick();
        // Trimmed, so blanks around the stored name do not matter.
        QCOMPARE(StoredText("FC", "PRI_FILE").trimmed(), QStringLiteral("Address1"));

        // A mouse press on a list starts the edit too, and the lists stay enabled after a
        // cancel.
        CustomFormForm->FormSetup();
        QTest::mousePress(CustomFormForm->ComboBoxSecFile[0], Qt::LeftButton);
        QCOMPARE(CustomFormForm->TableHeader->State(), TDataSetState::Edit);
        // The press may have opened the list's popup, which then takes the keyboard; Escape goes
        // there if it is open and otherwise to the list itself.
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                          : CustomFormForm->ComboBoxSecFile[0],
                        Qt::Key_Escape);
        // Drops the edit the mouse press began, so that the state after a cancel can be checked.
        CustomFormForm->TableHeader->Cancel();
        QVERIFY(primary->isEnabled());
        CustomFormForm->BitBtnCancelClick();
    }

    void searchAndReplace()
    {
        const QString text = Joined({"[FONTS]", "[END FONTS]", "[HEADINGS]", "  [\"x\"]", "[END HEADINGS]"});
        Define("ED", "S", text);
        QVERIFY(FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("ED")}));
        EnsureRegisteredForm(57);
        CustomStatementForm->FormSetup();
        TTemplateEditor *editor = CustomStatementForm->JvEditor1;
        {
            TSearchTextForm search(editor);
            search.FormShow();
            // Lower case on purpose: it has to find "END", so the search ignores case unless told
            // otherwise.
            search.EditSearch->setText(QStringLiteral("end"));
            g_beeps = 0;
            search.SearchClick();
            QCOMPARE(editor->CaretLine(), 2);
            QCOMPARE(editor->SelStart(), 10);
            QCOMPARE(editor->SelLength(), 3);
            search.SearchClick();
            QCOMPARE(editor->CaretLine(), 5);
            QCOMPARE(g_beeps, 0);
            search.SearchClick();
            QCOMPARE(g_beeps, 1);
            QCOMPARE(editor->CaretLine(), 5);
        }
        {
            TSearchTextForm replace(editor);
            replace.FormShow();
            replace.CheckBoxTop->click();
            QVERIFY(!replace.CheckBoxCurrent->isChecked());
            replace.EditSearch->setText(QStringLiteral("END"));
            replace.EditReplace->setText(QStringLiteral(" END"));
            replace.ReplaceClick();
            QCOMPARE(editor->toPlainText().count(QStringLiteral(" END")), 2);
            // The replacement contains the search text itself. Each match must be replaced once
            // and the new text not searched again, or further blanks would pile up in front of
            // END.
            QCOMPARE(editor->toPlainText().count(QStringLiteral("  END")), 0);
        }
        {
            TSearchLineForm line(editor);
            // Without a number the caret goes to the start of the text.
            line.MaskEdit1->clear();
            line.BitBtnOKClick();
            QCOMPARE(editor->CaretLine(), 1);
            QCOMPARE(editor->CaretColumn(), 1);
        }
        // Cancel after the edits leaves the stored text as it was.
        CustomStatementForm->BitBtnCancelClick();
        QCOMPARE(StoredText("ED"), text);
    }

    void okOnADeletedDefinition()
    {
        Define("GONE", "S", "[HEADINGS]\r\n[END HEADINGS]");
        QVERIFY(FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {QStringLiteral("GONE")}));
        EnsureRegisteredForm(57);
        CustomStatementForm->FormSetup();
        CustomStatementForm->JvEditor1->setPlainText(QStringLiteral("[HEADINGS]\n[\"new\"]\n[END HEADINGS]"));
        {
            // Another cursor removes the record while the editor is open on it. The inner block
            // ends that table before OK is clicked.
            TTable other;
            OwnHeader(other).FindKey({QStringLiteral("GONE")});
            other.Delete();
        }
        TMessageRecorder messages;
        // No stores nothing and keeps the form open, so the typed text is not lost and OK can be
        // tried again.
        messages.Answer(mrNo);
        CustomStatementForm->BitBtnOKClick();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This report definition no longer exists. Save it as a new definition?"));
        QVERIFY(CustomStatementForm->isVisible());
        QVERIFY(!Exists("GONE"));
        messages.Answer(mrYes);
        CustomStatementForm->BitBtnOKClick();
        // The editor was filled with plain line feeds; the stored text has CR LF again.
        QCOMPARE(StoredText("GONE"), QStringLiteral("[HEADINGS]\r\n[\"new\"]\r\n[END HEADINGS]"));
        // The record is a new one, so its type has to be filled in as well as its text.
        QCOMPARE(StoredText("GONE", "TYPE"), QStringLiteral("S"));
        // Lets pending deletions and events finish before cleanupTestCase() deletes the editors.
        Settle();
    }
};

QTEST_MAIN(TstDesigner)
#include "tst_designer.moc"
