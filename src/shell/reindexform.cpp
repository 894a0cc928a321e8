/*
 * Shows the progress of long data-file work and starts the maintenance runs itself. Process
 * collects the options from its own fields and from the rebuild picker, then hands this window to
 * a TMaintenanceRun as its progress receiver, through the TMaintenanceProgress methods. The bar
 * works in one of two ways, counting steps or showing a percentage, and each sets its own range.
 * Around the run, Process stops the log-off timer and shows the wait cursor, and puts both back
 * afterwards.
 */
#include "shell/reindexform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "shell/mainform.h"
#include "shell/rebuildform.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

TReindexForm *ReindexForm = nullptr;

namespace {

constexpr int RebuildPickerNumber = 95;

} // namespace

TReindexForm::TReindexForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReindexForm"));
    setWindowTitle(QStringLiteral("Rebuilding Data File Indexes"));
    LabelFileName = Named<QLabel>(this, "LabelFileName");
    LabelFileDesc = Named<QLabel>(this, "LabelFileDesc");
    LabelProgress = Named<QLabel>(this, "LabelProgress");
    LabelCurrentRecord = Named<QLabel>(this, "LabelCurrentRecord");
    LabelCurrentRecord->setText(QStringLiteral("Current Record:"));
    ProgressBar1 = Named<QProgressBar>(this, "ProgressBar1");
    CheckBox1 = Named<QCheckBox>(this, "CheckBox1");
    CheckBox1->setText(QStringLiteral("Close Quillomar When Done"));
    CheckBox1->hide();
    auto *layout = new QVBoxLayout(this);
    for (QWidget *widget : std::initializer_list<QWidget *>{
             LabelFileName, LabelFileDesc, LabelCurrentRecord, LabelProgress, ProgressBar1,
             CheckBox1})
        layout->addWidget(widget);
}

// Paints at once instead of queueing an update, because a long run does not get back to the event
// loop that would deliver it.
void TReindexForm::Repaint()
{
    if (isVisible())
        repaint();
}

// Must come before StepProgress, which counts from the value and maximum set here. A negative
// maximum becomes 0; with a minimum of 0 as well, Qt shows a busy indicator instead of a share
// done.
void TReindexForm::StartProgress(int min, int max)
{
    ProgressBar1->setRange(min, max > 0 ? max : 0);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
}

// The text is built before the bar moves, hence the + 1: with the bar at 2 of 5 the label reads "3
// of 5" and the bar then goes to 3.
void TReindexForm::StepProgress()
{
    LabelProgress->setText(
        QStringLiteral("%1 of %2").arg(ProgressBar1->value() + 1).arg(ProgressBar1->maximum()));
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    Repaint();
}

void TReindexForm::ShowTable(const QString &name, const QString &title)
{
    LabelFileName->setText(name);
    LabelFileDesc->setText(title);
    // The count belongs to the previous table, so it is emptied until the next step writes it.
    LabelProgress->clear();
    Repaint();
}

void TReindexForm::SetPercent(int percent)
{
    ReindexProgressCallback(percent);
}

// Puts the bar on a 0 to 100 scale and so drops a range set by StartProgress, which has to be
// called again before steps are counted. Values outside are clamped: 130 shows as 100, -5 as 0.
// The answer is always 0.
int TReindexForm::ReindexProgressCallback(int percent)
{
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(qBound(0, percent, 100));
    Repaint();
    return 0;
}

void TReindexForm::SetCheckBoxClose(bool visible)
{
    CheckBox1->setVisible(visible);
}

void TReindexForm::SetCheckBoxVal(bool on)
{
    CheckBox1->setChecked(on);
}

bool TReindexForm::GetCheckBoxCloseVal() const
{
    return CheckBox1->isChecked();
}

void TReindexForm::Caption(TMaintenanceMode mode)
{
    // isHidden() tells whether the box itself was hidden. isVisible() would be false here for any
    // box once the picker is closed.
    const bool encryptShown = RebuildForm && !RebuildForm->CheckBoxEncrypt->isHidden();
    QString caption;
    bool bar = true;
    switch (mode) {
    case TMaintenanceMode::Rebuild:
    case TMaintenanceMode::Restructure:
        caption = QStringLiteral("Rebuild Data Files");
        bar = mode == TMaintenanceMode::Rebuild;
        break;
    case TMaintenanceMode::Pack:
    case TMaintenanceMode::Encrypt:
        // Pack and Encrypt share this branch: the title depends on the picker's encrypt box, not
        // on which of the two modes was passed.
        if (encryptShown) {
            caption = RebuildForm->CheckBoxEncrypt->isChecked()
                          ? QStringLiteral("Encrypting Data Files")
                          : QStringLiteral("Decrypting Data Files");
            bar = false;
        } else {
            caption = QStringLiteral("Packing Data Files");
        }
        break;
    case TMaintenanceMode::Reindex:
        caption = QStringLiteral("Rebuild Data Indexes");
        break;
    }
    setWindowTitle(TranslateText(caption));
    ProgressBar1->setVisible(bar);
    LabelCurrentRecord->setVisible(mode == TMaintenanceMode::Rebuild);
    ProgressBar1->setRange(0, 100);
}

bool TReindexForm::Process(TMaintenanceMode mode)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Remembered so that the timer is restarted below only if it was running on entry.
    const bool logOff = MainForm && MainForm->LogOffTimer->isActive();
    if (MainForm)
        MainForm->LogOffTimer->stop();
    // Comes before Caption and the options, which both read RebuildForm.
    EnsureRegisteredForm(RebuildPickerNumber);
    Caption(mode);

    TMaintenanceOptions options;
    // Tags set by the caller win over the picker: with Tags holding only 4, ticks in the picker
    // are ignored. Without tags and without a picker the list stays empty.
    options.Tags = Tags.isEmpty() && RebuildForm ? RebuildForm->SelectedTags() : Tags;
    options.ResetBalancesAfter = ResetBalancesAfter;
    options.PlainCopy = PlainCopy;
    // The palm box shares its place with the encrypt box, so a tick counts only while the palm box
    // is the one not hidden.
    options.ResetPalm = RebuildForm && !RebuildForm->CheckBoxPalm->isHidden()
                        && RebuildForm->CheckBoxPalm->isChecked();
    options.Encrypt = RebuildForm && RebuildForm->CheckBoxEncrypt->isChecked();
    options.Sender = this;

    bool completed = false;
    QString report;
    try {
        TMaintenanceRun run(PracticeData(), this);
        completed = run.Process(mode, options);
        report = run.ReportText();
    } catch (const EDatabaseError &error) {
        // The wait cursor is taken off for the message and put on again, so that the single
        // restore at the end still matches. After this error completed stays false and the report
        // stays empty.
        QGuiApplication::restoreOverrideCursor();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    hide();
    // Tags serve one run only; the next one falls back to the picker unless they are set again.
    Tags.clear();
    if (MainForm) {
        MainForm->IdleLogOff.Stamp();
        if (logOff)
            MainForm->LogOffTimer->start();
    }
    QGuiApplication::restoreOverrideCursor();
    // The report is independent of the result: a run that completed can still have something to
    // report.
    if (!report.isEmpty())
        TranslatedMessageDlg(report, mtWarning, mbOK);
    return completed;
}
