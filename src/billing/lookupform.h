#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class TMaskEdit;
class TTable;

// "Edit Lookup Code": asks for one lookup code and its description and checks them; a
// changed medication code is carried into the tables that cite it. The caller stores the
// edits when the dialog ends with 13. A fresh instance per use.
class TLookupForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLookupForm(QWidget *parent = nullptr);

    // The table whose codes the dialog checks a new code against; FileForm.Lookup unless set
    // (not owned).
    void SetTable(TTable *table) { m_table = table; }

    int NewCode(const QString &lookupType);
    // Fills the dialog from the current row of the table and shows it.
    int EditCode();
    void SetLookupType(const QString &lookupType);

    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnFormulationsClick();
    void BillingCodeListClick();

    QString LookupType;
    QString OldCode;
    qint64 LookupRecNo = 0;
    int ResultCode = 0;

    TMaskEdit *MaskEditCode;
    TMaskEdit *MaskEditDesc;
    QWidget *PanelBilling;
    QLabel *LabelBilling;
    TMaskEdit *MaskEditBillingCode;
    QPushButton *SpeedButtonBilling;
    QCheckBox *CheckBoxShowNR;
    QPushButton *BitBtnFormulations;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int Show();
    // The checks of OK, the rename included; false when the dialog stays.
    bool Accept();
    bool RenameMedication(const QString &oldCode, const QString &newCode);
    TTable &Table() const;

    TTable *m_table = nullptr; // not owned
    bool m_showing = false;
};
