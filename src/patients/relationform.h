#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TFieldBinder;
class TMaskEdit;
class TTable;

// "Patient Relationships": the people related to a patient's account (the guarantor, the
// other family members and persons entered by hand); returns one of them as the person who
// accompanies the patient. The caller sets PatientCode, ClientCode and ClientType, shows it
// modally and, when ResultCode is 13, reads Selection.
class TRelationForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultOk = 13;

    explicit TRelationForm(QWidget *parent = nullptr);
    ~TRelationForm() override;

    // Opens the relationships of the account, adding the family once; done when shown.
    void FormShow();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    QString PatientCode;
    QString ClientCode;
    QString ClientType;
    QString Selection;
    int ResultCode = 0;

    // The window's own cursor on the Relation table (owned), on tag CLIENT ranged to the
    // account.
    TTable *TableRelation;
    TFieldBinder *DSRelation;

    QTableWidget *DBGrid1; // the related people: name and relationship
    QLineEdit *DBEditFirstName;
    QLineEdit *DBEditMiddle;
    QLineEdit *DBEditLastName;
    QComboBox *DBComboBoxRelation;
    QLineEdit *DBEditAddress1;
    QLineEdit *DBEditAddress2;
    QLineEdit *DBEditCity;
    QLineEdit *DBEditState;
    QLineEdit *DBEditZip;
    TMaskEdit *DBEditPhone;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadGrid();
    void GridRowChanged(int row);
    bool TryEdit();
    void CloseTables();

    QList<qint64> m_rows; // record number of each grid row
    bool m_loading = false;
};
