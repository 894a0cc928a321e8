#pragma once

#include "emr/visionrxrecord.h"
#include "framework/autofill.h"
#include "framework/mdichildform.h"

#include <QHash>
#include <QPointer>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TBillingForm;
class TCustomPrintForm;
class TFieldBinder;
class TTable;

// What the spectacle and the contact-lens prescription windows share: one row of Rx in a
// clone of its own, held in edit (or inserting) from set-up until OK, Cancel, a print that
// saves, or Bill Now; the value lists, the right-to-left copies, the code and address edits
// with their type-ahead and lists, the dates, signing, printing, Bill Now and the notes.
// Made for one use and released when it closes. Controls carry the field name in their
// object name ("RX01", "DATE", ...).
class TVisionRxForm : public TMdiChildForm
{
    Q_OBJECT

public:
    ~TVisionRxForm() override;

    // Set by the caller before FormSetup.
    QString PatientCode;
    qint64 RxRecNo = 0; // the row to edit; 0 for a new prescription
    bool ReleaseOnClose = true;

    void FormCreate();
    // Opens the clone and the row; false when the window closed at once ("Record in use.",
    // an engine error).
    bool FormSetup();

    void BitBtnOKClick();
    void BitBtnCancelClick();
    // The print window opened; null when none could be made.
    TCustomPrintForm *BitBtnPrintClick();
    // The transaction-entry window holding the new bill; null when billing stopped.
    TBillingForm *BitBtnBillNowClick();
    void BitBtnSignClick();
    void BitBtnSpellingClick();
    void SpeedButtonDictationClick();
    // "1 Year" and "2 Years".
    void ExpiresInYears(int years);
    // The spin buttons of a date edit (a field name); up is the next day.
    void SpinDate(const QString &field, bool up);
    // The calendar button of a date edit.
    void PickDateFor(const QString &field);
    // [F5] or the list button of a code or address edit.
    void PickCodeFor(const QString &field);

    // The control of a field.
    QWidget *Control(const QString &field) const { return m_controls.value(field); }
    QComboBox *Box(const QString &field) const;
    QLineEdit *Edit(const QString &field) const;

    TTable *TableRx;      // owned, a clone of Rx
    TTable *TablePatient; // owned; lent to the guarantor-lock test
    TTable *TableClient;  // owned; lent to the guarantor-lock test
    TFieldBinder *DSRx;
    TAutoFillPanel AutoFill;
    QLabel *LabelRx;
    QPlainTextEdit *DBMemoNotes;
    QToolButton *SpeedButtonDictation;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnSpelling;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnBillNow;
    QPushButton *BitBtnSign;
    QPushButton *ButtonOneYear;
    QPushButton *ButtonTwoYears;
    QPointer<TBillingForm> BillNowWindow; // the bill Bill Now left open

protected:
    TVisionRxForm(TRxKind kind, const QString &caption, QWidget *parent);

    // How a code edit looks codes up and where its hint panel stands.
    enum class TCodeKind { BillingCode, Address };
    struct TCodeEditOptions
    {
        TCodeKind Kind = TCodeKind::BillingCode;
        int PanelPosition = afRight;
        int ContactView = 0; // the address list's view
        QString ButtonHint;
    };

    // Controls, made and bound here; the window lays them out.
    QComboBox *ValueBox(const QString &field, const QStringList &items, bool listOnEntry,
                        bool signedValue);
    QComboBox *ListBox(const QString &field, TRxList list, bool signedValue);
    QLineEdit *TextEdit(const QString &field);
    QWidget *CodeEdit(const QString &field, const TCodeEditOptions &options);
    // A date edit with its calendar and spin buttons; writeOnPick writes a picked date into
    // the field at once, spinNeedsText makes the spin buttons step only a date shown.
    QWidget *DateEdit(const QString &field, bool signedValue, bool writeOnPick = false,
                      bool spinNeedsText = false);
    // The lens table: a row of captions, then the right (OD) and left (OS) eye's boxes. A
    // column with fixed items offers them instead of a value list; all are signed values.
    struct TLensColumn
    {
        const char *Caption;
        const char *Od;
        const char *Os;
        TRxList List;
        QStringList Fixed;
    };
    QGridLayout *LensTable(const QList<TLensColumn> &columns);
    QWidget *NotesBox();
    QWidget *ButtonRow(const QString &printCaption, const QString &billCaption);

    // Leaving right copies its text into the left field when left shows none.
    void CopyOnExit(const QString &rightField, const QString &leftField);
    // Leaving the right field runs the rule when the left box shows no text and the right
    // one does.
    void OnRightExit(const QString &rightField, const QString &leftField,
                     std::function<void(const QString &text)> rule);

    // The set-up steps between opening the clone and the caption: position and edit, copy,
    // or append. False when the window must close.
    virtual bool OpenRow();
    // After the row is open (the manufacturer's name of the contact-lens window).
    virtual void RowOpened() {}
    // A code the list or the type-ahead put into the field.
    virtual void CodeAccepted(const QString &field, bool picked);

    bool EditRow();
    void SetField(const QString &field, const QString &text);
    void ShowError(const QString &message);

    const TRxKind m_kind;

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Register(const QString &field, QWidget *control);
    void FillList(QComboBox *box);
    QString ReportCode() const;

    QString m_caption;
    QHash<QString, QWidget *> m_controls;
    QHash<QWidget *, QStringList> m_lists;                    // filled on first entry
    QHash<QWidget *, TCodeEditOptions> m_codeEdits;
    QHash<QWidget *, std::function<void()>> m_exitRules;
    QHash<QWidget *, QString> m_fieldOf;
};

// The patient file's opener of the two windows (the vision prescription tab's hook).
void RegisterVisionRxWindows();
