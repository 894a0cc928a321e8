#include "framework/dialogseam.h"
#include "framework/freshwindow.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

namespace {

// A window of our own that a test drives: typed text and OK.
class TNameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TNameDialog(QWidget *parent = nullptr)
        : QDialog(parent)
        , Name(new QLineEdit(this))
        , ButtonOK(new QPushButton(QStringLiteral("OK"), this))
    {
        connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    }
    QLineEdit *Name;
    QPushButton *ButtonOK;
};

class TOtherDialog : public QDialog
{
    Q_OBJECT
};

// A window whose set-up fails, as a FormCreate that cannot read its table does.
class TFailingWindow : public QDialog
{
    Q_OBJECT

public:
    explicit TFailingWindow(QPointer<QDialog> *made) { *made = this; }
    void FormCreate() { throw std::runtime_error("no table"); }
};

} // namespace

class TstWindowSeams : public QObject
{
    Q_OBJECT

private slots:
    // A window answered by class is driven live each time it is shown, whichever recorder
    // is innermost; its result is what its buttons set.
    void answerEachDrivesEveryWindowOfItsClass()
    {
        TDialogRecorder outer(TDialogRecorder::OnlyEach);
        QStringList seen;
        outer.AnswerEach<TNameDialog>([&](TNameDialog &dialog) {
            seen << dialog.Name->text();
            QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
        });
        TDialogRecorder inner; // answers every other dialog: closed
        TNameDialog first;
        first.Name->setText(QStringLiteral("first"));
        QCOMPARE(ExecModalDialog(first), int(QDialog::Accepted));
        TNameDialog second;
        second.Name->setText(QStringLiteral("second"));
        QCOMPARE(ExecModalDialog(second), int(QDialog::Accepted));
        QCOMPARE(seen, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        TOtherDialog other;
        QCOMPARE(ExecModalDialog(other), int(QDialog::Rejected));
        QCOMPARE(outer.Count(), 2);
        QCOMPARE(inner.Count(), 1);
        QCOMPARE(inner.Dialogs().first().className, QStringLiteral("TOtherDialog"));
    }

    // A recorder for some windows lets the rest through to the one around it; a later
    // answer for a class takes over from the earlier, and the queue is left alone.
    void onlyEachPassesOthersOnAndLaterAnswersReplace()
    {
        TDialogRecorder outer;
        outer.Answer(7);
        TDialogRecorder named(TDialogRecorder::OnlyEach);
        int firstRuns = 0;
        named.AnswerEach<TNameDialog>([&](TNameDialog &) { ++firstRuns; });
        named.AnswerEach<TNameDialog>([](TNameDialog &dialog) { dialog.done(3); });
        TNameDialog dialog;
        QCOMPARE(ExecModalDialog(dialog), 3);
        QCOMPARE(firstRuns, 0);
        QCOMPARE(outer.Pending(), 1);
        TOtherDialog other;
        QCOMPARE(ExecModalDialog(other), 7);
        QCOMPARE(named.Count(), 1);
        QCOMPARE(outer.Count(), 1);
    }

    // A standing answer takes every dialog the queue does not, however many come, and its
    // result stands; a window answered by class still goes to its own function.
    void answerEveryTakesWhatTheQueueLeaves()
    {
        TDialogRecorder named(TDialogRecorder::OnlyEach);
        named.AnswerEach<TNameDialog>([](TNameDialog &dialog) { dialog.done(3); });
        named.AnswerEvery([](QDialog &) { return 9; }); // OnlyEach: never asked
        TDialogRecorder dialogs;
        dialogs.Answer(7);
        QStringList seen;
        dialogs.AnswerEvery([&](QDialog &dialog) {
            seen << dialog.objectName();
            return 13;
        });
        TOtherDialog first;
        first.setObjectName(QStringLiteral("first"));
        QCOMPARE(ExecModalDialog(first), 7);
        for (const char *name : {"second", "third"}) {
            TOtherDialog other;
            other.setObjectName(QLatin1String(name));
            QCOMPARE(ExecModalDialog(other), 13);
            QCOMPARE(other.result(), 13);
        }
        TNameDialog byClass;
        QCOMPARE(ExecModalDialog(byClass), 3);
        QCOMPARE(seen, (QStringList{QStringLiteral("second"), QStringLiteral("third")}));
        QCOMPARE(dialogs.Count(), 3);
        QVERIFY(dialogs.Dialogs().last().scripted);
        QCOMPARE(dialogs.Dialogs().last().result, 13);
    }

    // The owner frees its window on leaving the scope, at Reset, or never once released;
    // a window whose set-up throws is freed before the error goes on.
    void freshWindowIsFreedWithItsOwner()
    {
        QPointer<QDialog> scoped;
        {
            auto window = FreshWindow<TNameDialog>();
            scoped = window.get();
            QVERIFY(scoped);
        }
        QVERIFY(!scoped);

        auto early = FreshWindow<TNameDialog>();
        QPointer<QDialog> reset = early.get();
        early.Reset();
        QVERIFY(!reset);
        QVERIFY(!early);

        QPointer<QDialog> released;
        {
            auto window = FreshWindow<TNameDialog>();
            released = window.Release();
        }
        QVERIFY(released);
        delete released.data();

        QPointer<QDialog> failed;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 FreshLocalisedWindow<TFailingWindow>(&failed));
        QVERIFY(!failed);
    }
};

QTEST_MAIN(TstWindowSeams)
#include "tst_windowseams.moc"
