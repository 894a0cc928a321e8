#pragma once

#include <QString>

#include <functional>

class QWidget;

// The spectacle and contact-lens prescription windows, which the patient file's vision
// prescription tab opens, are reached through this hook: their subsystem fills it when it
// registers its windows.
enum class TVisionRxWindow { Spectacles, ContactLens };

struct TVisionRxRequest
{
    TVisionRxWindow Window = TVisionRxWindow::Spectacles;
    QString PatientCode;
    qint64 RxRecordNumber = 0; // 0: a new prescription
    bool CopyMode = false;     // spectacles only: the lens fields copied into a new one
};

// owner is the patient file, which owns the window opened. The opener answers the window
// it opened (null for none), which goes when it is closed.
using TVisionRxOpener =
    std::function<QWidget *(QWidget *owner, const TVisionRxRequest &request)>;
void SetVisionRxWindows(TVisionRxOpener opener);

// Opens the window asked for and answers it; nothing (null) until the EMR has registered
// its windows.
QWidget *OpenVisionRxWindow(QWidget *owner, const TVisionRxRequest &request);
