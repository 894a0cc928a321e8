#pragma once

#include "framework/messagedlg.h"

#include <QList>
#include <QString>

// What a run without a window has to tell the user, in the order it arose; the window that
// started the run shows it once the run has returned.
struct TRunNotice
{
    QString Text;
    TMsgDlgType Type = mtError;

    bool operator==(const TRunNotice &) const = default;
};
using TRunNotices = QList<TRunNotice>;

// Shows each notice in turn through TranslatedMessageDlg, with OK alone.
void ShowRunNotices(const TRunNotices &notices);
