#pragma once

#include <QString>

// The main window's title: the kind of practice, then the practice name and the signed-on
// employee when there are any. practiceType is the practice's PRACT_TYPE; employeeName is
// "first last", empty when nobody is signed on or the employee is not on file.
QString MainCaptionText(bool dentalMode, const QString &practiceType,
                        const QString &practiceName, const QString &employeeName);
