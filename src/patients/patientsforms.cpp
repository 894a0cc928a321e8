#include "patients/patientsforms.h"

void RegisterPatientForms()
{
}
