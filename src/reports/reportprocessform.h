#pragma once

#include <QDialog>
#include <QSize>

class QPushButton;

// The progress box around a producer's loop ("Print Processing...Please Wait."): the
// producer shows it, lets window messages through once per record and stops when
// Cancelled is set; a cancelled run ends with TReportForm::PrintCancellation.
class TReportProcessForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReportProcessForm(QWidget *parent = nullptr);

    bool Cancelled = false;
    QPushButton *CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    QPushButton *m_cancel;
    QSize m_createdSize;
};
