#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class TDataGrid;
class TDataGridModel;
class TTable;

// The rules of prior-authorization rows, used by the window and by tests without it.

// Before every post of an authorization row: NUMBER is trimmed and upper-cased, and a row
// saved as the default takes the mark from every other row of its patient (read and posted
// through others, a cursor over all the patient's rows whatever their ACTIVE).
void ApplyAuthorizationSaveRules(TTable &row, TTable *others);

// The widths of the grid's columns, in their order, for a client width and a scroll bar
// width: a ninth of what the scroll bar leaves is the unit; the description takes the rest.
QList<int> AuthorizationColumnWidths(int clientWidth, int scrollBarWidth);

// "Prior Authorization Numbers": keeps a patient's authorization numbers in an editable
// grid and, as a picker, hands one back. The opener creates it, sets Patient and shows it
// modally; "&Select" ends it with ResultCode 13 and ChosenNumber the current row's number.
class TAuthorizationForm : public QDialog
{
    Q_OBJECT

public:
    // The grid's columns.
    enum TColumn {
        ColActive,
        ColDefault,
        ColNumber,
        ColDesc,
        ColStartDate,
        ColEndDate,
        ColMaxVisits,
        ColVisits,
        ColMaxFees,
        ColFees,
    };

    explicit TAuthorizationForm(QWidget *parent = nullptr);
    ~TAuthorizationForm() override;

    void FormShow();
    void FormClose();
    void CheckBoxInactiveClick();
    void BitBtnNewClick();
    void BitBtnSelectClick();
    void BitBtnCancelClick();
    // Moves the date of the current row in a date column by days; an empty date becomes
    // today. The row goes into edit first, or a new row starts when there is none.
    void StepDate(int column, int days);
    void SizeColumns();

    QString Patient;
    int ResultCode = 0;
    QString ChosenNumber;

    TTable *TableAuthorization; // owned; the grid's rows
    TTable *TableDefault;       // owned; every row of the patient, for the default mark

    QLabel *LabelPatient;
    QCheckBox *CheckBoxInactive;
    TDataGrid *DBGrid1; // the patient's authorization numbers
    TDataGridModel *DSAuthorization;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnSelect;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

public slots:
    void done(int result) override;
    void reject() override { BitBtnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RangeRows();
    bool m_shown = false;
};

// The patient file's "Authori&zation": the patient's list to keep, "&Select" reading "&OK"
// and its result unused.
void KeepPatientAuthorizations(QWidget *parent, const QString &patient);
