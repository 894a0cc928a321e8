#pragma once

// Gives the form registry the windows of the reports library ("Design Custom Report").
void RegisterReportForms();
