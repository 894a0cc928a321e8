#include "../data/fixturehelpers.h"
#include "../shell/signonfixture.h"
#include "remitwindow.h"

#include "claims/claimsforms.h"
#include "claims/remitform.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QPointer>
#include <QtTest>

// One remittance window at a time: a second beside the first could post one file twice.
class TstOneRemitWindow : public QObject
{
    Q_OBJECT

private:
    // The remittance windows in use: shown, not closed (a closed one is hidden, then freed).
    static int WindowsInUse()
    {
        int count = 0;
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *window = qobject_cast<TRemitForm *>(widget);
            if (!window)
                continue;
            const QWidget *frame = MdiSubWindowOf(window);
            count += !(frame ? frame : window)->isHidden();
        }
        return count;
    }

private slots:
    // The command while the window is open brings that window forward as it was left; once
    // it is closed the command opens a fresh one.
    void theCommandBringsTheOpenWindowForward()
    {
        ResetFormRegistry();
        ResetCommandActions();
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        RegisterClaimForms();
        TMainForm mainForm;
        TMessageRecorder recorder;

        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuPostRemittance")));
        QPointer<TRemitForm> first = ShownRemitForm();
        QVERIFY(first);
        first->MaskEditDate->setText(QStringLiteral("01/02/2024"));
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuPostRemittance")));
        QCOMPARE(WindowsInUse(), 1);
        QCOMPARE(ShownRemitForm(), first.data());
        QCOMPARE(first->MaskEditDate->text(), QStringLiteral("01/02/2024"));

        first->close();
        QTRY_VERIFY(!first);
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuPostRemittance")));
        QCOMPARE(WindowsInUse(), 1);
        TRemitForm *second = ShownRemitForm();
        QVERIFY(second);
        QCOMPARE(second->MaskEditDate->text(), DateToShortText(Today()));
        delete second;
        QCOMPARE(recorder.Count(), 0);
        ResetFormRegistry();
        ResetCommandActions();
    }
};

QTEST_MAIN(TstOneRemitWindow)
#include "tst_oneremitwindow.moc"
