#pragma once

#include <QtGlobal>

class QTextStream;
class TFileForm;

// Fills the practice the data module was started on, whose tables are empty, with the
// providers, insurance companies, billing codes, families, bills, appointments, visits and
// reminders of a practice of the given scale (1.0: 100,000 patients), every row as the
// program would write it. The same seed gives the same practice. Progress and the row
// counts go to out. Throws EDatabaseError.
void GeneratePractice(TFileForm &files, quint64 seed, double scale, int batch, QTextStream &out);
