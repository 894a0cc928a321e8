/*
 * Drives the lab review window through its real widgets, with each test running against a practice
 * of its own. A test starts the practice, adds patients, labs or tasks, opens the form, clicks or
 * types, then compares the listed record numbers, the grid's cells or the stored rows with what it
 * worked out itself. The signed-on employee and the lab clock are globals that the practice sets
 * on starting and clears on destruction, so Start() has to succeed before a form is opened. Where
 * it fails, the test is skipped.
 */
#include "labfixture.h"

#include "clinical/formlabdetail.h"
#include "clinical/hl7utility.h"
#include "clinical/laborderrules.h"
#include "clinical/labreviewform.h"
#include "framework/windowplacement.h"
#include "data/globals.h"
#include "framework/confirmpasswordform.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <tuple>

namespace {

// DRJ signed on, the clock at 2026-03-14; P1 is DRA's patient, P2 has no provider.
struct TReviewPractice : TLabPractice
{
    bool Start()
    {
        // The base has to be started first, as the rows below go into the tables its Form holds.
        if (!TLabPractice::Start())
            return false;
        // A fixed clock gives sign-off a known date: REV_DATE is later compared with 14 March
        // 2026.
        SetLabClock([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 0)); });
        CurrentEmployee = QStringLiteral("DRJ");
        Add(*Form->Employee, {{"EMPLOYEE", "DRJ"}, {"FIRSTNAME", "JOHN"}, {"LASTNAME", "JONES"}});
        Add(*Form->Patient, {{"CODE", "P1"}, {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                             {"MIDDLE", "Q"}, {"PROVIDER", "DRA"}});
        // PROVIDER is left out on purpose; a patient without one has their labs listed whoever
        // ordered them.
        Add(*Form->Patient, {{"CODE", "P2"}, {"LASTNAME", "ROE"}, {"FIRSTNAME", "RICK"}});
        return true;
    }
    ~TReviewPractice()
    {
        // Widgets queued with deleteLater() are destroyed here, while the base practice still
        // exists, because this body runs before the base destructor. No event loop is running
        // between tests to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both values are global and outlive the practice. Clearing them in the destructor covers
        // a test that a failed check leaves early.
        SetLabClock({});
        CurrentEmployee.clear();
    }
    // The lab number is also the day of March, so lab 4 is dated 4 March 2026. Only 1 to 31 give a
    // valid date.
    void Lab(int lab, const char *patient, const char *orderBy, const char *type = "C",
             bool abnormal = false, bool reviewed = false)
    {
        Add(*Form->Labs, {{"LAB", lab}, {"PATIENT", patient}, {"ORDERBY", orderBy},
                          {"TYPE", type}, {"ABNORMAL", abnormal}, {"REVIEWED", reviewed},
                          {"DATE", QDate(2026, 3, lab)}});
    }
    // The Name column of the list, top to bottom.
    static QStringList Names(TLabReviewForm &form)
    {
        // Needs an item in column 1 of every row, since the item is read without a null check.
        QStringList names;
        for (int row = 0; row < form.DBGrid1->rowCount(); ++row)
            names << form.DBGrid1->item(row, 1)->text();
        return names;
    }
};

} // namespace

