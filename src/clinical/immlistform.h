#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// "Immunization List": the practice's vaccine codes, found and sorted by code or
// description, with New, Edit and Delete. Execute shows it modally and answers CloseCode;
// on 13, 113 and 114 the data module's ImmLookup stands on the chosen row.
class TImmListForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ClosedChosen = 13;
    static constexpr int ClosedNew = 113;
    static constexpr int ClosedEdit = 114;

    explicit TImmListForm(QWidget *parent = nullptr);
    ~TImmListForm() override;

    // flags bit 0: OK acts as Edit.
    int Execute(int flags);

    void EditFindChange();
    void ComboBoxSortChange();
    void BitBtnOKClick();
    void BitBtnEditClick();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void DeleteImmunizationCode();

    bool EditOnOK = false;
    int CloseCode = 0;

    QLabel *LabelFind;
    QLineEdit *EditFind;
    QLabel *LabelSort;
    QComboBox *ComboBoxSort;
    TDBGrid *DBGrid1; // the immunization codes and descriptions
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;

    // The list's own clone of ImmLookup.
    TTable &Table() { return *m_table; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Seek();
    void CloseWith(int code);
    bool PositionDataModule();

    std::unique_ptr<TTable> m_table;
    TTableModel *m_model = nullptr; // owned by the window
    TGridCursorLink m_link;
};

// Lists › "Immunizations" once its access right has been checked: the code list, then the
// schedule editor on a new code (113) or on the chosen one (114).
void RunImmunizationsCommand();
