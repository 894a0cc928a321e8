#pragma once

#include <QWidget>

class QMdiArea;

// A one-shot MDI child whose only effect is that the main window's MDI area lays itself
// out again: shown, it maximises itself, repaints, lets pending events through, returns
// to normal size and closes and frees itself. Made at the main window's first show under
// LinuxMode, where the area otherwise keeps the size it had before the window was shown.
class TResizeForm : public QWidget
{
    Q_OBJECT

public:
    explicit TResizeForm(QWidget *parent = nullptr);

    // Makes the window in the area and runs it; nothing without an area.
    static void Run(QMdiArea *area);
};
