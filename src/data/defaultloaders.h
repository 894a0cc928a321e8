#pragma once

class TFileForm;

// The menu's loaders of the program's own lists into the open practice. Each asks first
// and reports through the data module's host; a missing list loads nothing and says so.

// "Add new medications from the Quillomar drug database?": the medications of the lookup
// defaults (with their formulations, for new medications only), then the drug list.
void UpdateMedicationList(TFileForm &data);
// The medications of the lookup defaults; false (after the error) when the file is missing.
bool ImportSetupMedications(TFileForm &data);
// "Update adjustment reason codes?": cascodes.txt, one code, a comma and the description
// per line.
void UpdateAdjustmentCodes(TFileForm &data);
