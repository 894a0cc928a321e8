#pragma once

#include "billing/feeschedulejobs.h"
#include "framework/autofill.h"
#include "framework/mdichildform.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TTable;

// The adjust window's grid: the rows of the schedule that pass the window's filter, with
// the code's description and the two proposals, which the user may type over.
class TFeeAdjustModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum { ColCode, ColDescription, ColFee, ColWriteOff, ColNewFee, ColNewWriteOff, ColCount };

    explicit TFeeAdjustModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    // Reads the rows the table visits in its range and filter (none without a table).
    void Load(TTable *rows, const QHash<QString, QString> &descriptions);
    qint64 RecnoOfRow(int row) const { return m_rows.value(row).Recno; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct TRow
    {
        qint64 Recno = 0;
        QString Code, Description;
        QVariant Fee, WriteOff, NewFee, NewWriteOff;
    };
    TRow Read(TTable &rows) const;

    TTable *m_table = nullptr; // not owned
    QList<TRow> m_rows;
};

// "Adjust Fee Schedule": raises or cuts every fee of one schedule. While it is open it holds
// the fee table exclusively through its own clone, and the data module's FeeDetail is closed.
class TFeeAdjustForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TFeeAdjustForm(QWidget *parent = nullptr);
    ~TFeeAdjustForm() override;

    // Opens the clone exclusively; false (after "Cannot open fee schedule file exclusively.")
    // when another workstation has the fee table open, and the window is then to be closed.
    bool FormShow();

    void ApplySchedule();
    bool CheckFeeSchedule();
    TMoney GetNewFee();
    void BitBtnCalcClick();
    void BitBtnOKClick();
    void BitBtnImportClick();
    void BitBtnExportClick();
    void SpeedButtonFeeClick();
    TFeeAdjustment Adjustment() const;

    // The data exchange's import and export windows, given the window's clone of the fee
    // rows (ranged on the schedule) and the schedule's code, trimmed and in upper case;
    // set when the data exchange registers its windows.
    static std::function<void(QWidget *parent, TTable &rows, const QString &schedule)>
        ImportHook, ExportHook;

    // The window's exclusive clone of FileForm.FeeDetail (owned), ranged on the schedule.
    std::unique_ptr<TTable> Table1;
    QString ScheduleCode; // the schedule the grid shows; empty when none
    int ChunkRows = 500;  // rows written per transaction by calculate and save

    QLineEdit *MaskEditFee;
    QToolButton *SpeedButtonFee;
    QLabel *LabelFeeDesc;
    QLineEdit *EditAmount;
    QLineEdit *EditPercent;
    QComboBox *ComboBoxRound;
    QLineEdit *EditRound;
    QTableView *DBGrid1; // the fees to adjust
    TFeeAdjustModel *Model;
    QPushButton *BitBtnCalc;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnImport;
    QPushButton *BitBtnExport;
    QPushButton *BitBtnCancel;
    TAutoFillPanel AutoFill;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ReloadGrid();
    void Release();

    QHash<QString, QString> m_descriptions; // code → DESC of the charges the grid may show
    bool m_released = false;
};

// Opens the adjust window, as the billing menu does; nullptr when it could not hold the fee
// table and closed again.
TFeeAdjustForm *OpenFeeAdjustForm();
