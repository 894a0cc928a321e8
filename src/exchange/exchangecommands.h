#pragma once

#include "reports/statementmail.h"

#include <QString>
#include <QStringList>

class QObject;
class QWidget;
class TTable;

// The import, export, e-mail, memo and dialer windows installed into the shell's commands,
// the registry and the seams of other windows; part of RegisterExchangeForms.
void RegisterTransferCommands();

// The windows the commands open.
void OpenImportForm();
void OpenExportForm();
// The fee schedule window's import and export of one schedule's rows.
void OpenFeeScheduleImport(QWidget *parent, TTable &rows, const QString &schedule);
void OpenFeeScheduleExport(QWidget *parent, TTable &rows, const QString &schedule);
// Registry 99 in patient mode (true) or appointment mode.
void OpenPDAPortForm(bool patientMode);
// "Send E-mail", its recipient taken from the active patient, address or employee window;
// in settings mode only the connection settings.
void OpenMailForm(bool settingsOnly);
void OpenEmailReminders();

// The statement run's mail (SendStatementMail): SendStatementPdf in the background, its
// answer told to done for the run to show.
void MailStatementPdf(const QString &address, const QString &subject, const QStringList &body,
                      const QString &pdfFile, QObject *receiver, TStatementMailDone done);
