#pragma once

#include <functional>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// A key that changes the text of a data-aware control: a printable character, Delete,
// Backspace, paste or cut. Windows start the edit of their row on it, before the control
// takes the key.
bool IsEditingKey(const QKeyEvent *key);

// The keys a list window shares between its search edit and its grid, for its event
// filter over both: the paging keys typed into the search edit move the grid, so what the
// search found can be stepped through without leaving the keyboard, and Enter in the grid
// chooses the row (ok). True when the event was taken; any other is left to the caller.
bool ListSearchKey(QObject *watched, QEvent *event, QWidget *search, QWidget *grid,
                   const std::function<void()> &ok);

// Escape cancels a list dialog and Enter accepts it, wherever the focus is. True when the
// key was taken.
bool ListDialogKey(const QKeyEvent *key, const std::function<void()> &ok,
                   const std::function<void()> &cancel);
