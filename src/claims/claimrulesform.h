#pragma once

#include "claims/claimrules.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class TDataGrid;
class TDataGridModel;
class TTable;

// "Claim Rules": the rules of one claim form, edited in a grid of file, field, operator
// and value. The claim window sets the form code and shows it modally; after "&Validate
// Claims" the result is 13 and Rules holds the rules in table order.
class TClaimRulesForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ValidateResult = 13;

    explicit TClaimRulesForm(QWidget *parent = nullptr);
    ~TClaimRulesForm() override;

    // Puts the grid on the rules of the form (the read-only "Insurance Form").
    void SetFormCode(const QString &code);
    QString FormCode() const;

    void ButtonValidateClick();
    void ButtonDefaultClick();
    void ButtonDeleteClick();
    void ButtonCancelClick();

    TClaimRuleLists Rules;

    std::unique_ptr<TTable> TableRules;
    TDataGridModel *DSRules;
    TDataGrid *GridRules;
    QLineEdit *EditForm;
    QPushButton *ButtonValidate;
    QPushButton *ButtonDefault;
    QPushButton *ButtonDelete;
    QPushButton *ButtonCancel;
    QPushButton *ButtonHelp;

private:
    bool PostPending();
    // The rule row's own check before it is stored: no form, no rule.
    bool PostRule();
};
