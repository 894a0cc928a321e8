/*
 * Exercises the stored navigation buttons of each employee through the window's menus, the button
 * dialog and the plain functions such as DeleteEMRButton. A test usually fills the button table
 * with Store, or leaves it empty so that the default list applies, performs one action, then
 * compares the rows read by Stored with the captions on the bar. Dialogs run modally, so the work
 * on them must be queued before the action that opens them. The button table and the pause hook
 * outlive a single test, so init and cleanup reset them.
 */
#include "emrfixture.h"

#include "emr/emrbuttonform.h"
#include "emr/emrbuttons.h"
#include "framework/lookuplist.h"
#include "reports/customreportform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

// The navigation bar's configuration: each employee's own buttons, stored on the first
// change, kept in dense positions and given back to the default list on a reset.

namespace {

// Stored fills this by position with a braced list, so reordering the fields would mix up the two
// integers or the two strings without a compile error.
struct TStoredButton
{
    int Order;
    int Tag;
    QString Caption;
    QString Exam;
};

// Runs on the dialog once it is shown modally.
void OnModal(const std::function<void(TEMRButtonForm &)> &work)
{
    // A modal dialog blocks its caller, so this has to be called before the action that opens it;
    // the zero timer then fires inside the dialog's own event loop. work is captured by copy
    // because the reference may be gone by then. If another widget, or none, is modal, only a
    // warning is printed and the test's later checks have to fail.
    QTimer::singleShot(0, [work] {
        auto *dialog = qobject_cast<TEMRButtonForm *>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("no button dialog shown");
            return;
        }
        work(*dialog);
    });
}

void ChooseType(TEMRButtonForm &dialog, int tag)
{
    // The items' text is the tag number itself and the readable name is only what is shown, so the
    // search is for the number. The match is on the whole text, so 2 does not find 12.
    const int index = dialog.DBComboBoxType->findText(QString::number(tag));
    dialog.DBComboBoxType->setCurrentIndex(index);
    // Qt sends activated only when the user picks an item, not for setCurrentIndex, so it is
    // emitted by hand to make the dialog react to the new type.
    emit dialog.DBComboBoxType->activated(index);
}

} // namespace

