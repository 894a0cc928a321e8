#include "claims/claimsforms.h"

#include "claims/remitform.h"
#include "shell/maincommands.h"

void RegisterClaimForms()
{
    RegisterCommandAction(QStringLiteral("MenuPostRemittance"), OpenRemitForm);
}
