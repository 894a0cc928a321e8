#include "../shell/signonfixture.h"

#include "claims/claimsforms.h"
#include "claims/remitform.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QtTest>

// The main window's "Post Electronic Remittance File" opens the remittance window, set up
// from the practice, with no access check.
class TstRemitCommand : public QObject
{
    Q_OBJECT

private slots:
    void commandOpensTheWindow()
    {
        ResetFormRegistry();
        ResetCommandActions();
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TTable &firm = *fixture.Form().Firm;
        firm.Edit();
        firm.FieldByName(QStringLiteral("APPLY_PMT")).SetAsString(QStringLiteral("IPAY"));
        firm.FieldByName(QStringLiteral("APPLY_WO")).SetAsString(QStringLiteral("WO"));
        firm.Post();
        RegisterClaimForms();
        TMainForm mainForm;
        TMessageRecorder recorder;

        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuPostRemittance")));
        TRemitForm *window = nullptr;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<TRemitForm *>(widget); found && !found->isHidden())
                window = found;
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Post Online Remittance"));
        QCOMPARE(window->MaskEditCode->text(), QStringLiteral("IPAY"));
        QCOMPARE(window->MaskEditWO->text(), QStringLiteral("WO"));
        QVERIFY(window->MaskEditDeduct->text().isEmpty());
        QCOMPARE(window->MaskEditDate->text(), DateToShortText(Today()));
        QCOMPARE(recorder.Count(), 0);
        delete window;
        ResetFormRegistry();
        ResetCommandActions();
    }
};

QTEST_MAIN(TstRemitCommand)
#include "tst_remitcommand.moc"