class TstEMRButtons : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    QList<TStoredButton> Stored(const QString &employee)
    {
        // A cursor of its own, set up like the form's table, so reading the rows does not move the
        // record the form is on. The rows come in the sequence of the ORDER index, and tests rely
        // on that when they compare row i with position i.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->EMRButton);
        cursor.SetIndexName(QStringLiteral("ORDER"));
        cursor.Open();
        QList<TStoredButton> rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            // The comparison is exact, so OBRIEN does not pick up rows of OBRIENS or O'BRIEN.
            if (cursor.FieldByName(QStringLiteral("EMPLOYEE")).AsString() != employee)
                continue;
            rows.append({int(cursor.FieldByName(QStringLiteral("BUTTON_ORDER")).AsInteger()),
                         int(cursor.FieldByName(QStringLiteral("FORM_TAG")).AsInteger()),
                         cursor.FieldByName(QStringLiteral("CAPTION")).AsString(),
                         cursor.FieldByName(QStringLiteral("EXAM")).AsString()});
        }
        return rows;
    }

    // Writes straight to the table, numbering from 0 and bypassing the dialog and its limit. exams
    // is matched by position and may be shorter than the buttons, since QStringList::value gives
    // an empty string past the end. It always starts at 0, so calling it for an employee who still
    // has rows would repeat positions.
    void Store(const QString &employee, const QList<std::pair<int, QString>> &buttons,
               const QStringList &exams = {})
    {
        int position = 0;
        for (const auto &[tag, caption] : buttons) {
            m_fx.Add(*m_fx.Form->EMRButton, {{"EMPLOYEE", employee},
                                             {"BUTTON_ORDER", position},
                                             {"FORM_TAG", tag},
                                             {"CAPTION", caption},
                                             {"EXAM", exams.value(position)}});
            ++position;
        }
    }

    static QStringList Captions(const TEMRForm &form)
    {
        QStringList captions;
        for (QToolButton *button : form.NavButtons)
            captions << (button ? button->text() : QString());
        while (!captions.isEmpty() && captions.last().isEmpty())
            captions.removeLast();
        return captions;
    }

    static QStringList DefaultCaptions()
    {
        QStringList captions;
        for (const TEMRButtonInfo &info : DefaultEMRButtons())
            captions << info.Caption;
        return captions;
    }

    // Presses and releases the right button on a bar button.
    static void RightClick(QWidget *widget, const QPoint &point = QPoint(5, 5))
    {
        // The bar opens its menu only when press and release fall on the same button, so both
        // events go to one widget. popupMenusOpenWhereTheBarIs sends them to two different ones to
        // show the opposite.
        QTest::mousePress(widget, Qt::RightButton, {}, point);
        QTest::mouseRelease(widget, Qt::RightButton, {}, point);
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        m_fx.Clear(*m_fx.Form->EMRButton);
        m_fx.SecurityOff();
        DeleteEMRButtonPauseHook = nullptr;
    }
    void cleanup()
    {
        // Runs after each data row even when a check has returned early, so a throwing hook cannot
        // reach the next row.
        DeleteEMRButtonPauseHook = nullptr;
        m_fx.Form->EMRButton->BeforePost = nullptr;
    }

    void configuration_data()
    {
        QTest::addColumn<QString>("action");
        // The default list has 12 buttons, so deleting from it leaves 11 rows and adding to it
        // makes 13. In both cases the defaults are first written out as the employee's own rows.
        QTest::addColumn<int>("storedFirst"); // rows stored before, 0 for the default list
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete position 3 of the defaults") << "delete" << 0 << 11 << "";
        QTest::newRow("add while on the defaults") << "add" << 0 << 13 << "";
        // The bar holds at most 15 buttons: the row count must stay at 15 and the user is told
        // why.
        QTest::newRow("add a sixteenth")
            << "add" << 15 << 15 << "There is not room to add a button";
        // Going back to the defaults means having no rows, not 12 copies of them, hence 0.
        QTest::newRow("reset to default") << "reset" << 14 << 0 << "";
        QTest::newRow("failure between delete and renumbering")
            << "fail" << 12 << 12 << "cut off";
        QTest::newRow("failure while storing the defaults")
            << "failDefaults" << 0 << 0 << "cut off";
    }
    void configuration()
    {
        QFETCH(QString, action);
        QFETCH(int, storedFirst);
        QFETCH(int, rowsAfter);
        QFETCH(QString, message);
        QList<std::pair<int, QString>> stored;
        for (int position = 0; position < storedFirst; ++position)
            stored.append({7, QStringLiteral("Button %1").arg(position)});
        Store(QStringLiteral("ANN"), stored);
        const QList<TStoredButton> before = Stored(QStringLiteral("ANN"));

        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow();
        const QStringList captionsBefore = Captions(*form);
        if (action == u"delete") {
            // The right click records the position in NavPopupIndex, which the delete action then
            // uses. The menu is hidden and its action triggered directly; the failure cases
            // further down set the index themselves and skip the click.
            RightClick(form->NavButtons[3]);
            QCOMPARE(form->NavPopupIndex, 3);
            form->PopupMenuButtons->hide();
            form->DeleteButton1->trigger();
        } else if (action == u"add") {
            // With 15 rows stored no dialog is expected, so nothing is queued for that row; the
            // refusal shows up in messages.
            if (storedFirst < 15)
                OnModal([](TEMRButtonForm &dialog) {
                    ChooseType(dialog, 15);
                    dialog.ButtonOK->click();
                });
            form->A1->trigger();
        } else if (action == u"reset") {
            form->ResetToDefault2->trigger();
        } else if (action == u"fail") {
            // The hook runs when the row is already deleted but the later ones are not yet
            // renumbered. Throwing there must undo the deletion as well, so all 12 rows are
            // expected back with their captions.
            DeleteEMRButtonPauseHook = [] { throw EDatabaseError(QStringLiteral("cut off")); };
            form->NavPopupIndex = 3;
            form->DeleteButton1->trigger();
        } else if (action == u"failDefaults") {
            // The fifth default row fails: none of the four before it may stay.
            int posts = 0;
            // Deleting from an empty configuration first stores the 12 defaults one by one, and
            // this stops that run at the fifth. The lambda refers to the local posts, so it has to
            // be taken off the table before this block ends.
            m_fx.Form->EMRButton->BeforePost = [&posts](TTable &) {
                if (++posts == 5)
                    throw EDatabaseError(QStringLiteral("cut off"));
            };
            form->NavPopupIndex = 3;
            form->DeleteButton1->trigger();
            m_fx.Form->EMRButton->BeforePost = nullptr;
        }
        QCOMPARE(messages.Count() > 0 ? messages.Last().text : QString(), message);

        const QList<TStoredButton> after = Stored(QStringLiteral("ANN"));
        QCOMPARE(after.size(), rowsAfter);
        // Positions stay dense, in order.
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].Order, i);
        if (action == u"delete") {
            QStringList expected = DefaultCaptions();
            expected.removeAt(3);
            QCOMPARE(Captions(*form), expected);
            // Eleven buttons fill positions 0 to 10, so the twelfth place on the bar must be empty
            // and not still hold the old last button.
            QVERIFY(!form->NavButtons[11]);
            for (int i = 0; i < after.size(); ++i)
                QCOMPARE(after[i].Caption, expected[i]);
        } else if (action == u"add" && storedFirst < 15) {
            QCOMPARE(after.last().Tag, 15);
            QCOMPARE(after.last().Caption, QStringLiteral("Assess Plan Bill"));
            QCOMPARE(after.last().Order, 12);
            QCOMPARE(Captions(*form).value(12), QStringLiteral("Assess Plan Bill"));
        } else if (action == u"reset") {
            QCOMPARE(Captions(*form), DefaultCaptions());
        } else if (action == u"fail" || action == u"failDefaults") {
            for (int i = 0; i < after.size(); ++i)
                QCOMPARE(after[i].Caption, before[i].Caption);
            QCOMPARE(Captions(*form), captionsBefore);
        }
        m_fx.Close(form);
    }

    // Codes are bound values: a quote in one employee's code reaches no other employee, and
    // a code that starts another's takes none of its buttons.
    void employeesKeepTheirOwnButtons()
    {
        Store(QStringLiteral("O'BRIEN"), {{0, "&Check In List"}, {7, "Problems"}});
        Store(QStringLiteral("OBRIEN"), {{0, "&Check In List"}, {8, "Meds"}, {9, "Past"}});
        Store(QStringLiteral("OBRIENS"), {{0, "&Check In List"}});
        // Three rows exist, and deleting position 1 removes Meds, so Past moves from position 2 to
        // 1. The new button of the dialog below is then numbered 2.
        QCOMPARE(LoadEMRButtons(QStringLiteral("OBRIEN")).size(), 3);
        DeleteEMRButton(QStringLiteral("OBRIEN"), 1);
        QCOMPARE(Stored(QStringLiteral("OBRIEN")).size(), 2);
        QCOMPARE(Stored(QStringLiteral("OBRIEN")).value(1).Caption, QStringLiteral("Past"));
        QCOMPARE(Stored(QStringLiteral("OBRIEN")).value(1).Order, 1);
        QCOMPARE(Stored(QStringLiteral("OBRIENS")).size(), 1);
        // The dialog numbers a new button after this employee's own last one.
        {
            // The dialog lives only in this block and is never confirmed, so its pending button is
            // not stored; OBRIEN still has two rows at the end.
            TEMRButtonForm dialog;
            QVERIFY(dialog.PrepareAdd(QStringLiteral("OBRIEN")));
            QCOMPARE(dialog.TableButton->FieldByName(QStringLiteral("BUTTON_ORDER")).AsInteger(),
                     2);
        }
        DeleteEMRButton(QStringLiteral("O'BRIEN"), 0);
        QCOMPARE(Stored(QStringLiteral("O'BRIEN")).size(), 1);
        QCOMPARE(Stored(QStringLiteral("O'BRIEN")).value(0).Caption, QStringLiteral("Problems"));
        // A code read from a padded field finds its rows.
        DeleteEMRButton(QStringLiteral("OBRIENS   "), 0);
        QCOMPARE(Stored(QStringLiteral("OBRIENS")).size(), 0);
        // The only OBRIENS row was just deleted, so it is put back; otherwise the last check could
        // not tell whether clearing O'BRIEN had spared it.
        Store(QStringLiteral("OBRIENS"), {{0, "&Check In List"}});
        DeleteEMRButtons(QStringLiteral("O'BRIEN"));
        QVERIFY(!HasEMRButtons(QStringLiteral("O'BRIEN")));
        QCOMPARE(Stored(QStringLiteral("OBRIEN")).size(), 2);
        QCOMPARE(Stored(QStringLiteral("OBRIENS")).size(), 1);
    }

    void examButtonsKeepTheirOwnCodes()
    {
        Store(QStringLiteral("ANN"),
              {{0, "&Check In List"}, {2, "Knee"}, {2, "Eye"}, {14, "Graph"}},
              {QString(), QStringLiteral("KNEE"), QStringLiteral("EYE")});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow();
        // Two buttons share the screen type 2, so the type cannot tell them apart. The exam code
        // is looked up by position on the bar: 1 gives KNEE and 2 gives EYE.
        QCOMPARE(form->NavExamMap.value(1), QStringLiteral("KNEE"));
        QCOMPARE(form->NavExamMap.value(2), QStringLiteral("EYE"));
        form->NavButtons[1]->click();
        QCOMPARE(form->ExamButtonCode, QStringLiteral("KNEE"));
        form->NavButtons[2]->click();
        QCOMPARE(form->ExamButtonCode, QStringLiteral("EYE"));
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        QCOMPARE(form->PanelExam->ExamMode, 4);
        // A configured screen type without an action does nothing.
        messages.Clear();
        // Type 14 can be chosen and stored but has no screen behind it, so the exam panel opened
        // by the previous click must stay.
        form->NavButtons[3]->click();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelExam);
        m_fx.Close(form);
    }

    void popupMenusOpenWhereTheBarIs()
    {
        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow();
        QToolButton *button = form->NavButtons[2];
        RightClick(button);
        QVERIFY(form->PopupMenuButtons->isVisible());
        QCOMPARE(ComponentTag(form->PopupMenuButtons), 5);
        QCOMPARE(form->PopupMenuButtons->actions().size(), 3);
        const QRect buttonOnScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        // Just above the button, covering none of it; the screen's edge may push it left.
        const QRect menu = form->PopupMenuButtons->geometry();
        // QRect::bottom is the last row inside the rectangle, so adding 1 gives the first row
        // below the menu, which must be the button's top edge.
        QCOMPARE(menu.bottom() + 1, buttonOnScreen.top());
        QVERIFY(menu.left() <= buttonOnScreen.left());
        form->PopupMenuButtons->hide();

        // Released on another button than the one pressed: no menu.
        QTest::mousePress(form->NavButtons[4], Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(form->NavButtons[1], Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(!form->PopupMenuButtons->isVisible());

        // The empty column of the bar, and the frame left of it.
        RightClick(form->Panel1, QPoint(600, 340));
        QVERIFY(!form->PopupMenuButtons2->isVisible());
        RightClick(form->Panel1, QPoint(700, 340));
        QVERIFY(form->PopupMenuButtons2->isVisible());
        QCOMPARE(form->PopupMenuButtons2->pos().y(),
                 form->Panel1->mapToGlobal(QPoint(700, 340)).y());
        // The index is -2 when the click was on no button, which keeps it apart from the bar
        // positions that start at 0.
        QCOMPARE(form->NavPopupIndex, -2);
        form->PopupMenuButtons2->hide();
        m_fx.Close(form);
    }

    void editButtonOpensTheEditedScreen()
    {
        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow();
        RightClick(form->NavButtons[5]);
        form->PopupMenuButtons->hide();
        // Queued before the trigger, because the trigger does not return until the dialog has
        // closed. A failed QCOMPARE in here leaves only the lambda, not the test function.
        OnModal([](TEMRButtonForm &dialog) {
            QCOMPARE(dialog.DBEditCaption->text(), QStringLiteral("&Medication List"));
            ChooseType(dialog, 15);
            dialog.ButtonOK->click();
        });
        form->EditButton1->trigger();
        // Ann had no rows, so editing one default button stores the whole list: 12 rows, of which
        // only position 5 has changed.
        QCOMPARE(Stored(QStringLiteral("ANN")).size(), 12);
        QCOMPARE(Stored(QStringLiteral("ANN")).value(5).Tag, 15);
        QCOMPARE(form->NavButtons[5]->text(), QStringLiteral("Assess Plan Bill"));
        // The edited button was clicked after the rebuild: the plan wants a patient.
        QCOMPARE(messages.Last().text,
                 QStringLiteral("You must first select a patient to check in."));

        // A position without a row does nothing.
        TEMRButtonForm dialog;
        // Her rows take positions 0 to 11, so 13 finds none and the call reports false.
        QVERIFY(!dialog.PrepareEdit(QStringLiteral("ANN"), 13));
        m_fx.Close(form);
    }

    void dialogOffersTheScreenTypesInOrder()
    {
        TEMRButtonForm dialog;
        QList<int> tags;
        QStringList names;
        for (int i = 0; i < dialog.DBComboBoxType->count(); ++i) {
            tags << dialog.DBComboBoxType->itemText(i).toInt();
            names << dialog.DBComboBoxType->ShownText(i);
        }
        // The position in the list and the tag are different things: entry 2 is tag 4 and entry 19
        // is tag 2, which the name checks below rely on. Tags 18 and 26 are not offered and have
        // no name.
        QCOMPARE(tags, (QList<int>{0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 3, 15, 16, 17, 23,
                                   24, 25, 2, 14}));
        QCOMPARE(names.value(2), QStringLiteral("Medical History"));
        QCOMPARE(names.value(19), QStringLiteral("Exam"));
        QCOMPARE(TEMRButtonForm::ScreenTypeName(18), QString());
        QCOMPARE(TEMRButtonForm::ScreenTypeName(26), QString());

        QVERIFY(dialog.PrepareAdd(QStringLiteral("ANN")));
        // With nothing stored the new button follows the 12 defaults, so it gets position 12
        // although the table is still empty for this employee before the dialog is prepared.
        QCOMPARE(dialog.TableButton->FieldByName(QStringLiteral("BUTTON_ORDER")).AsInteger(), 12);
        ChooseType(dialog, 4);
        QVERIFY(!dialog.DBEditExam->isEnabled());
        QVERIFY(!dialog.SpeedButtonExamType->isEnabled());
        ChooseType(dialog, 2);
        QVERIFY(dialog.DBEditExam->isEnabled());
        QVERIFY(dialog.SpeedButtonExamType->isEnabled());
        QVERIFY(dialog.LabelExam->isEnabled());
        QCOMPARE(dialog.DBEditCaption->text(), QStringLiteral("Exam"));

        // The exam list shows the exam types and lets nothing be changed from it.
        m_fx.Clear(*m_fx.Form->ExamLookup);
        m_fx.Add(*m_fx.Form->ExamLookup, {{"CODE", "KNEE"}, {"DESC", "Knee"}});
        QString picked;
        // Works as OnModal does, but for the lookup list that opens on top. Capturing picked by
        // reference is sound because SpeedButtonExamTypeClick returns only after the list has
        // closed. Without a list picked stays empty, and the check after the call fails.
        QTimer::singleShot(0, [&picked] {
            auto *list = qobject_cast<TLookupList *>(QApplication::activeModalWidget());
            if (!list)
                return;
            QVERIFY(!list->BitBtnNew->isEnabled());
            QVERIFY(!list->BitBtnEdit->isEnabled());
            QVERIFY(!list->BitBtnDelete->isEnabled());
            TTable *table = list->ListTable();
            if (table && table->HasRecord())
                picked = table->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
            list->BitBtnOKClick();
        });
        dialog.SpeedButtonExamTypeClick();
        QVERIFY(!picked.isEmpty());
        QCOMPARE(dialog.DBEditExam->text(), picked);
        // Confirming leaves the 12 defaults and the new button in the table, 13 rows, with the
        // exam code taken from the list saved in the last one.
        dialog.ButtonOKClick();
        const QList<TStoredButton> rows = Stored(QStringLiteral("ANN"));
        QCOMPARE(rows.size(), 13);
        QCOMPARE(rows.last().Tag, 2);
        QCOMPARE(rows.last().Exam, picked);
    }
};

// The QApplication has to exist before the test object, whose fixture member is constructed with
// it, and before any widget. The result of qExec becomes the exit code, so failed tests make the
// program return a value other than 0.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstEMRButtons test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_emrbuttons.moc"
