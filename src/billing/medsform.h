#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TDataGrid;
class TDataGridModel;
class TTable;

// "Medication Formulations": the formulation rows (lookup type "15") of one medication.
class TMedsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMedsForm(QWidget *parent = nullptr);

    int ShowModal();
    void FormShow();
    void FormClose();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    QString MedCode;
    QString MedDesc;

    TTable *TableLookup;       // owned; a clone of FileForm.Lookup while shown
    TDataGridModel *DSLookup;  // over TableLookup
    QLabel *LabelMedication;
    TDataGrid *DBGrid1; // the medication formulations
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

public slots:
    void reject() override { BitBtnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
