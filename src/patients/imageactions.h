#pragma once

#include "framework/messagedlg.h"

class QWidget;
class TTable;

// What the patient file's image tab and the EMR's image panel do alike with the current
// row of their images cursor (the practice's Images table, or a view of it).

// Opens a fresh zoom window on the row's picture and its annotation overlay; nothing when
// the row holds no picture that decodes to one with a size.
void ZoomImageRow(TTable &images);

// The "IMAGE" custom print of the row alone, its patient and sequence in the first two
// data edits.
void PrintImageRow(TTable &images);

// Spell-checks the row's notes memo through the run's spelling window.
void SpellImageNotes(QWidget *memo);

// Asks "Delete image?" with the buttons given and, on Yes, drops a pending edit of the row
// and deletes it; true when deleted.
bool DeleteImageRow(TTable &images, TMsgDlgButtons buttons);