// "Review Lab Results": which labs it lists, signing one off, and its closing.
class TstLabReview : public QObject
{
    Q_OBJECT

private slots:
    void listsUnreviewedLabsForTheSignedOnEmployee()
    {
        TReviewPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Lab(1, "P1", "DRJ", "C", true); // DRA's patient, ordered by DRJ
        lab.Lab(2, "P1", "DRB", "H");       // DRA's patient, ordered by someone else
        lab.Lab(3, "*UNKNOWN*", "DRB", "O");
        lab.Lab(4, "P2", "DRB", "R");       // no provider: listed
        lab.Lab(5, "P2", "DRB", "C", false, true); // reviewed: never listed

        // A QPointer turns null if the form is destroyed, so it never dangles after close().
        QPointer<TLabReviewForm> form = TLabReviewForm::Open();
        QCOMPARE(TReviewPractice::Names(*form),
                 QStringList({" (*UNKNOWN*)", "DOE, JANE, Q (P1)", "ROE, RICK,  (P2)"}));
        // It takes the working area, and each result is one whole line of it.
        QApplication::processEvents();
        // ScreenSize() is the reference, so the check holds on any display: over three quarters of
        // it must be taken.
        QVERIFY2(form->width() > ScreenSize().width() * 3 / 4, qPrintable(QString::number(form->width())));
        QVERIFY(!form->DBGrid1->wordWrap());
        // A row at the default height has not grown to fit wrapped text, and a column wider than
        // its text cuts nothing off.
        for (int row = 0; row < form->DBGrid1->rowCount(); ++row) {
            QCOMPARE(form->DBGrid1->rowHeight(row),
                     form->DBGrid1->verticalHeader()->defaultSectionSize());
            for (int column = 0; column < form->DBGrid1->columnCount(); ++column)
                QVERIFY(form->DBGrid1->columnWidth(column)
                        > form->DBGrid1->fontMetrics().horizontalAdvance(
                            form->DBGrid1->item(row, column)->text()));
        }
        // Rows follow the patient code, and '*' sorts before 'P': row 0 is lab 3, row 1 is lab 1
        // and row 2 is lab 4.
        QCOMPARE(form->DBGrid1->item(0, 3)->text(), QStringLiteral("Other Labs"));
        QCOMPARE(form->DBGrid1->item(0, 4)->text(), QStringLiteral("Not Reviewed"));
        QCOMPARE(form->DBGrid1->item(1, 3)->text(), QStringLiteral("Chemistry"));
        QCOMPARE(form->DBGrid1->item(1, 0)->foreground().color(), QColor(Qt::red));
        QVERIFY(!form->DBGrid1->item(1, 2)->text().isEmpty());
        QVERIFY(form->DBGrid1->item(2, 2)->text().isEmpty());
        // A lab whose patient is not on file cannot be signed off here.
        form->DBGrid1->setCurrentCell(0, 0);
        QVERIFY(!form->BitBtnReviewed->isEnabled());
        form->DBGrid1->setCurrentCell(1, 0);
        QVERIFY(form->BitBtnReviewed->isEnabled());

        // Showing all adds lab 2, P1's lab ordered by DRB, making four. Lab 5 stays out because it
        // is reviewed.
        QTest::mouseClick(form->CheckBoxShowAll, Qt::LeftButton);
        QCOMPARE(form->ListedLabs().size(), 4);
        QCOMPARE(TReviewPractice::Names(*form).count(QStringLiteral("DOE, JANE, Q (P1)")), 2);
        QTest::mouseClick(form->CheckBoxShowAll, Qt::LeftButton);
        QCOMPARE(form->ListedLabs().size(), 3);
        form->close();

        // Opened for one patient: only that patient's labs.
        lab.Lab(6, "P2", "DRB", "C");
        // P2 now has labs 4, 5 and 6; the reviewed lab 5 is left out here too, so two rows remain.
        form = TLabReviewForm::Open(QStringLiteral("P2"));
        QCOMPARE(TReviewPractice::Names(*form),
                 QStringList({"ROE, RICK,  (P2)", "ROE, RICK,  (P2)"}));
        form->close();
    }

