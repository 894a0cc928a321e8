#pragma once

#include "claims/claimrunreport.h"

#include <QStringList>

// Answers a claim run's questions without a window: the answers set here, every question
// asked named in Asked, with the report's notes as they stood when it was asked.
class TFakeClaimPrompts : public TClaimRunPrompts
{
public:
    bool MarkPrinted = true;
    bool SendNow = false;
    QStringList Transmitted; // the modules whose claims were sent when confirmed
    std::optional<TClaimLabelChoice> Labels;

    QStringList Asked;
    QList<int> NotesBefore; // how many notes the report held at each question

    bool ConfirmMarkPrinted(const TClaimRunReport &sofar, TReportForm *) override
    {
        Note(QStringLiteral("mark"), sofar);
        return MarkPrinted;
    }
    std::optional<TClaimLabelChoice> AskLabelRun(const QString &, const TClaimRunReport &sofar) override
    {
        Note(QStringLiteral("labels"), sofar);
        return Labels;
    }
    bool ConfirmSendNow(const TClaimRunReport &sofar) override
    {
        Note(QStringLiteral("send"), sofar);
        return SendNow;
    }
    void TransmitNow(const QString &moduleCode) override { Transmitted << moduleCode; }

private:
    void Note(const QString &question, const TClaimRunReport &sofar)
    {
        Asked << question;
        NotesBefore << int(sofar.Notes.size());
    }
};
