#pragma once

#include "framework/messagedlg.h"
#include "schedule/schedulegrid.h"

#include <QStringList>

// Stands where a window answers a rule's questions: records what it is asked and told and
// answers each question with Answer.
class TRecordedPrompts : public TScheduleGridPrompts
{
public:
    int Answer = mrYes;
    QStringList Asked;
    QStringList Told;

    int Ask(const QString &question) override
    {
        Asked << question;
        return Answer;
    }
    void Tell(const QString &error) override { Told << error; }
};
