#include "exchange/exchangeforms.h"

void RegisterExchangeForms()
{
}
