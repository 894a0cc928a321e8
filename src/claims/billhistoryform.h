#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class TDataGrid;
class TDataGridModel;
class TFieldBinder;
class TTable;

// "Billing History": the claims and statements sent for one bill, in date order, with
// their method, template, recipient and notes, added, corrected and deleted by hand. The
// opener sets Invoice and shows it modally (ShowModal).
class TBillHistoryForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBillHistoryForm(QWidget *parent = nullptr);
    ~TBillHistoryForm() override;

    // The bill whose history is shown; set before ShowModal.
    qint64 Invoice = 0;

    void FormCreate();
    void FormShow();
    int ShowModal();

    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    TTable &History() { return *m_history; }

    TDataGrid *DBGrid1; // the bill's history
    TDataGridModel *DSHistory;
    QSplitter *Splitter1; // between the history and its notes
    QLabel *LabelNotes;
    QPlainTextEdit *DBMemoNotes;
    TFieldBinder *DSNotes;
    QPushButton *BitBtnNew, *BitBtnDelete, *BitBtnOK, *BitBtnCancel, *BitBtnHelp;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void SizeColumns();
    void ShowError(const QString &message);

    std::unique_ptr<TTable> m_history;
};
