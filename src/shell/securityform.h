#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMaskEdit;

// "Password and Security Settings": one employee's access features, password, default
// provider and trail flags, and with them the practice's security switch. The employee's
// row is held in edit while it is shown, so no other workstation edits the same settings.
// Passwords are never shown: both fields start empty, and an empty field keeps the stored
// password.
class TSecurityForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSecurityForm(QWidget *parent = nullptr);

    // Puts the feature entries into the interface language.
    void FormCreate();
    int ShowModal();
    int ModalResult = 0;

    // Loads an employee. From "&Select Employee" the shown employee is saved first and
    // the employee list picks the next one; from any other sender (the main menu's
    // command) the employee is picked already and FileForm.Employee stands on it.
    void BitBtnSelectClick(QObject *sender);
    void BitBtnCheckAllClick();
    void BitBtnCheckNoneClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    // The default provider's "List all employees [F5]".
    void SpeedButtonProviderClick();
    // Writes the shown settings into the employee's ADMIN (and a new password into the
    // secret store). Throws EDatabaseError when the row cannot be written.
    void SaveEmployeeSettings();

    // The tree entry of an access feature (0 to 88).
    QTreeWidgetItem *FeatureItem(int feature) const;

    void done(int result) override;

    // The code of the employee shown; empty while none is.
    QString SelectedEmployee;

    QLabel *LabelEmployee;
    TMaskEdit *MaskEditPass1;
    TMaskEdit *MaskEditPass2;
    TMaskEdit *MaskEditProvider;
    QToolButton *SpeedButtonProvider;
    QCheckBox *CheckBoxEmployeeAudit;
    QCheckBox *CheckBoxPatientAccess;
    // Ticked, OK takes the shown employee's password away; offered while one is stored and
    // the signed-on employee holds Password Maintenance.
    QCheckBox *CheckBoxRemovePassword;
    QTreeWidget *JvgCheckTreeView1;
    QPushButton *BitBtnSelect;
    QPushButton *BitBtnCheckAll;
    QPushButton *BitBtnCheckNone;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildTree();
    void SetAllChecked(bool checked);
    // OK without closing; false when it stopped (passwords differ, row not written).
    bool Save();
    void ShowNoEmployee();
    void RefuseWithoutEmployee();
    void ReleaseEmployeeRow();
    void OfferPasswordRemoval(bool passwordStored);
    void RemovePasswordToggled(bool remove);

    QList<QTreeWidgetItem *> m_items; // by feature number; owned by the tree
    bool m_loading = false;
    bool m_holding = false; // the shown employee's row is in edit through this window
    bool m_refusing = false;
};

// Created once at start-up, lives for the run.
extern TSecurityForm *SecurityForm;
