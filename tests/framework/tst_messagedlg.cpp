/*
 * Exercises TranslatedMessageDlg in both of its modes. While a TMessageRecorder is alive, the call
 * is captured and answered from the recorder's queue, or by a default picked from the offered
 * buttons once the queue is empty. With no recorder alive, a real QMessageBox opens and a polling
 * timer clicks it. Recorders are locals of the test that needs them, so leaving the test ends the
 * recording; messageBoxResult relies on none being left over.
 */
#include "framework/messagedlg.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TstMessageDlg : public QObject
{
    Q_OBJECT

private slots:
    void recordsWhatWasAsked();
    void scriptedAnswersInOrderThenDefault();
    void defaultAnswer_data();
    void defaultAnswer();
    void clearKeepsQueuedAnswers();
    void innerRecorderWins();
    void messageBoxResult_data();
    void messageBoxResult();
};

void TstMessageDlg::recordsWhatWasAsked()
{
    TMessageRecorder recorder;
    // Ampersand and colon must survive while English is the only interface language.
    const int result = TranslatedMessageDlg(QStringLiteral("&Save changes to Smith, Ann:"),
                                            mtConfirmation, mbYes | mbNo | mbCancel, 42);
    TranslatedMessageDlg(QStringLiteral("Disk full"), mtError, mbOK);

    QCOMPARE(recorder.Count(), 2);
    const TRecordedMessage first = recorder.Messages().first();
    QCOMPARE(first.text, QStringLiteral("&Save changes to Smith, Ann:"));
    QCOMPARE(first.type, mtConfirmation);
    QCOMPARE(first.buttons, mbYes | mbNo | mbCancel);
    QCOMPARE(first.helpContext, 42);
    // Nothing was queued, so the answer is the default for the buttons. The recorder has to store
    // the same value the caller received.
    QCOMPARE(first.result, result);
    QCOMPARE(recorder.Last().text, QStringLiteral("Disk full"));
    QCOMPARE(recorder.Last().type, mtError);
    // The second call passes no help context, and that is recorded as 0.
    QCOMPARE(recorder.Last().helpContext, 0);
}

void TstMessageDlg::scriptedAnswersInOrderThenDefault()
{
    TMessageRecorder recorder;
    // Answers are used up first in, first out: "a" gets mrNo and "b" gets mrCancel.
    recorder.Answer(mrNo);
    recorder.Answer(mrCancel);
    QCOMPARE(recorder.Pending(), 2);

    QCOMPARE(TranslatedMessageDlg("a", mtConfirmation, mbYes | mbNo | mbCancel), mrNo);
    QCOMPARE(TranslatedMessageDlg("b", mtConfirmation, mbYes | mbNo | mbCancel), mrCancel);
    QCOMPARE(recorder.Unanswered(), 0);
    QCOMPARE(recorder.Pending(), 0);

    // The queue is now empty, so the default applies: mbYes is on offer, giving mrYes, and the
    // call counts as unanswered.
    QCOMPARE(TranslatedMessageDlg("c", mtConfirmation, mbYes | mbNo | mbCancel), mrYes);
    QCOMPARE(recorder.Unanswered(), 1);
    // Index 1 is "b", answered from the queue; the last message is "c", which fell back to the
    // default.
    QVERIFY(recorder.Messages().at(1).scripted);
    QVERIFY(!recorder.Last().scripted);
}

void TstMessageDlg::defaultAnswer_data()
{
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<int>("expected");

    // The explicit TMsgDlgButtons gives the cell the column's exact type, which QTest checks when
    // the row is filled.
    QTest::newRow("ok only") << TMsgDlgButtons(mbOK) << mrOk;
    QTest::newRow("ok wins over yes") << (mbYes | mbNo | mbOK) << mrOk;
    QTest::newRow("yes without ok") << (mbYes | mbNo | mbCancel) << mrYes;
    QTest::newRow("no and cancel") << (mbNo | mbCancel) << mrNo;
    QTest::newRow("abort retry ignore") << (mbAbort | mbRetry | mbIgnore) << mrAbort;
    // Together the rows fix a precedence rather than a bit order: No beats Cancel in the row
    // above, Cancel beats All here, and Help is passed over, leaving mrNone when it stands alone.
    QTest::newRow("cancel before all") << (mbAll | mbCancel) << mrCancel;
    QTest::newRow("help never answers") << (mbHelp | mbRetry) << mrRetry;
    QTest::newRow("help only") << TMsgDlgButtons(mbHelp) << mrNone;
    QTest::newRow("no buttons") << TMsgDlgButtons() << mrNone;
}

void TstMessageDlg::defaultAnswer()
{
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(int, expected);

    TMessageRecorder recorder;
    QCOMPARE(TranslatedMessageDlg("question", mtWarning, buttons), expected);
    // Falling back to the default counts as unanswered even when the result is mrNone.
    QCOMPARE(recorder.Unanswered(), 1);
}

