#pragma once

// Gives the program what the clinical records bring: the start-up step that loads the
// practice's vaccine schedule once its data are open, which the main window runs through
// its hook (also after "Update Immunizations" has copied the shipped schedule in).
void RegisterClinicalForms();
