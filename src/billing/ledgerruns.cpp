#include "billing/ledgerruns.h"

#include "billing/balancerebuild.h"
#include "billing/batchprogress.h"
#include "billing/contractform.h"
#include "billing/financechargeform.h"
#include "data/balancereset.h"
#include "data/fileform.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "shell/maincommands.h"
#include "shell/programend.h"
#include "shell/reindexform.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include <memory>

namespace {

// The progress window of the data-file maintenance.
constexpr int ReindexFormNumber = 3;

// The menu item the command came from, so the run knows to ask first.
QObject *ResetBalancesMenuItem()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *item = window->findChild<QAction *>(QStringLiteral("MenuResetBalances")))
            return item;
    return nullptr;
}

// The balance rebuild as the main menu (sender: its item "MenuResetBalances", which asks
// first) and the data-file rebuild (sender: its progress window, nothing asked) start it.
void RunResetBalances(QObject *sender)
{
    const bool fromMenu = sender && sender->objectName() == u"MenuResetBalances";
    if (fromMenu
        && TranslatedMessageDlg(QStringLiteral("Reset patient and bill balances?"), mtConfirmation,
                                mbOK | mbCancel)
               != mrOk)
        return;
    // The data-file rebuild's window reports; from the menu the same window (registry 3) is
    // shown for the run and hidden again after it.
    QPointer<QWidget> shown;
    if (fromMenu) {
        EnsureRegisteredForm(ReindexFormNumber);
        shown = ReindexForm;
    }
    const auto hideWindow = qScopeGuard([&shown] {
        if (shown)
            shown->hide();
    });
    std::unique_ptr<TWidgetProgress> progress;
    if (shown)
        progress = std::make_unique<TWidgetProgress>(shown.data());
    else if (!fromMenu && sender)
        progress = std::make_unique<TWidgetProgress>(sender);
    TBalanceRebuild rebuild(PracticeData(), progress.get());
    const TBalanceRebuildReport report = rebuild.Run([&] {
        if (progress) {
            progress->SetCaption(QStringLiteral("Resetting Balances"));
            progress->ShowCloseWhenDone(true);
        }
        if (shown)
            shown->show();
    });
    if (!report.Message.isEmpty())
        TranslatedMessageDlg(report.Message, mtError, mbOK);
    if (report.Outcome == TBalanceRebuildReport::TablesHeld
        || report.Outcome == TBalanceRebuildReport::Failed)
        return;
    // A run left to close the program when done is left unattended: a message would hold
    // the program open until someone came back to it.
    const bool endProgram = progress && progress->CloseWhenDone();
    if (report.Outcome == TBalanceRebuildReport::Done && !endProgram)
        TranslatedMessageDlg(TranslateText(QStringLiteral("Patient and bill balances have been "
                                                          "reset: %d record(s) corrected."))
                                 .replace(QStringLiteral("%d"), QString::number(report.Written)),
                             mtInformation, mbOK);
    if (endProgram)
        EndProgram();
}

} // namespace

void RegisterLedgerRuns()
{
    SetResetBalancesRun(RunResetBalances);
    RegisterCommandAction(QStringLiteral("MenuResetBalances"), [] {
        QObject *item = ResetBalancesMenuItem();
        // Without the menu (a test's command run) the run still asks, as from the menu.
        QObject stand;
        stand.setObjectName(QStringLiteral("MenuResetBalances"));
        ResetBalances(item ? item : &stand);
    });
    RegisterFormFactory(75, [] {
        TFinanceChargeForm *window = CreateLocalisedForm(FinanceChargeForm);
        window->ReleaseOnClose = false;
        return window;
    });
    RegisterCommandAction(QStringLiteral("MenuFinanceCharges"), [] { OpenFinanceCharges(); });
    RegisterCommandAction(QStringLiteral("MenuContractPayments"), [] { OpenContractPayments(); });
}
