#pragma once

#include "framework/mdichildform.h"

class QFrame;
class QMouseEvent;
class QPlainTextEdit;
class QScrollBar;
class QTabWidget;
class QToolButton;
class QLineEdit;
class TMaskEdit;

// The hidden reference window: its controls, laid out at their natural sizes, give the
// standard metrics (a one-line edit's height, a vertical scroll bar's width, a tool
// button's height) that window conventions, grid sizing and combo heights use. It is an
// MDI child with Tag 99 that the user never sees; start-up creates it once through
// CreateLocalisedForm.
class TDefaultForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TDefaultForm(QWidget *parent = nullptr);

    // Runs the window's first show: parks it and takes StdControlHeight.
    void FormCreate();
    void FormShow();

    // The click rule of masked edits: a click into the unfilled part of a masked edit
    // (or past it) puts the caret on its first unfilled position; a click inside the part
    // already typed leaves the caret where it was clicked.
    static void MaskEdit1MouseUp(TMaskEdit &edit, QMouseEvent *event);

    QToolButton *SpeedButton1; // a tool button, for its height
    QScrollBar *ScrollBar1; // a vertical scroll bar, for its width
    QLineEdit *Edit1; // a one-line edit, for its height
    QPlainTextEdit *Memo1; // a text box, for its metrics
    TMaskEdit *MaskEdit1; // a masked edit, for its metrics
    QTabWidget *PageControl1; // a tab control, for its metrics
    QWidget *TabSheet1; // the tab control's one page
    QFrame *Panel1; // a panel on that page
};

extern TDefaultForm *DefaultForm; // owned by the MDI area (or by nobody without one)
