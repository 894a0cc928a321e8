#pragma once

#include "billing/ledgerbatch.h"
#include "framework/mdichildform.h"

#include "framework/autofill.h"

#include <QDate>
#include <QHash>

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

    // What the list of a code edit shows.
    enum class TListKind { Code, Lookup, Patient, Provider };
    // The list of an edit ([F5] or its list button): the code chosen goes into the edit and
    // the focus moves on (code to the effective date, a From to its To, the patient To to
    // the first provider).
    void PickFor(TMaskEdit *edit);

protected:
    // The common defaults: everything empty, the effective date SystemDate.
    void SetupCommon();
    TPatientSelection Selection() const;
    // The date of a date edit; invalid for a blank one. False (the error shown, focus on
    // the edit) for a text that is not a date.
    bool ReadDate(TMaskEdit *edit, QDate &date);
    TMaskEdit *AddDateEdit(const char *name, const QString &caption);
    TMaskEdit *AddEdit(const char *name, const QString &caption, const QString &mask = {});
    // The lists of the common edits; the code and patient types offer their records at
    // codePosition, patients and providers below, right-aligned.
    void AttachCommonLists(int codePosition);
    // Gives a code edit its list button, [F5] and type-ahead (lookupType narrows lookup
    // codes; position is where the offered record shows).
    void AttachList(TMaskEdit *edit, TListKind kind, int position,
                    const QString &lookupType = {});
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Runs the window's work with both buttons off; an engine error is shown and the window
    // stays open.
    void RunGuarded(const std::function<void()> &work);
    // Hides and frees the window, as closing it does.
    void Release();

    QFormLayout *Fields;
    TAutoFillPanel AutoFill;

private:
    struct TList
    {
        TListKind Kind;
        QString LookupType;
    };
    QHash<TMaskEdit *, TList> m_lists;
};
