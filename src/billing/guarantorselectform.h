#pragma once

#include "framework/callback.h"

struct TResponsiblePartyRequest;

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TTable;

// "Select Responsible Party": chooses the kind (S the patient himself, P another patient,
// G a guarantor) and the code of a pair of fields of the caller's record, the patient's
// account party (CLIENTTYPE and CLIENT) or an insured (INS1_GTYPE and INS1_GUAR ..). A
// changed account party moves the patient's account along (TAccountMove). Created by the
// caller for one use.
class TGuarantorSelectForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultZoom = 116;

    explicit TGuarantorSelectForm(QWidget *parent = nullptr);

    // Binds the kind and code to the data source's fields, shows the window modally and
    // returns ResultCode: 0 cancel, 13 OK, 113 a party window was opened, 116 zoom.
    int SelectGuarantor(TTable *dataSource, const QString &typeField, bool pickOnly,
                        TTable *patientTable, const QString &codeField);
    // The value-return target a party created or edited from the lists hands its code to.
    void SetCallBack(TCallBack::TDataSetRef dataSet, const QString &fieldName,
                     std::function<void()> done, TCallBack::TControlRef edit);

    // What SelectGuarantor does before and after the modal loop, for callers and tests
    // that show the window themselves.
    void Bind(TTable *dataSource, const QString &typeField, bool pickOnly,
              TTable *patientTable, const QString &codeField);
    void FormShow();

    void RadioGroupClick(const QString &kind);
    void DBEdit1Edited(const QString &text);
    void SpeedButtonListClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnZoomClick();

    int ResultCode = 0;
    bool PickOnly = false;
    QString OldType, OldCode;
    TTable *DataSource = nullptr;   // not owned
    TTable *PatientTable = nullptr; // not owned
    QString TypeField, CodeField;
    TCallBack CallBack;

    QGroupBox *DBRadioGroup1;
    QRadioButton *RadioSelf;
    QRadioButton *RadioPatient;
    QRadioButton *RadioGuarantor;
    QLabel *LabelCode;
    QLineEdit *DBEdit1; // the chosen party's code
    QPushButton *SpeedButtonList;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnZoom;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString Kind() const;
    void ShowKind();
    void PutInEdit();
    void OpenPartyWindow(bool patient, int listResult, qint64 recno);
};

// The patient file's request, answered by a window created for the one use.
int SelectResponsiblePartyWindow(const TResponsiblePartyRequest &request);
