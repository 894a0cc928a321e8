#pragma once

#include <functional>

class QComboBox;
class QEvent;
class QLineEdit;
class QObject;
class QWidget;

// The keys of a list window that has a find edit over its grid: the paging and arrow keys
// typed in the find edit move the grid, Enter in the grid runs the window's default
// action, Alt+F goes to the find edit and Alt+S to the sort box. True when the key was
// taken; the window's event filter passes everything else on.
bool HandleListFindKey(QObject *watched, QEvent *event, QLineEdit *find, QWidget *grid,
                       QComboBox *sort, const std::function<void()> &defaultAction);
