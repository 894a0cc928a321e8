#pragma once

class TTable;

// The one deletion of an employee, for the employee file and the employee list, once the
// user has confirmed it: the first refusal that applies is shown (an error) and nothing
// changes; otherwise the row is deleted, or kept hidden while a handheld still knows it.
// True when the row was deleted or marked.
bool DeleteEmployeeRecord(TTable &employee);
