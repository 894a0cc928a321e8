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

// owner is the patient file, which owns the window opened.
using TVisionRxOpener = std::function<void(QWidget *owner, const TVisionRxRequest &request)>;
void SetVisionRxWindows(TVisionRxOpener opener);

// Opens the window asked for; nothing until the EMR has registered its windows.
void OpenVisionRxWindow(QWidget *owner, const TVisionRxRequest &request);
