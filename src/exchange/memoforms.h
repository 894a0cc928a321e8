#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TTable;

// "Edit Memo": one memo's employee, category and text, on the memo list's row in edit or
// insert; closing runs the check that saves it.
class TMemoEditForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMemoEditForm(QWidget *parent = nullptr);

    // The row the editor works on (the list's table, in edit or insert); not owned.
    void Edit(TTable &memos);

    QLineEdit *DBEditEmployee;
    QToolButton *SpeedButtonEmployee;
    QLineEdit *DBEditCategory;
    QPlainTextEdit *DBMemo1; // the memo's text
    QPushButton *BitBtnOK, *BitBtnCancel, *BitBtn1, *BitBtnSpell, *BitBtnPrint;

    // The close check; false keeps the window open.
    bool FormCloseQuery();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SpeedButtonEmployeeClick();
    void BitBtnCancelClick();
    void BitBtn1Click();
    void BitBtnSpellClick();
    void BitBtnPrintClick();

    TTable *m_memos = nullptr; // not owned
};

// "Memos": the memos of the employees and categories the two filter texts begin with.
class TMemoListForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMemoListForm(QWidget *parent = nullptr);
    ~TMemoListForm() override;

    void FormShow();
    void FormClose();

    QLineEdit *MaskEdit1; // the employee filter
    QToolButton *SpeedButtonEmployee;
    QLineEdit *Edit1; // the category filter
    QTableWidget *DBGrid1; // the memos' descriptions
    QPushButton *BitBtnAdd, *BitBtnEdit, *BitBtnDelete, *BitBtnOK, *BitBtnCancel;

    TTable &Memos() { return *m_memos; }
    // The descriptions listed, in order.
    QStringList Descriptions() const;

    void BitBtnAddClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();
    void SpeedButtonEmployeeClick();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void MaskEdit1Change();
    void ShowEditor();

    std::unique_ptr<TTable> m_memos;
    QList<qint64> m_rows;
};

extern TMemoListForm *MemoListForm;
extern TMemoEditForm *MemoEditForm;

// Activities › Memos: both windows made when missing, the list shown modally.
void OpenMemos();
