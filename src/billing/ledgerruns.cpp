#include "billing/ledgerruns.h"

#include "billing/balancerebuild.h"
#include "billing/contractform.h"
#include "billing/financechargeform.h"
#include "data/balancereset.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "shell/maincommands.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace {

// The menu item the command came from, so the run knows to ask first.
QObject *ResetBalancesMenuItem()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *item = window->findChild<QAction *>(QStringLiteral("MenuResetBalances")))
            return item;
    return nullptr;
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
