#pragma once

#include <QString>
#include <QStringList>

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

// The statement run's mail: SendStatementPdf, a failure shown in an error box; whether it
// went out.
bool MailStatementPdf(const QString &address, const QString &subject, const QStringList &body,
                      const QString &pdfFile);
