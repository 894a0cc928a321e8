#pragma once

#include "billing/ledgerbatch.h"
#include "framework/mdichildform.h"

#include <QDate>

class QFormLayout;
class QLabel;
class QPushButton;
class TMaskEdit;

// The edits the finance-charge and contract windows share: the billing code, the effective
// date, the patient types and the patient and provider ranges, OK and Cancel, and the
// progress of a run ("%d of %d" in LabelProgress). A window adds its own edits to Fields.
class TLedgerRunForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TLedgerRunForm(QWidget *parent = nullptr);

    TMaskEdit *MaskEditCode;
    TMaskEdit *MaskEditEffectiveDate;
    TMaskEdit *MaskEditType1;
    TMaskEdit *MaskEditType2;
    TMaskEdit *MaskEditPatient1;
    TMaskEdit *MaskEditPatient2;
    TMaskEdit *MaskEditEmployee1;
    TMaskEdit *MaskEditEmployee2;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QLabel *LabelProgress;
    // False for the registered window, which is kept between uses.
    bool ReleaseOnClose = true;

protected:
    // The common defaults: everything empty, the effective date SystemDate.
    void SetupCommon();
    TPatientSelection Selection() const;
    // The date of a date edit; invalid for a blank one. False (the error shown, focus on
    // the edit) for a text that is not a date.
    bool ReadDate(TMaskEdit *edit, QDate &date);
    TMaskEdit *AddDateEdit(const char *name, const QString &caption);
    TMaskEdit *AddEdit(const char *name, const QString &caption, const QString &mask = {});
    // Runs the window's work with both buttons off; an engine error is shown and the window
    // stays open.
    void RunGuarded(const std::function<void()> &work);
    // Hides and frees the window, as closing it does.
    void Release();

    QFormLayout *Fields;
};
