#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Audit Trail": shows a record's change trail. Callers create a fresh window through
// CreateLocalisedForm, put the record's AUDIT text into the memo, show it modally and
// release it. The rule that writes the trail is TAuditForm::UpdateAuditTrail.
class TAuditTrailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAuditTrailForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1; // read only
    QPushButton *BitBtnOK;
};

// Shows the trail text in a fresh window, modally, and releases it.
void ShowAuditTrail(const QString &text, QWidget *parent = nullptr);
