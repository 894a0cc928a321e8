#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TTable;

// "Insurance Information": the three insurances of the patient on which the shared
// Patient table stands, read only. The appointment detail, the EMR screen and the lab
// detail create it, show it modally and free it.
class TInsurancePopUp : public QDialog
{
    Q_OBJECT

public:
    explicit TInsurancePopUp(QWidget *parent = nullptr);

    // Fills the pages from the current row of FileForm->Patient (also done on creation).
    void FillFromPatient();
    void FillFrom(TTable &patient);

    QTabWidget *PageControl1; // one page of insurance details per policy
    QWidget *TabSheetPrimary;
    QWidget *TabSheetSecondary;
    QWidget *TabSheetTertiary;
    // Per slot (index 0 primary): company, insured and relationship.
    QLabel *LabelCompany[3];
    QLabel *LabelInsured[3];
    QLabel *LabelRelation[3];
    QLabel *LabelCoPay; // primary page only
    QPushButton *BitBtnOK;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_patientName;
};
