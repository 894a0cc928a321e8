#pragma once

#include "framework/autofill.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDrawnListBox;
class TFieldBinder;
class TTable;

// One button of an employee's navigation bar: its screen type, caption and, for an exam
// button, the exam it opens. Works on a cursor of its own over the EMRButton table; an
// employee still on the default list gets the default rows stored first.
class TEMRButtonForm : public QDialog
{
    Q_OBJECT

public:
    explicit TEMRButtonForm(QWidget *parent = nullptr);
    ~TEMRButtonForm() override;

    // A new button after the employee's last one, shown modally.
    void AddButton(const QString &employee);
    // The button at the position, shown modally; nothing when there is none.
    void EditButton(const QString &employee, int position);
    // The two set-ups without the modal loop; false when there is nothing to show.
    bool PrepareAdd(const QString &employee);
    bool PrepareEdit(const QString &employee, int position);

    // The name of a screen type; blank for the types without one.
    static QString ScreenTypeName(int tag);
    // The screen types in the order the type list offers them.
    static QList<int> ScreenTypeOrder();

    void UpdateExamControls();
    void DBComboBoxTypeChange();
    void SpeedButtonExamTypeClick();
    void DBEditExamChange();
    void DBEditExamExit();
    void ButtonOKClick();
    void ButtonCancelClick();

    std::unique_ptr<TTable> TableButton;
    TFieldBinder *DSButton;
    TDrawnListBox *DBComboBoxType;
    QLineEdit *DBEditCaption;
    QLabel *LabelExam;
    QLineEdit *DBEditExam;
    QToolButton *SpeedButtonExamType;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
    TAutoFillPanel AutoFill; // PanelAutoFill

public slots:
    void reject() override { ButtonCancelClick(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OpenTable(const QString &employee);
    int ChosenTag() const;
};
