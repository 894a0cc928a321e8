#pragma once

#include "framework/mdichildform.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDataGrid;
class TDataGridModel;
class TFieldBinder;
class TTable;

// "Product Profile": one product category with the labels, types and decimals of the
// twenty custom fields its billing codes carry. The window works on its own clones of the
// category and custom-field tables and releases itself when it closes.
class TProductForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TProductForm(QWidget *parent = nullptr);
    ~TProductForm() override;

    // Opens the clones on the first category and shows the window in edit mode.
    void FormSetup();
    // The list's New and Edit: a new category, or the category at the record number.
    void StartNewCategory();
    void GotoCategory(qint64 recno);

    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnSearchClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void DBGrid1Enter();

    bool InsertMode() const { return m_insertMode; }
    TTable &ProductTable() { return *m_product; }
    TTable &FieldsTable() { return *m_fields; }

    QLineEdit *EditCode;
    QLabel *LabelCode;
    QLineEdit *DBEditDesc;
    TDataGrid *DBGrid1; // the products
    QToolButton *NavFirst = nullptr;
    QToolButton *NavPrior = nullptr;
    QToolButton *NavNext = nullptr;
    QToolButton *NavLast = nullptr;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetEditMode();
    void SetInsertMode();
    bool PostCategory();
    bool PostFieldRow();
    void RangeGrid();
    void Navigate(int step);
    void ShowError(const QString &message, QWidget *focus);
    QString CategoryCode();
    void RefreshShared(TTable &shared);

    std::unique_ptr<TTable> m_product;
    std::unique_ptr<TTable> m_fields;
    TFieldBinder *m_binder = nullptr;   // owned by the window
    TDataGridModel *m_model = nullptr;  // owned by the window
    bool m_insertMode = false;
    bool m_closing = false;
    bool m_loading = false;
};
