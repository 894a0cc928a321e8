#include "sqlquery/sqlqueryprocess.h"

// The process that runs a workstation's queries typed by staff over a SQLite practice.
int main()
{
    return TSqlQueryProcess::Serve();
}
