#include "exchange/exchangeforms.h"

#include "exchange/exchangecommands.h"

void RegisterExchangeForms()
{
    RegisterTransferCommands();
}
