#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTableModel;

// "Product Categories": the pick list of product categories over FileForm.Product. It ends
// with 13 (the chosen category current in FileForm.Product) or 0; New and Edit close it and
// open the product profile.
class TProductList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SortByCode = 0;
    static constexpr int SortByDescription = 1;

    explicit TProductList(QWidget *parent = nullptr);
    ~TProductList() override;

    int ShowModal();
    // The profile's search shows the list without New, Edit and Delete.
    void HideEditButtons();

    void FormShow();
    void FormClose();
    void ComboBoxSortChange();
    void EditFindChange();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();

    int ResultCode = 0;
    // Found in the list as it opens, as if typed into the find edit.
    QString StartText;

    QLineEdit *EditFind;
    QComboBox *ComboBoxSort;
    TDBGrid *DBGrid1; // the product categories
    TTableModel *DSProduct;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnHelp;

public slots:
    void done(int result) override;
    void reject() override { BitBtnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SelectSort(int sort);
    void OpenProfile(bool isNew);

    TGridCursorLink m_gridLink;
    bool m_shown = false;
    bool m_closing = false;
    bool m_editButtonsHidden = false;
};

// "Product &Categories": a product profile window on the first category.
void OpenProductProfile();
