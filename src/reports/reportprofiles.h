#pragma once

#include <QString>

class QWidget;

// The settings text of a report window: one line per edit box, masked edit box, drop-down
// list and check box, in the order the window owns them, each its name, a TAB and its
// value, ended by LF.
QString SaveFormSettings(const QWidget &window);

// Applies a settings text to the window's controls by name. Lines may end in LF, CR or
// CR LF. Masked dates of 1 to 4 January 1001 stand for dates relative to SystemDate.
void LoadFormSettings(QWidget &window, const QString &settings);
