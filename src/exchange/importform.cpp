/*
 * Reads a text file into a table, with a running count of lines while it works. OK picks the table
 * from the list or from TargetTable and calls ImportFile, which runs a TConversionImport and shows
 * its errors and duplicate messages. A caller that hides the list sets TargetTable first, and
 * FeeScheduleCode is handed on to the import as it stands when the run starts.
 */
#include "exchange/importform.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "exchange/conversionimport.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/reportfiles.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// Built on the first call and shared from then on, so the reference stays good for the callers.
// Each name is shown to the user and is also the key given to ReportFileTable; a changed spelling
// here must be matched there.
const QStringList &ExchangeTableNames()
{
    static const QStringList names{
        QStringLiteral("Address"),      QStringLiteral("Appointment"),
        QStringLiteral("Billing"),      QStringLiteral("Billing Code"),
        QStringLiteral("Bill Detail"),  QStringLiteral("Diagnosis"),
        QStringLiteral("Employee"),     QStringLiteral("Fee Schedule"),
        QStringLiteral("Fee Detail"),   QStringLiteral("Patient"),
        QStringLiteral("Recall"),       QStringLiteral("Reference"),
        QStringLiteral("Task")};
    return names;
}

TImportForm::TImportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("Import Data Files"));
    Label1 = Named<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("Quillomar Data File:"));
    ComboBox1 = Named<QComboBox>(this, "ComboBox1");
    ComboBox1->addItems(ExchangeTableNames());
    Label2 = Named<QLabel>(this, "Label2");
    Label2->setText(QStringLiteral("Import Text File:"));
    Edit1 = Named<QLineEdit>(this, "Edit1");
    // Despite its name this is the browse button beside the file edit.
    SpeedButtonEmployee = Named<QToolButton>(this, "SpeedButtonEmployee");
    SpeedButtonEmployee->setText(QStringLiteral("..."));
    LabelRecords = Named<QLabel>(this, "LabelRecords");
    LabelRecords->setText(QStringLiteral("Records Processed:"));
    LabelProcessed = Named<QLabel>(this, "LabelProcessed");
    // The counter stays out of sight until ImportFile starts a run.
    LabelRecords->hide();
    LabelProcessed->hide();
    ButtonOK = NamedButton(this, "ButtonOK", QStringLiteral("&OK"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(SpeedButtonEmployee, 1, 2);
    grid->addWidget(LabelRecords, 2, 0);
    grid->addWidget(LabelProcessed, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(ButtonOK, &QPushButton::clicked, this, &TImportForm::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButtonEmployee, &QToolButton::clicked, this,
            &TImportForm::SpeedButtonEmployeeClick);
}

void TImportForm::HideTableList()
{
    Label1->hide();
    ComboBox1->hide();
}

void TImportForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Puts the chosen file's path into the edit; a cancelled dialog leaves what was typed. Nothing is
// read until OK.
void TImportForm::SpeedButtonEmployeeClick()
{
    TFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("CSV File (*.csv)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setDirectory(DataRoot);
    if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit1->setText(dialog.selectedFiles().first());
}

// Runs the import on the calling thread, so the window is kept painted by the progress callback.
// The importer is a local object, which means the callback holding this window's pointer ends with
// the call.
void TImportForm::ImportFile(TTable &table, const QString &path)
{
    TConversionImport import(table, path);
    import.FeeScheduleCode = FeeScheduleCode;
    import.Progress = [this](int lines) {
        LabelProcessed->setText(QString::number(lines));
        // Repaints the count during the run but holds back keys and clicks, so that a second OK or
        // an Escape cannot arrive in the middle of the import.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    LabelRecords->show();
    LabelProcessed->show();
    TImportResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result = import.Run();
        QApplication::restoreOverrideCursor();
    } catch (const EDatabaseError &error) {
        // The wait cursor goes first, then the counter, so the error is shown over a window back
        // in its resting state. The return skips the result, which was not filled.
        QApplication::restoreOverrideCursor();
        LabelRecords->hide();
        LabelProcessed->hide();
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    LabelProcessed->setText(QString::number(result.LinesRead));
    LabelRecords->hide();
    LabelProcessed->hide();
    // One message box for each duplicate, shown after the run and with the normal cursor back:
    // three duplicates mean three boxes to answer.
    for (const QString &message : std::as_const(result.DuplicateMessages))
        TranslatedMessageDlg(message, mtError, {mbOK});
}

void TImportForm::ButtonOKClick()
{
    // The hidden list is the sign that the caller supplies the table. A null table skips the
    // import, and the window closes either way.
    TTable *table = ComboBox1->isHidden() ? TargetTable : ReportFileTable(ComboBox1->currentText());
    if (table)
        ImportFile(*table, Edit1->text().trimmed());
    accept();
}
