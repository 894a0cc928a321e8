#pragma once

// Gives the patient file its notes, appointments and vision prescription tabs.
void RegisterPatientTabPages();
