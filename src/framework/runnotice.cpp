/*
 * Reports a run's notices one by one, in list order; an empty list opens no dialog.
 */
#include "framework/runnotice.h"

void ShowRunNotices(const TRunNotices &notices)
{
    for (const TRunNotice &notice : notices)
        TranslatedMessageDlg(notice.Text, notice.Type, mbOK);
}
