#pragma once

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;
class TFieldBinder;
class TTable;

// "Select Custom Programs": the ten captions and targets of the Programs menu, edited on
// the window's own copy of the practice record. Created for one use by "&Setup Custom
// Programs"; the caller rebuilds the menu afterwards.
class TProgramForm : public QDialog
{
    Q_OBJECT

public:
    explicit TProgramForm(QWidget *parent = nullptr);
    ~TProgramForm() override;

    // Opens the practice record and puts it into edit; false when that was refused (the
    // reason has been shown).
    bool FormShow();
    // Closing posts what was typed; "&Cancel" drops it first.
    void FormClose();

    TTable *TableFirm; // owned
    TFieldBinder *Binder;
    QList<QLineEdit *> EditNames; // "1." to "10.": PRG_NAME1 ...
    QList<QLineEdit *> EditFiles; // PRG_FILE1 ...
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void done(int result) override;
};

// Opens the window modally; the practice record of the data module is refreshed after.
void OpenProgramForm();
