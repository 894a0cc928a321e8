#pragma once

#include "shell/calculator.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TTable;

// "Calculator": created once at start-up, shown modally from the toolbar and by F4
// anywhere. "&Paste Result" puts the result into the control that had the focus when it
// was shown: a field of the transaction entry's or the payment application's grid, or an
// edit's text.
class TCalcForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCalcForm(QWidget *parent = nullptr);

    // Chooses the paste target from the application's focus, clears, places the window and
    // shows it modally.
    int ShowModal();
    // The steps of the show before the modal loop: the target from the control (nullptr:
    // none), a cleared calculator.
    void FormShow(QWidget *control);
    // A key as the window's buttons name it: "0"-"9", ".", "+", "-", "*", "/", "=", "+/-",
    // "%", "CE", "C", "BS".
    void PressKey(const QString &key);

    void BitBtnPasteClick();
    void BitBtnCancelClick();

    // The field the paste writes (empty for an edit target) and the edit it writes.
    QString TargetField() const { return m_field; }

    QLineEdit *Display;
    QPushButton *BitBtnPaste;
    QPushButton *BitBtnCancel;
    TCalculator Calculator;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ChooseTarget(QWidget *control);
    void Refresh();
    void PlaceTopRight();

    TTable *m_table = nullptr; // not owned: the target grid's dataset
    QString m_field;
    QPointer<QLineEdit> m_edit;
    bool m_pasteAllowed = false;
};

extern TCalcForm *CalcForm; // created at start-up, lives for the run
