#pragma once

#include <QString>

// A folder of the workstation's user that no one else can read (mode 0700 inside the system's
// temporary folder), made at first use and removed with everything in it when the program
// ends. Files that hold a patient's data for a moment go here, never under a predictable
// name in the shared temporary folder. Ends in "/"; empty when it cannot be made.
QString PrivateTempFolder();
