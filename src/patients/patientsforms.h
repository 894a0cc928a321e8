#pragma once

// Gives the form registry the windows of the patient records: the patient file, the
// patient list, the address file and the others that are opened by number.
void RegisterPatientForms();
