#pragma once

#include <functional>

class QToolButton;
class QWidget;
class TTable;

// The |< < > >| buttons of a file window. Their keys work wherever the focus is in the
// window: Alt+PgUp and Alt+PgDn step one record, Ctrl+PgUp and Ctrl+PgDn go to the first
// and the last. A step is -2 (first), -1 (prior), 1 (next) or 2 (last).
struct TRecordNavigator
{
    QToolButton *First = nullptr;
    QToolButton *Prior = nullptr;
    QToolButton *Next = nullptr;
    QToolButton *Last = nullptr;
};

// Makes the buttons (NavFirst, NavPrior, NavNext, NavLast) and the keys under owner and
// sends both to navigate; the caller lays the buttons out.
TRecordNavigator AddRecordNavigator(QWidget *owner, std::function<void(int step)> navigate);

// Moves the table by a step of the navigator.
void MoveByStep(TTable &table, int step);
