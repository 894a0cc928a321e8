/*
 * Runs a closing callback under a flag that makes nested calls return at once.
 */
#include "framework/listclose.h"

#include "data/engine/errors.h"
#include "framework/messagedlg.h"

void CloseListOnce(bool &closing, const std::function<void()> &formClose)
{
    if (closing)
        return;
    closing = true;
    try {
        formClose();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Cleared after the message, so a done() arriving while it is open is still ignored.
    closing = false;
}
