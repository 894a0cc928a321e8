#include "exchange/exchangeforms.h"

#include "exchange/backupcommands.h"

void RegisterExchangeForms()
{
    RegisterBackupCommands();
}
