#pragma once

#include "statements/statementrun.h"

#include <array>

class QComboBox;
class QLineEdit;
class QWidget;
class TDrawnListBox;

// The "&Filters" page of the statement, ledger and aging windows: five rows of file box,
// field box (Tag 1 to 5), operator box (no choice) and value, named ComboBox<p>File<n>,
// ComboBox<p>Field<n>, ComboBox<p>Op<n> and Edit<p>Data<n> for the prefix p.
struct TFilterRowControls
{
    std::array<QComboBox *, 5> &File;
    std::array<TDrawnListBox *, 5> &Field;
    std::array<QComboBox *, 5> &Op;
    std::array<QLineEdit *, 5> &Data;
};

QWidget *BuildFilterRows(const char *prefix, const TFilterRowControls &controls);
// The five rows as a run loads them.
void LoadFilterRows(const TFilterRowControls &controls,
                    std::array<TStatementFilterRow, 5> &rows);
