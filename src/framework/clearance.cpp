/*
 * Asks HasClearance once and shows the refusal itself, so callers just stop.
 */
#include "framework/clearance.h"

#include "data/accessrights.h"
#include "framework/messagedlg.h"

bool CheckClearance(int feature)
{
    if (HasClearance(feature))
        return true;
    TranslatedMessageDlg(ClearanceRefusal, mtError, mbOK);
    return false;
}
