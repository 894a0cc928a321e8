#pragma once

#include "data/engine/table.h"

#include <QDialog>
#include <QStringList>

class QPushButton;
class QRadioButton;
class QGroupBox;
class QTableWidget;

// "Select Multiple Resources": the resources an appointment or a free-time search covers.
// The caller sets ResourceList (codes each followed by ",") and RootEmployee (the day
// book's employee, who cannot be removed), may hide RadioGroup1, shows it modally and reads
// Choice (13 on OK) and ResourceList back.
class TMultiScheduleForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMultiScheduleForm(QWidget *parent = nullptr);
    ~TMultiScheduleForm() override;

    QString ResourceList;
    QString RootEmployee;
    int Choice = 0;
    // Book One chosen (item 0 of RadioGroup1).
    bool BookOne() const;

    void FormShow();
    void FormClose();
    int ShowModal();
    // The codes of the right grid, in order (blank rows included as empty texts).
    QStringList Codes() const;

    void BitBtnAddClick();
    void BitBtnDeleteClick();
    void BitBtnAddAllClick();
    void BitBtnClearAllClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    TTable Table1; // the scheduled employees
    QTableWidget *DBGrid1; // the resources to choose from
    QTableWidget *StringGrid1; // the resources chosen
    QGroupBox *RadioGroup1; // what the search finds
    QRadioButton *RadioBookOne;
    QRadioButton *RadioBookAll;
    QPushButton *BitBtnAdd;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnAddAll;
    QPushButton *BitBtnClearAll;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

private:
    void FillEmployees();
    void AppendRow(const QString &code);
    QString TitleOf(const QString &code);
    std::vector<qint64> m_records; // the left grid's rows
};

extern const char *const RootEmployeeText;
