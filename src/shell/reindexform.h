#pragma once

#include "data/maintenancerun.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;

// "Rebuilding Data File Indexes": the progress window of the data-file maintenance and of
// other long runs (archiving, batch runs, code maintenance), which use its labels and bar.
// Process runs one maintenance mode over the tables ticked in the rebuild picker.
class TReindexForm : public QDialog, public TMaintenanceProgress
{
    Q_OBJECT

public:
    explicit TReindexForm(QWidget *parent = nullptr);

    // Runs the mode over the picker's ticked tables; false when the run stopped. The window
    // is hidden at the end; anything lost is reported to the user.
    bool Process(TMaintenanceMode mode);
    // The tags the run works on instead of the picker's (start-up's repair).
    QList<int> Tags;
    bool ResetBalancesAfter = true;
    bool PlainCopy = false;

    void StartProgress(int min, int max) override;
    void StepProgress() override;
    void ShowTable(const QString &name, const QString &title) override;
    void SetPercent(int percent) override;
    int ReindexProgressCallback(int percent);

    void SetCheckBoxClose(bool visible);
    void SetCheckBoxVal(bool on);
    bool GetCheckBoxCloseVal() const;

    QLabel *LabelFileName;
    QLabel *LabelFileDesc;
    QLabel *LabelProgress;
    QLabel *LabelCurrentRecord;
    QProgressBar *ProgressBar1; // the files done of those to rebuild
    QCheckBox *CheckBox1; // "Close Quillomar When Done"

private:
    void Caption(TMaintenanceMode mode);
    void Repaint();
};

extern TReindexForm *ReindexForm;
