#pragma once

#include <QtGlobal>

class TPatientForm;

// Gives the patient file its notes, appointments and vision prescription tabs.
void RegisterPatientTabPages();

// The EMR's "Vision RX": a patient file of its own on the patient's prescriptions, without
// the visits tab, released when closed; Cancel closes it. Null without access feature 6.
TPatientForm *OpenPatientFileOnVisionRx(qint64 patientRecordNumber);
