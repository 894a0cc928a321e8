#pragma once

#include "reports/reportform.h"

class TStatementInterpreter;

// The report form of statements, ledgers and the aging report: its page heading is the
// template's, printed by the run's interpreter.
class TStatement : public TReportForm
{
    Q_OBJECT

public:
    explicit TStatement(QWidget *parent = nullptr);

    // The interpreter whose template prints the headings; not owned.
    TStatementInterpreter *Interpreter = nullptr;
    // The row at which the last page heading ended.
    int HeadingEndRow = 0;

    void PrintHeading() override;
};
