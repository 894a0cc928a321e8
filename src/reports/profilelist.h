#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// A find-and-sort list over one shared table indexed by CODE and DESC: the profile list
// and the report-group list. The table is opened on show and closed on close; the sort
// choice is remembered per employee under SortSetting.
class TStoredListDialog : public QDialog
{
    Q_OBJECT

public:
    TStoredListDialog(TTable *table, const QString &sortSetting, QWidget *parent);

    QLineEdit *EditFind;
    QComboBox *ComboBoxSort;
    TDBGrid *DBGrid1; // the stored items: code and description
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;

    // Opening and closing; done() runs FormClose once.
    void FormShow();
    void FormClose();
    void done(int result) override;

    TTable &Table() const { return *m_table; }
    bool HasRows() const;
    // Empties the find box (which seeks again) and returns to the record.
    void ReturnTo(qint64 recno);
    // "&Delete": "Delete record?"; on Yes the current row goes.
    void BitBtnDeleteClick();

protected:
    // The list's default action: [Enter] and double click in the grid.
    virtual void DefaultAction() = 0;
    virtual void EnableButtons() = 0;
    // Filtering set before the table opens on show.
    virtual void PrepareTable() {}
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void Seek();

    QHBoxLayout *ActionRow = nullptr;

private:
    TTable *m_table; // not owned
    QString m_sortSetting;
    TTableModel *m_model = nullptr;
    TGridCursorLink m_link;
    bool m_open = false;
};

// "List Report Profiles": the profiles of one report type, applied to the calling window,
// updated from it, made, renamed and deleted; without a calling window a picker of any
// profile.
class TProfileList : public TStoredListDialog
{
    Q_OBJECT

public:
    static constexpr int PickedResult = 13;

    explicit TProfileList(QWidget *parent = nullptr);

    QWidget *CallerForm = nullptr; // not owned; none in pick mode
    QString ProfileType;
    qint64 GroupRecNo = 0;
    int ResultCode = 0;
    QString SelectedCode;
    QString SelectedDesc;

    QPushButton *BitBtnOK;
    QPushButton *BitBtnUpdate;

    void BitBtnOKClick();
    void BitBtnUpdateClick();
    void BitBtnNewClick();
    void BitBtnEditClick();

protected:
    void DefaultAction() override { BitBtnOKClick(); }
    void EnableButtons() override;
    void PrepareTable() override;
    void showEvent(QShowEvent *event) override;

private:
    void EditProfile(bool isNew);
};

// The code editor of "&New..." and "&Edit...": the lookup-code editor captioned "Report
// Profile" (set by the program; the editor lives with the code tables). Fills code and
// description, the present ones given for an edit, and answers 13 on OK.
extern std::function<int(QWidget *parent, bool isNew, QString &code, QString &desc)>
    EditProfileCode;

// The profile button of a report window. With a group's profile record the list applies
// it at once and the window prints or previews through the button given; otherwise the
// user works in the list.
void RunProfileButton(QWidget *window, const QString &type, qint64 groupRecNo,
                      bool groupPreview, QAbstractButton *printButton,
                      QAbstractButton *previewButton);
