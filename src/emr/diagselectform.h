#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

// "Select Diagnosis": which of the visit's diagnoses a procedure points to. Each line stands
// for the diagnosis row whose number begins it; the answer is the pointer string of the
// ticked lines ("13"), or the given one when the dialog is cancelled.
class TDiagSelectForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDiagSelectForm(QWidget *parent = nullptr);

    // show runs the dialog modally (tests answer through it); unset, it is executed.
    QString SelectDiagnoses(const QString &pointers, const QStringList &lines,
                            const std::function<int(QDialog &)> &show = {});
    void TickPointers(const QString &pointers);
    void ButtonOKClick();
    void ButtonCancelClick();

    QListWidget *JvgCheckListBox1;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

private:
    QString m_pointers;
};
