#pragma once

#include <QList>

class QToolButton;
class QWidget;

// The four glyph sets of the toolbar ("Satin", "Low Res", "Harmony", "Xponential"): hidden
// group boxes on the main window holding one button per toolbar button, named like it with
// the set's number appended, plus the list and date glyphs. ApplyIconSet copies the glyphs
// of the employee's set onto the visible buttons. The glyphs are drawn, not read from files,
// so every set is complete on every installation.
void CreateGlyphSets(QWidget *mainWindow, const QList<QToolButton *> &toolbarButtons);
