#pragma once

#include "framework/autofill.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TMaskEdit;
class TReportForm;

// "Print HIPAA Forms": prints or previews the practice's own rich-text privacy forms (the
// "HIPAA" folder under the data root) for a patient, who is optional. Created for one use
// and shown modally.
class THipaaForm : public QDialog
{
    Q_OBJECT

public:
    explicit THipaaForm(QWidget *parent = nullptr);
    ~THipaaForm() override;

    void FormShow();
    // "&Print" (preview false) and "Previe&w": positions the patient, runs a report of the
    // ticked forms and closes.
    void PrintForms(bool preview);

    // Called with every report form before its run starts (tests put a recording device
    // here).
    static std::function<void(TReportForm &report)> PrepareReport;

    TMaskEdit *MaskEditPatient;
    QToolButton *SpeedButtonPatient;
    QLabel *LabelOptional;
    QTreeWidget *JvgCheckTree1;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    TAutoFillPanel AutoFill;
};

void OpenHipaaForm();
