#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>

class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// "Lab Connections": the practice's lab connections, for keeping them (edit mode) and for
// choosing one (plain mode); "Import HL7 Labs" when choosing one to import (import mode). Closes with 13 when a connection was chosen (then
// current in FileForm's LabConnection), 113 when a new one was asked for, 0 when cancelled.
class TLabConnectionList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int EditMode = 1;
    static constexpr int ImportMode = 16;

    explicit TLabConnectionList(QWidget *parent = nullptr);
    ~TLabConnectionList() override;

    // Shows the list modally on the first connection in code order (startCode is not used)
    // and returns how it closed.
    static int Execute(const QString &startCode, int flags);
    // The main menu's "&Lab Connections" (the list, then the editor) and "Import &Labs" (the
    // list, then the import run of the connection chosen).
    static void KeepConnections();
    static void ImportLabs();

    void SetFlags(int flags);
    void FormShow();
    void FormClose();
    void BitBtnOKClick();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();
    void BitBtnCancelClick();

    TDBGrid *DBGrid1; // the lab connections: code and description
    QPushButton *BitBtnOK;
    QPushButton *BitBtnImport;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnCancel;
    TTable *TableConnection; // owned by the window

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void SizeColumns();

    int m_flags = 0;
    TTableModel *m_model = nullptr; // owned by the window
    TGridCursorLink m_link;
    bool m_closing = false;
};
