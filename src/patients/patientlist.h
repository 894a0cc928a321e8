#pragma once

#include "framework/callback.h"
#include "framework/picklist.h"

#include <QDialog>
#include <QString>

class QAbstractItemModel;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TDBGrid;
class TMaskEdit;
class TPatientGridModel;
class TTable;
class TTableModel;

// Splits a name search at commas and blanks, double quotes grouping words: "SMITH, J"
// and "SMITH J" both give the last-name and first-name parts. Empty items between two
// commas are kept, so ", J" searches first names only.
QStringList SplitNameSearch(const QString &text);

// "Patient List" (registry number 70): finds patients by code, name, social security
// number, zip code, birth date, home phone or address, and either returns the chosen
// patient to its caller or opens the patient file on it. Callers go through
// ShowPatientList; after a pick the shared FileForm.Patient table stands on the chosen
// patient with tag CODE.
class TPatientList : public QDialog, public TPickList
{
    Q_OBJECT

public:
    // The search kinds of "&Sort by:", as LIST7 remembers them.
    enum TSearchKind {
        KindCode = 0,
        KindName = 1,
        KindSS = 2,
        KindZip = 3,
        KindBirthDate = 4,
        KindPhone = 5,
        KindAddress = 6,
    };
    // Option bits of ShowPatientList.
    static constexpr int OptionEditOnAccept = 1;
    static constexpr int OptionReturnNewOrEdit = 4;
    static constexpr int OptionHideEditButtons = 8;

    explicit TPatientList(QWidget *parent = nullptr);
    ~TPatientList() override;

    int ShowModal();
    int Pick(const QString &searchText) override;

    void FormShow();
    void FormClose();
    void ComboBox1Change();
    void MaskEdit1Change();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();

    int ResultCode = 0;
    QString FindText;
    bool EditOnAccept = false;
    bool ReturnNewOrEdit = false;
    bool HideEditButtons = false;
    qint64 StartRecordNumber = 0;
    QString NameLastPart;
    QString NameFirstPart;
    TCallBack CallBack;

    // The list's own clone of Patient (owned), in the order of the search kind.
    TTable *Table1;
    TTableModel *DSPatient;        // the stored fields of Table1's rows
    QAbstractItemModel *GridModel; // what DBGrid1 shows: the rows the name search keeps

    QLabel *LabelFind;
    TMaskEdit *MaskEdit1; // the find text, matched in the chosen order
    QLabel *LabelSort;
    QComboBox *ComboBox1; // the sort order
    QFrame *Bevel1; // the frame around the grid
    TDBGrid *DBGrid1; // the patients in the chosen order
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *ButtonFind; // hidden accelerators
    QPushButton *ButtonSort;

public slots:
    void done(int result) override;
    void reject() override { BitBtnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SelectKind(int kind);
    void Search();
    void SearchName(const QString &text);
    bool NameFilterOn() const;
    bool AcceptName(const QString &lastName, const QString &firstName) const;
    void EditOrNew(bool isNew);
    void SizeColumns();
    void SyncGridToTable();
    void SyncTableToGrid();

    TPatientGridModel *m_grid; // owned by this window
    bool m_shown = false;
    bool m_closing = false;
    bool m_syncing = false;
    bool m_savedEnterAsTab = false;
};

// The registered list (number 70); nullptr until it is created.
extern TPatientList *PatientList;

// The patient pick list: shows the list modally with the search text and the option bits
// (1 OK opens the patient file, 4 New and Edit return 113 and 114, 8 hides the editing
// buttons) and returns its result: 13 picked, 113 or 114 with option 4, else 0.
int ShowPatientList(TPatientList *list, const QString &searchText, int options);
// The same on the registered list (number 70); 0 while it is not available.
int ShowPatientList(const QString &searchText, int options);
