#pragma once

#include <QWidget>

class QCloseEvent;
class QMdiSubWindow;

// A window that lives in the main window's MDI area. It is never closed during a run:
// closing it parks it (hidden, alive, with everything it holds) and its FormSetup brings
// it back with ShowMDIChild. CreateLocalisedForm puts it into the MDI area parked, before
// its FormCreate runs. Without a registered MDI area it is a plain top-level window that
// closing hides.
class TMdiChildForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMdiChildForm(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The MDI sub-window that frames the window; nullptr when it is not an MDI child.
QMdiSubWindow *MdiSubWindowOf(const QWidget *window);
bool IsMDIChild(const QWidget *window);

// Puts the window into the registered MDI area, parked. Nothing happens without an MDI
// area or when the window is an MDI child already.
void AddMDIChild(QWidget *window);

// The close rule of MDI children: an MDI child is parked instead of closed (the event,
// when given, is ignored, so nothing closes or is freed). Then, for any window, the focus
// goes to the reference window and in turn to every MDI child in use, bottom of the stack
// first, so the one on top of the others ends active; with none in use, no MDI child is
// active.
void HideMDIChild(QWidget *window, QCloseEvent *event = nullptr);

// Brings a parked MDI child back (shown, on top, active); shows any other window.
void ShowMDIChild(QWidget *window);

// An MDI child counts as in use when it is shown and taller than the toolbar panel + 20.
bool IsMDIChildInUse(const QMdiSubWindow *subWindow);