void TstMessageDlg::clearKeepsQueuedAnswers()
{
    TMessageRecorder recorder;
    TranslatedMessageDlg("set-up noise", mtInformation, mbOK);
    // Queued after the noise message on purpose: queued earlier, it would have been used up by
    // that call.
    recorder.Answer(mrNo);
    recorder.Clear();

    QCOMPARE(recorder.Count(), 0);
    QCOMPARE(recorder.Unanswered(), 0);
    // Last() with nothing recorded yields a blank message, so it may be called right after
    // Clear().
    QCOMPARE(recorder.Last().text, QString());
    QCOMPARE(TranslatedMessageDlg("delete?", mtConfirmation, mbYes | mbNo), mrNo);
}

void TstMessageDlg::innerRecorderWins()
{
    TMessageRecorder outer;
    outer.Answer(mrNo);
    {
        TMessageRecorder inner;
        inner.Answer(mrIgnore);
        // The newest recorder takes the call. The outer one neither records it nor loses its
        // queued mrNo, which the call after this block still receives.
        QCOMPARE(TranslatedMessageDlg("inner", mtError, mbAbort | mbRetry | mbIgnore), mrIgnore);
        QCOMPARE(inner.Count(), 1);
        QCOMPARE(outer.Count(), 0);
    }
    QCOMPARE(TranslatedMessageDlg("outer", mtConfirmation, mbYes | mbNo), mrNo);
    QCOMPARE(outer.Count(), 1);
    QCOMPARE(outer.Last().text, QStringLiteral("outer"));

    // A recorder destroyed out of creation order must not take the active one with it.
    auto *middle = new TMessageRecorder;
    TMessageRecorder top;
    // At this point top is the active recorder and middle lies beneath it, so removing middle must
    // leave top receiving calls and outer untouched.
    delete middle;
    TranslatedMessageDlg("top", mtInformation, mbOK);
    QCOMPARE(top.Count(), 1);
    QCOMPARE(outer.Count(), 1);
}

// Without a recorder the real box is shown; a timer clicks its buttons as a user would.
void TstMessageDlg::messageBoxResult_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<TMsgDlgButtons>("buttons");
    QTest::addColumn<QStringList>("clicks"); // captions, one per showing of the box
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("expected");

    QTest::newRow("error ok") << int(mtError) << TMsgDlgButtons(mbOK) << QStringList{"OK"}
                              << int(QMessageBox::Critical) << mrOk;
    QTest::newRow("confirm no") << int(mtConfirmation) << (mbYes | mbNo | mbCancel)
                                << QStringList{"No"} << int(QMessageBox::Question) << mrNo;
    QTest::newRow("warning cancel") << int(mtWarning) << (mbYes | mbNo | mbCancel)
                                    << QStringList{"Cancel"} << int(QMessageBox::Warning)
                                    << mrCancel;
    QTest::newRow("custom all") << int(mtCustom) << (mbAll | mbNoToAll) << QStringList{"All"}
                                << int(QMessageBox::NoIcon) << mrAll;
    // Help does not end the question: the first poll that finds a box clicks Help, a later one
    // clicks Retry, and only then does the call return mrRetry.
    QTest::newRow("help then retry") << int(mtInformation) << (mbRetry | mbHelp)
                                     << QStringList{"Help", "Retry"}
                                     << int(QMessageBox::Information) << mrRetry;
}

void TstMessageDlg::messageBoxResult()
{
    QFETCH(int, type);
    QFETCH(TMsgDlgButtons, buttons);
    QFETCH(QStringList, clicks);
    QFETCH(int, icon);
    QFETCH(int, expected);

    // Polls rather than chaining single shots, so a box shown more often than expected is
    // rejected instead of hanging the test.
    QStringList offered;
    QStringList clicked;
    QList<int> icons;
    QTimer poll;
    poll.setInterval(10);
    // The handler runs inside the box's own event loop while TranslatedMessageDlg blocks below, so
    // the timer has to be started before that call.
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        icons.append(box->icon());
        // The icon count doubles as the number of the showing. Past the end of the list value()
        // gives an empty caption: with one click listed, a second showing asks for index 1 and
        // finds no button.
        const QString wanted = clicks.value(icons.size() - 1);
        QAbstractButton *target = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // Mnemonics differ between platform themes.
            const QString caption = button->text().remove(u'&');
            offered.append(caption);
            if (caption == wanted)
                target = button;
        }
        // Rejecting lets the blocked call return, so a missing caption shows up as a mismatch in
        // the click list below.
        if (!target) {
            box->reject();
            return;
        }
        clicked.append(wanted);
        target->click();
    });
    poll.start();
    const int result = TranslatedMessageDlg("message", TMsgDlgType(type), buttons);
    poll.stop();

    // Has to come before icons.first(): every row lists at least one click, so equal lists prove
    // that a box was seen and icons is not empty.
    QVERIFY2(clicked == clicks, qPrintable(QStringLiteral("clicked %1 among %2")
                                               .arg(clicked.join(", "), offered.join(", "))));
    QCOMPARE(result, expected);
    QCOMPARE(icons.first(), icon);
}

QTEST_MAIN(TstMessageDlg)
#include "tst_messagedlg.moc"
