#pragma once

#include "framework/mdichildform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TTemplateEditor;

// "Custom Form Definitions": the template text and description of a statement, claim
// form or encounter print definition, edited as plain text.
class TCustomStatementForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TCustomStatementForm(QWidget *parent = nullptr);

    // The template line (from 0) the next FormSetup selects; 0 for none.
    int GotoLine = 0;

    // Brings the window up on the definition current in the data module's report table.
    void FormSetup();
    void UpdateStatus();

    // Stores the description and text; false when the definition is gone and the user
    // did not store it again (the window then stays open).
    bool SaveDefinition();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void ButtonFormClick();
    void ButtonSearchClick();
    void ButtonLineClick();

    QLabel *LabelCode;
    QLineEdit *EditName;
    TTemplateEditor *JvEditor1;
    QStatusBar *StatusBar1; // the form's code and description
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *ButtonForm;
    QPushButton *ButtonSearch;
    QPushButton *ButtonLine;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_lineBreak = QStringLiteral("\r\n"); // the one the stored text uses
};

extern TCustomStatementForm *CustomStatementForm;
