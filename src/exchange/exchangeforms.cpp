/*
 * Installs the exchange windows by running two separate registrations in turn.
 */
#include "exchange/exchangeforms.h"

#include "exchange/backupcommands.h"
#include "exchange/exchangecommands.h"

void RegisterExchangeForms()
{
    RegisterTransferCommands();
    RegisterBackupCommands();
}
