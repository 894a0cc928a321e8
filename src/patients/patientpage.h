#pragma once

#include <QWidget>

class TTable;

// A tab page of the patient file that is built in files of its own (insurance, ledger,
// family, reminders). The patient file hands it the table it edits and tells it when the
// patient shown changes and before the patient is posted.
class TPatientPage : public QWidget
{
public:
    using QWidget::QWidget;

    // The patient file's patient table, positioned on the patient shown; the page binds its
    // controls to it and reads the patient's code from it (not owned).
    virtual void AttachPatient(TTable *patient) = 0;
    // The patient shown changed, or the page is about to be shown: reload what it lists.
    virtual void LoadPage() = 0;
    // Before the patient is posted: write what the page holds into the record. A rule that
    // refuses shows its message and throws EAbort, which keeps the record unposted.
    virtual void BeforePatientPost() {}
    // Another tab of the patient file is being loaded while this page is not in front: drop
    // what only makes sense while the page is shown (an unfinished row, held tool buttons).
    virtual void OtherPageLoaded() {}
    // The patient file is closing, its pending edits already posted.
    virtual void PatientFormClosing() {}
};
