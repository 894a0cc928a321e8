#pragma once

#include <QString>

class TTable;

// The one deletion of an employee, for the employee file and the employee list, once the
// user has confirmed it: the row is deleted, or kept hidden while a handheld still knows
// it, and the answer is empty. Otherwise nothing changes and the answer is the first
// refusal that applies or the data error's text, for the window to show as an error.
QString DeleteEmployeeRecord(TTable &employee);
