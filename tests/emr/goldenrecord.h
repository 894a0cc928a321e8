#pragma once

#include <QStringList>

// The record of the visit the record and signing tests share: patient 000123 (JOHN Q. SMITH,
// born 04/15/2006, 5 Oak Ave, Springfield, IL 62704) seen by RJONES (ROBERT JONES) at
// Valley Clinic on 06/15/2007 at 09:05, with the practice's default sections.
inline const QStringList Golden{
    "PATIENT VISIT RECORD", "-----------", "Valley Clinic", "12 Main St ",
    "Springfield, IL  62701", "(217)555-0100", "-----------", "PATIENT NAME: JOHN Q. SMITH",
    "PATIENT ID: 000123", "5 Oak Ave ", "Springfield, IL  62704", "-----------",
    "Date/Time In: 06/15/2007 - 09:05AM", "Date/Time Out: ", "Birth Date: 04/15/2006",
    "Age at Visit: 1 Years, 2 Months", "-----------", "Attending Provider: JONES, ROBERT ",
    "Vitals Recorded By: ", "Accompanied By: ", "-----------", "-----------", "VITALS:",
    "Height: (Not Recorded)", "Weight: (Not Recorded)", "Temperature: (Not Recorded)",
    "Blood Pressure: (Not Recorded)", "Respirations: (Not Recorded)", "Pulse: (Not Recorded)",
    "-----------", "DIAGNOSTIC STUDIES:", "Far Vision Screen: ", "    Right Eye: ",
    "    Left Eye: ", "Near Vision Screen: ", "    Right Eye: ", "    Left Eye: ",
    "Hearing Screen: ", "    (Not Recorded)", "-----------", "ASSESSMENTS:", "-----------",
    "PROCEDURES:"};
