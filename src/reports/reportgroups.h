#pragma once

#include "reports/profilelist.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QPushButton;
class QTableWidget;

// What makes the window a menu item opened apply a report profile (by its record number)
// and print or preview at once. Registered by the windows' subsystems under the menu
// item's object name.
using TGroupReportRun = std::function<void(qint64 profileRecNo, bool preview)>;
void RegisterGroupReport(const QString &menuItem, TGroupReportRun run);

// The menu item that opens the window of a profile type; empty for a type no group runs
// ("LEDGER" among them).
QString GroupReportCommand(const QString &type);

// The profile codes of a group's DETAIL, in running order, and the DETAIL of codes: one
// code alone, or each code followed by CR LF.
QStringList GroupProfileCodes(const QString &detail);
QString GroupDetail(const QStringList &codes);

// Runs the profiles of a group one after another, each through its menu item, so that
// each gets the command's own access check; refused lines, missing profiles and types
// without a window are passed over.
void RunReportGroup(const QString &detail, bool preview);

// "List Report Groups".
class TReportGroupList : public TStoredListDialog
{
    Q_OBJECT

public:
    explicit TReportGroupList(QWidget *parent = nullptr);

    QPushButton *BitBtnOK;      // "&Print"
    QPushButton *BitBtnPreview; // "Previe&w"

    // Set by "&Print" and "Previe&w": the group to run once the list has closed.
    bool RunRequested = false;
    bool RunPreview = false;
    QString RunDetail;

    void StartRun(bool preview);
    void BitBtnNewClick();
    void BitBtnEditClick();

protected:
    void DefaultAction() override { StartRun(false); }
    void EnableButtons() override;
    void showEvent(QShowEvent *event) override;

private:
    void EditGroup(bool isNew);
};

// "Report Groups": one group's code, description and profiles.
class TReportGroupForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReportGroupForm(QWidget *parent = nullptr);

    QString GroupCode; // empty while a new group is made

    QLineEdit *EditCode;
    QLineEdit *EditDesc;
    QTableWidget *Grid;
    QPushButton *BitBtnAdd;
    QPushButton *BitBtnDeleteReport;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

    // Fills the grid from the current group's DETAIL.
    void SetData();
    // A picked profile into the grid's last row, a row added when that one holds a code.
    void AddProfile(const QString &code, const QString &desc);
    void BitBtnAddClick();
    void BitBtnDeleteReportClick();
    void BitBtnOKClick();
    // The DETAIL of the grid's rows.
    QString GridDetail() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool LastRowHasCode() const;
};

// The main menu's "Print Report &Group...": the list, then the group it started.
void OpenReportGroups();
