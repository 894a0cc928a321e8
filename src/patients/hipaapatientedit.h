#pragma once

#include "framework/autofill.h"

#include <QString>

#include <functional>

class QLineEdit;
class QToolButton;
class QWidget;
class TMaskEdit;

// The patient code edit of the privacy windows: up to 15 characters in upper case,
// type-ahead against the patients, and F5 or its list button for the patient list.
struct THipaaPatientEdit
{
    TMaskEdit *Edit = nullptr;
    QToolButton *Button = nullptr;

    // Makes the edit and its button on the window, with the window's type-ahead panel.
    static THipaaPatientEdit Create(QWidget *window, const TAutoFillPanel &panel);
    // Opens the patient list with the typed text; a chosen patient's code fills the edit.
    static bool PickPatient(QLineEdit *edit);
    // The patient list with the search text; true when a patient was chosen, the shared
    // patient cursor then standing on it.
    static bool PickPatientRow(const QString &searchText);
};

// F5 in the edit runs the pick.
void AttachF5(QWidget *edit, const std::function<void()> &pick);
