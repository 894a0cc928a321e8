/*
 * Resets the full-screen sign-on form when it is shown and records how it closed.
 */
#include "shell/logonform.h"

#include "data/fileform.h"
#include "framework/maskedit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

TLogonForm::TLogonForm(QWidget *parent)
    : TSignOnForm(false, parent)
{
    setObjectName(QStringLiteral("LogonForm"));
    setWindowTitle(QStringLiteral("Quillomar Employee Sign On"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void TLogonForm::showEvent(QShowEvent *event)
{
    TSignOnForm::showEvent(event);
    // A spontaneous show comes from the window system, and must not clear the attempts already
    // counted.
    if (!event->spontaneous())
        FormShow();
}

void TLogonForm::FormShow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    if (FileForm) {
        FileForm->HideInactiveEmployees = true;
        FileForm->SetEmployeeFilter();
    }
    SignedOn = false;
    SignOnAttempts = 0;
    SetPasswordAsked(true);
    MaskEditCode->setFocus();
}

void TLogonForm::done(int result)
{
    SignedOn = result == ResultSignedOn;
    TSignOnForm::done(result);
    // Deferred, because this call and the code that led to it still run on the object.
    if (SignedOn)
        deleteLater();
}
