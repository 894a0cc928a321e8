#pragma once

#include "data/engine/table.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TTableModel;

// "Generate Diagnostic Orders": sends the signed-on employee's ready orders, or the orders
// handed over from Manage Orders, as order reports, order files and manifests.
class TGenerateOrdersForm : public QWidget
{
    Q_OBJECT

public:
    explicit TGenerateOrdersForm(QWidget *parent = nullptr);

    void AddSelectedOrder(qint64 recordNumber);
    void FormSetup();
    // One run; false when it stopped.
    bool GenerateOrders(bool preview);
    // The LAB numbers of the handed-over orders, in hand-over order.
    QList<qint64> SelectedLabs() const;
    QString SelectedLabList() const;
    int RunFlags() const;

    QRadioButton *RadioReady;
    QRadioButton *RadioSelected;
    QRadioButton *RadioOrders;
    QRadioButton *RadioManifests;
    QRadioButton *RadioBoth;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnPreview;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

private:
    QList<qint64> m_selected;
};

// "Manage Orders": the orders the signed-on employee administers.
class TOrdersForm : public QWidget
{
    Q_OBJECT

public:
    explicit TOrdersForm(QWidget *parent = nullptr);
    ~TOrdersForm() override;

    static TOrdersForm *Open();

    // The row filter, as an engine filter over the employee's code and the filter fields.
    void ApplyFilter();
    void SortChanged(int index);
    void FindChanged(const QString &text);
    void NewOrderClick();
    void AdministrationClick();
    TGenerateOrdersForm *GenerateClick();
    // LAB_DESC of the current row.
    QString LabDescription();
    QList<qint64> SelectedRecords() const;

    TTable TableLabs;
    TTableModel *Model = nullptr;
    QTableView *DBGrid1; // the orders of the chosen employee
    QLineEdit *EditPatient;
    QLineEdit *EditFacility;
    QCheckBox *CheckBoxShowFinal;
    QComboBox *ComboSortBy;
    QLineEdit *EditFind;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnAdmin;
    QPushButton *BitBtnGenerate;
    QPushButton *BitBtnClose;
    QPushButton *BitBtnHelp;

private:
    // The index tag of a "Sort By:" entry; empty for record order.
    static QString SortTag(int index);
    void Refresh();
    TTable m_code;
};

// The words of an order's STATUS in Manage Orders; empty for any other value.
QString OrderStatusWord(const QString &status);
