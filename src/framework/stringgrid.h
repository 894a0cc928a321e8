#pragma once

#include "framework/gridkeys.h"

#include <QTableWidget>

// A grid of texts the window fills cell by cell, with the keys of every grid (TGridKeys):
// where its cells are typed into, Tab walks them and leaves after the row's last; a grid
// that is only read, Tab leaves.
class TStringGrid : public TGridKeys<QTableWidget>
{
    Q_OBJECT

public:
    explicit TStringGrid(QWidget *parent = nullptr);
    TStringGrid(int rows, int columns, QWidget *parent = nullptr);
};
