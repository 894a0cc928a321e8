#pragma once

#include "framework/callback.h"
#include "framework/gridcursorlink.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;
class TWaitListDetailForm;

// "Wait List": the people waiting for an earlier appointment, searched by name and sorted
// by time or priority. Created fresh for each use and shown modeless; Select hands the
// chosen entry's record number to CallBack.
class TWaitListForm : public QDialog
{
    Q_OBJECT

public:
    explicit TWaitListForm(QWidget *parent = nullptr);
    ~TWaitListForm() override;

    void FormCreate();
    // Reopens the table; goes to the entry EditHolder names, when it names one.
    void RefreshTable();
    void BitBtnSearchClick();
    void BitBtnNextClick();
    void ComboBoxSortChange();
    void CheckBoxInactiveClick();
    void BitBtnNewClick();
    void BitBtnDetailClick();
    void BitBtnDeleteClick();
    void BitBtnSelectClick();

    TCallBack CallBack;
    // The editor last opened from here (it frees itself when closed).
    QPointer<TWaitListDetailForm> Editor;
    // What Detail and Delete do on an empty list; tests count it.
    static std::function<void()> BeepHook;

    std::unique_ptr<TTable> Table1; // the window's own clone
    TTableModel *DataSource1; // the waiting list
    TDBGrid *DBGrid1; // DataSource1's rows
    QPlainTextEdit *DBMemo1; // the current entry's notes
    QLineEdit *EditSearch;
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnNext;
    QComboBox *ComboBoxSort;
    QCheckBox *CheckBoxInactive;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDetail;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSelect;
    QPushButton *BitBtnClose;
    QLineEdit *EditHolder; // hidden: the record number the editor saved

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void OpenEditor(qint64 recordNumber);
    void Search(bool fromNext);
    void ShowNotes();
    void Beep();
    void SyncGridToTable();
    void SyncTableToGrid();

    TGridCursorLink m_gridLink;
};

// Opens a fresh wait list, modeless, freed when closed. A caller that takes the selected
// entry sets the window's CallBack.
TWaitListForm *ShowWaitList();
