#pragma once

#include <QString>

// Gives the form registry the appointment detail, the day book and the repeat window,
// and Activities › "&Appointments" its action.
void RegisterScheduleForms();

// The employee whose book Activities › "&Appointments" opens: the signed-on employee's
// default provider, else the signed-on employee, else the first employee; one who is not
// scheduled gives way to the first scheduled employee, when there is one.
QString BookOpeningEmployee();
