#pragma once

#include <QString>

class QObject;

// What a batch run over the ledger shows while it goes: the table it works on, the step's
// text and "%d of %d" over the step's rows. Without a display the run reports to nobody.
class TRunProgress
{
public:
    virtual ~TRunProgress() = default;
    virtual void SetCaption(const QString &caption) = 0;
    virtual void StartStep(const QString &fileName, const QString &stepText, int total) = 0;
    virtual void StepProgress(int done) = 0;
    // The run's "Close Quillomar When Done": shown (visible) and whether it is ticked.
    virtual void ShowCloseWhenDone(bool visible) = 0;
    virtual bool CloseWhenDone() const = 0;
};

// A progress display over a window of the data-file maintenance (its labels LabelFileName,
// LabelFileDesc and LabelProgress, a progress bar and the "Close Quillomar When Done"
// check box, found by name; what the window lacks is not shown). window is not owned.
class TWidgetProgress : public TRunProgress
{
public:
    explicit TWidgetProgress(QObject *window) : m_window(window) {}
    void SetCaption(const QString &caption) override;
    void StartStep(const QString &fileName, const QString &stepText, int total) override;
    void StepProgress(int done) override;
    void ShowCloseWhenDone(bool visible) override;
    bool CloseWhenDone() const override;

private:
    QObject *m_window;
    int m_total = 0;
};
