#pragma once

// Gives the form registry the appointment detail, the day book and the repeat window,
// and Activities › "&Appointments" its action.
void RegisterScheduleForms();
