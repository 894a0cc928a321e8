#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TTable;

// "Import Data Files": reads a comma-separated text or converted file into the table chosen
// in the list, or into TargetTable when the list is hidden (the fee schedule window).
class TImportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TImportForm(QWidget *parent = nullptr);

    TTable *TargetTable = nullptr; // not owned
    QString FeeScheduleCode;

    // Hides the table list (and its label) for a caller that sets TargetTable.
    void HideTableList();

    // The import of the file into the table; every message it needs is shown here.
    void ImportFile(TTable &table, const QString &path);

    QLabel *Label1; // "Quillomar Data File:"
    QComboBox *ComboBox1; // the table to import into
    QLabel *Label2; // "Import Text File:"
    QLineEdit *Edit1; // the text file read
    QToolButton *SpeedButtonEmployee;
    QLabel *LabelRecords;
    QLabel *LabelProcessed;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ButtonOKClick();
    void SpeedButtonEmployeeClick();
};

// The thirteen table names of the import and export windows' lists.
const QStringList &ExchangeTableNames();
