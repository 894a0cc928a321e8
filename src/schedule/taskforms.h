#pragma once

// Gives the form registry the task and wait-list windows, the main window their
// commands and the sign-on its task reminder check.
void RegisterTaskForms();
