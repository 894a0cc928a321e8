#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTable;

// "Export Data Files": writes the table chosen in the list, or TargetTable when the list is
// hidden (the fee schedule window), as comma-separated text.
class TExportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TExportForm(QWidget *parent = nullptr);

    TTable *TargetTable = nullptr; // not owned

    void HideTableList();
    // The export; a file that cannot be written is reported here.
    void ExportFile(TTable &table, const QString &path);

    QLabel *Label1; // "Quillomar Data File:"
    QComboBox *ComboBox1; // the table to export
    QLabel *Label2; // "Export Text File:"
    QLineEdit *Edit1; // the text file written
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ButtonOKClick();
};