    // A list longer than a screen opens on its first labs and reads the rest as the user
    // moves to its end: the rows and their order are those of the whole range.
    void longListReadsOnAsTheUserMovesDown()
    {
        TReviewPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        struct TExpected
        {
            QString Patient;
            QDate Date;
            qint64 RecNo;
        };
        QList<TExpected> expected;
        // A second cursor on the same table, kept by the test so it can take each new row's record
        // number straight after adding it.
        TTable cursor;
        CloneTableSettings(cursor, *lab.Form->Labs);
        cursor.Open();
        const char *patients[] = {"P2", "P1", "*UNKNOWN*"};
        for (int n = 1; n <= 240; ++n) {
            const QString patient = QString::fromLatin1(patients[n % 3]);
            const QString orderBy = n % 4 ? QStringLiteral("DRB") : QStringLiteral("DRJ");
            // 37 and 90 share no factor, so the dates are scattered and repeat only after 90 rows.
            // Labs 2 and 92 both belong to *UNKNOWN* and both fall 74 days after 1 January, so the
            // record number has to settle their order.
            const QDate date = QDate(2026, 1, 1).addDays((n * 37) % 90);
            AddRow(cursor, {{"LAB", n}, {"PATIENT", patient}, {"ORDERBY", orderBy},
                            {"DATE", date}, {"REVIEWED", n % 10 == 0}});
            // P1 is another provider's patient: only DRJ's own orders of it are listed.
            if (n % 10 != 0 && (patient != u"P1" || orderBy == u"DRJ"))
                expected << TExpected{patient, date, cursor.RecNo()};
        }
        // Patient, then date, then record number is the order the form is held to.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const TExpected &a, const TExpected &b) {
                             return std::tie(a.Patient, a.Date, a.RecNo)
                                    < std::tie(b.Patient, b.Date, b.RecNo);
                         });
        QList<qint64> order;
        for (const TExpected &row : std::as_const(expected))
            order << row.RecNo;

        QPointer<TLabReviewForm> form = TLabReviewForm::Open();
        // The first read must stop short of the full 160 expected labs, or the rest of the test
        // would prove nothing about reading on.
        QVERIFY(form->ListedLabs().size() < order.size());
        QCOMPARE(form->ListedLabs(), order.mid(0, form->ListedLabs().size()));
        // Each Ctrl+End reaches the last row read, which reads the next screen.
        for (int presses = 0; presses < 20 && !form->ReadToEnd(); ++presses)
            QTest::keyClick(form->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        // The presses stop at 20, so a list that never reports its end fails here instead of
        // looping forever.
        QCOMPARE(form->ListedLabs(), order);
        QCOMPARE(form->DBGrid1->rowCount(), order.size());

        // Signing off a lab far down keeps the rest listed, in order.
        const int row = int(order.size()) - 5;
        // Row 155 of 160 lies among P2's labs, which come last. P2 is on file, so the button is
        // enabled there.
        form->DBGrid1->setCurrentCell(row, 0);
        QTest::mouseClick(form->BitBtnReviewed, Qt::LeftButton);
        order.removeAt(row);
        QCOMPARE(form->ListedLabs(), order);
        form->close();
    }

    // The list opens on about a screen of labs; made taller than that, it reads on until its
    // rows fill it, in the range's order.
    void tallListReadsUntilItsRowsFillIt()
    {
        TReviewPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        TTable cursor;
        CloneTableSettings(cursor, *lab.Form->Labs);
        cursor.Open();
        QList<qint64> order;
        // One patient with rising dates: the order of adding is already the order of the list, and
        // no sort is needed.
        for (int n = 1; n <= 200; ++n) {
            AddRow(cursor, {{"LAB", n}, {"PATIENT", "P2"}, {"ORDERBY", "DRB"},
                            {"DATE", QDate(2026, 1, 1).addDays(n)}});
            order << cursor.RecNo();
        }
        QPointer<TLabReviewForm> form = TLabReviewForm::Open();
        // Events are processed after each resize so that the form has taken its new size before
        // the rows are counted.
        form->resize(800, 400);
        QApplication::processEvents();
        const qsizetype opened = form->ListedLabs().size();
        QVERIFY(opened < order.size());

        form->resize(800, 5000);
        QApplication::processEvents();
        QTableWidget *grid = form->DBGrid1;
        QVERIFY(form->ListedLabs().size() > opened);
        // There must be labs enough to fill the tall view: at 25 pixels a row, 4000 pixels take
        // 160 of the 200.
        QVERIFY(grid->rowCount() * grid->verticalHeader()->defaultSectionSize()
                >= grid->viewport()->height());
        QCOMPARE(form->ListedLabs(), order.mid(0, form->ListedLabs().size()));
        form->close();
    }

    void reviewedSignsTheLabOff()
    {
        TReviewPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Lab(1, "P2", "DRJ");
        QPointer<TLabReviewForm> form = TLabReviewForm::Open();
        QCOMPARE(form->ListedLabs().size(), 1);
        // No row is chosen first, so the form has to open with its only lab current.
        QTest::mouseClick(form->BitBtnReviewed, Qt::LeftButton);
        QVERIFY(form->ListedLabs().isEmpty());
        // Read back from the table, so this checks what was stored and not just what the list
        // shows.
        const QVariantMap row = lab.Rows(*lab.Form->Labs).front();
        QCOMPARE(row.value("REVIEWED"), QVariant(true));
        QCOMPARE(row.value("REV_DR").toString().trimmed(), QStringLiteral("DRJ"));
        QCOMPARE(row.value("REV_DATE").toDate(), QDate(2026, 3, 14));

        // The empty list answers both buttons with their messages.
        TMessageRecorder messages;
        // Called directly, since a mouse click on a disabled button would do nothing.
        form->ReviewedClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No un-reviewed labs on file."));
        form->DetailClick();
        QCOMPARE(messages.Last().text, QStringLiteral("No records on file to edit."));
        form->close();
    }

    void detailNeedsClearanceAndRefreshesTheList()
    {
        TReviewPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        lab.Lab(1, "P2", "DRJ");
        QPointer<TLabReviewForm> form = TLabReviewForm::Open();
        // Rights are changed while the form is open, so they have to be looked up at each click
        // and not once on opening.
        QVERIFY(SetEmployeeRights(*lab.Form->Employee, QStringLiteral("DRJ"), {}));
        {
            TMessageRecorder messages;
            QTest::mouseClick(form->BitBtnDetail, Qt::LeftButton);
            QCOMPARE(messages.Last().text, QStringLiteral("No password clearance to modify."));
        }
        QVERIFY(SetEmployeeRights(*lab.Form->Employee, QStringLiteral("DRJ"), {78}));
        QTest::mouseClick(form->BitBtnDetail, Qt::LeftButton);
        // The click returns with the detail window still open but hands back no pointer to it, so
        // it is searched for among all widgets.
        TFormLabDetail *detail = nullptr;
        for (QWidget *widget : QApplication::allWidgets())
            if (!detail)
                detail = qobject_cast<TFormLabDetail *>(widget);
        QVERIFY(detail);
        // The prompt is replaced before the box is ticked, so signing is confirmed without a
        // dialog waiting for input. It is put back once OK has been handled.
        SetSignaturePinPrompt([](TConfirmPasswordForm &) { return true; });
        // On the box itself: the row is wider than the caption.
        QTest::mouseClick(detail->DBCheckBoxReviewed, Qt::LeftButton, {},
                          QPoint(8, detail->DBCheckBoxReviewed->height() / 2));
        detail->BitBtnOK->click();
        SetSignaturePinPrompt({});
        QVERIFY(form->ListedLabs().isEmpty());
        form->close();
    }

    // An imported report's columns stand on its own tab stops, whatever the length of the
    // test name before them.
    void reportColumnsStandOnTheReportsTabStops()
    {
        TReviewPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        TLabResult result;
        // One name of 27 characters and one of a single character: columns that depended on the
        // name's length would not line up.
        for (auto [name, value, flag] :
             {std::tuple{"HEMOGLOBIN A1C, WHOLE BLOOD", "10.1", "H"}, {"K", "4.1", "N"}}) {
            auto observation = std::make_unique<TObservation>();
            observation->TestName = QString::fromLatin1(name);
            observation->Value = QString::fromLatin1(value);
            observation->AbnormalFlag = QString::fromLatin1(flag);
            result.Observations.push_back(std::move(observation));
        }
        TRtfDocument report;
        THL7Utility::AppendReport(report, result);
        lab.Add(*lab.Form->Labs, {{"LAB", 1}, {"PATIENT", "P2"}, {"ORDERBY", "DRJ"},
                                  {"NOTES", QString::fromLatin1(report.ToRtf())}});

        QPointer<TLabReviewForm> form = TLabReviewForm::Open();
        auto *pane = form->findChild<QTextEdit *>(QStringLiteral("DBRichEdit1"));
        QVERIFY(pane);
        // Unwrapped, as a narrow window would otherwise fold the wide lines.
        QTest::mouseClick(form->findChild<QCheckBox *>(QStringLiteral("CheckBoxWordWrap")),
                          Qt::LeftButton);
        // The pane must show the rendered report, not its RTF source.
        QVERIFY(!pane->toPlainText().contains(QStringLiteral("{\\rtf")));
        // Where in its line a text starts, from the line's own start.
        const auto column = [pane](const QString &line, const QString &text,
                                   int skip = 0) -> qreal {
            const QTextBlock block = pane->document()->find(line).block();
            // No matching line gives -1, which equals neither tab stop, so the comparison fails.
            if (!block.isValid())
                return -1;
            // Called for its side effect: it makes the document lay the block out. Without it the
            // block might have no line to measure.
            pane->document()->documentLayout()->blockBoundingRect(block);
            const QTextLine first = block.layout()->lineAt(0);
            // Subtracting the position of character 0 removes any indent of the line itself.
            return first.cursorToX(int(block.text().indexOf(text)) + skip)
                   - first.cursorToX(0);
        };
        // RTF measures in twips, 1440 to the inch: 3600 is 2.5 inches, or 240 pixels at 96 dpi,
        // and 5040 is 3.5 inches, or 336 pixels.
        const qreal resultStop = 3600 * pane->logicalDpiX() / 1440.0;
        const qreal flagStop = 5040 * pane->logicalDpiX() / 1440.0;
        QCOMPARE(column(QStringLiteral("Test\tResult"), QStringLiteral("Result")), resultStop);
        QCOMPARE(column(QStringLiteral("HEMOGLOBIN"), QStringLiteral("10.1")), resultStop);
        QCOMPARE(column(QStringLiteral("K\t4.1"), QStringLiteral("4.1")), resultStop);
        // A bare "H" would be found first in HEMOGLOBIN, so the flag is sought between its tabs
        // and the skip of 1 steps over the leading one.
        QCOMPARE(column(QStringLiteral("HEMOGLOBIN"), QStringLiteral("\tH\t"), 1), flagStop);
        QCOMPARE(column(QStringLiteral("Test\tResult"), QStringLiteral("Flag")), flagStop);
        form->close();
    }

    void closingCompletesTheEmployeesReviewTasks()
    {
        TReviewPractice lab;
        if (!lab.Start())
            QSKIP("no practice for this engine");
        // Two tasks match on both employee and type, to show that all such tasks are completed and
        // not just the first. The other two each differ in one field.
        const QList<std::pair<const char *, const char *>> tasks{
            {"DRJ", "L"}, {"DRJ", "L"}, {"DRJ", "O"}, {"DRB", "L"}};
        for (const auto &[employee, refType] : tasks)
            lab.Add(*lab.Form->Task, {{"EMPLOYEE", employee}, {"REFTYPE", refType},
                                      {"DONE", "N"}, {"REMINDER", "Y"}});
        QPointer<TLabReviewForm> form = TLabReviewForm::Open();
        // No lab was added or signed off, so closing the form is by itself enough to complete the
        // tasks.
        form->close();
        QStringList states;
        for (const QVariantMap &task : lab.Rows(*lab.Form->Task))
            states << task.value("DONE").toString().trimmed()
                          + task.value("REMINDER").toString().trimmed();
        // Each entry joins DONE and REMINDER: "YN" is done with its reminder off, "NY" is
        // untouched. The comparison relies on the rows coming back in the order they were added.
        QCOMPARE(states, QStringList({"YN", "YN", "NY", "NY"}));
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test. The class is
// declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TstLabReview)

#include "tst_labreview.moc"
