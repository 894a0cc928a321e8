#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGrid;
class TTable;
class TTableModel;

// "Custom Reports": the list of report definitions over the data module's report table.
// From the main menu it is where definitions are made, copied, deleted and opened in
// their editors; from print windows it is a picker that leaves the chosen definition
// current in the table.
class TReportListForm : public QDialog
{
    Q_OBJECT

public:
    // Flags of ReportListSetup.
    static constexpr int DesignUse = 1;
    static constexpr int OnlyNotStatements = 2;
    static constexpr int OnlyStatements = 4;
    static constexpr int HideEditing = 8;
    static constexpr int OnlyColumns = 16;
    static constexpr int PickedResult = 13;
    static constexpr int ReportsFeature = 37;

    explicit TReportListForm(QWidget *parent = nullptr);
    ~TReportListForm() override;

    // The list opened from the menu to design definitions of the kinds flags let through.
    static void OpenDesignList(int flags);

    bool Modeless = false;
    QString PresetCode;
    int ResultCode = 0;

    // The opening and closing steps (ReportListSetup runs the first; closing the second).
    void FormShow();
    void FormClose();

    void EditFindChange();
    void ComboBoxSortChange();
    void BitBtnOKClick();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDetailClick();
    void BitBtnDeleteClick();
    void BitBtnCopyClick();

    QLineEdit *EditFind;
    QComboBox *ComboBoxSort;
    TDBGrid *DBGrid1; // the custom reports
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnCopy;
    QPushButton *BitBtnDetail;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TTable &Header() const;
    void OpenDefinition(bool detail);
    void ApplySort(int sort);
    void Seek(const QString &text);

    TTableModel *m_model = nullptr;
    TGridCursorLink m_link;
    bool m_open = false;
    bool m_closing = false;
};

// Prepares a list for one use (flags above, combined) and shows it: modeless (returns at
// once) or modal. Returns the list's ResultCode; with 13 the data module's report table
// stands on the chosen definition.
int ReportListSetup(TReportListForm *list, const QString &presetCode, int flags);

// "Enter Report Code to Create".
class TNewReportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNewReportForm(QWidget *parent = nullptr);

    int ResultCode = 0;
    QLineEdit *EditCode;
    QLineEdit *EditDesc;
    QRadioButton *RadioColumn;
    QRadioButton *RadioForm;
    QRadioButton *RadioInsurance;
    QRadioButton *RadioStatement;

    // Empties the boxes and selects "Co&lumn Style" (on every show).
    void FormShow();
    void BitBtnOKClick();

    // The FORMDATA a new definition of the kind starts with.
    static QString StartingTemplate(const QRadioButton *kind, const TNewReportForm &form);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Copy Custom Report": copies the definition current in the data module's report table,
// with its columns, under a new code.
class TCopyReportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCopyReportForm(QWidget *parent = nullptr);

    int ResultCode = 0;
    QLineEdit *EditCode;
    QLineEdit *EditDesc;

    void BitBtnOKClick();
};

extern TReportListForm *ReportListForm;
extern TNewReportForm *NewReportForm;
