#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

// "Search Patient Visits": asks for the patient name a visit list is narrowed to. Shown
// modally; ResultCode is 13 after "&OK" and 0 otherwise; the caller reads Edit1.
class TVisitSearchForm : public QDialog
{
    Q_OBJECT

public:
    explicit TVisitSearchForm(QWidget *parent = nullptr);
    ~TVisitSearchForm() override;

    int ResultCode = 0;
    QLineEdit *Edit1; // the search text
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
};

// The dialog for one search: the name typed, or none when it was not left with "&OK".
std::optional<QString> AskVisitSearch(QWidget *parent);
