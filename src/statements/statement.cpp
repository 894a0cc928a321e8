/*
 * Prints page headings through the Interpreter when one is set, else through the base class.
 */
#include "statements/statement.h"

#include "statements/statementinterpreter.h"

TStatement::TStatement(QWidget *parent) : TReportForm(parent)
{
}

void TStatement::PrintHeading()
{
    if (!Interpreter) {
        TReportForm::PrintHeading();
        return;
    }
    LineFontSize = 0;
    // A HeadingRow of 1.5 gives Row 108.
    Row = NearInt(HeadingRow * 72);
    ++Page;
    ++ClientPage;
    Interpreter->PrintPageHeading();
    HeadingEndRow = Row;
}
