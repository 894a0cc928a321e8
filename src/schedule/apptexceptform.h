#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>

class QPushButton;
class QTableWidget;

// "Exceptions": the days on which a repeating appointment does not occur, edited in the
// caller's list (one yyyymmdd number each), neither sorted nor tested for duplicates.
// Created for one use; CloseResult 13 after OK.
class TApptExceptForm : public QDialog
{
    Q_OBJECT

public:
    explicit TApptExceptForm(QWidget *parent = nullptr);

    QStringList *ExceptionList = nullptr; // the caller's; not owned
    int CloseResult = 0;
    // Picks a day (the calendar unless replaced); false when nothing was picked.
    std::function<bool(QDate &day)> PickDay;

    void FormShow();
    void BitBtnAddClick();
    void BitBtnDeleteClick();
    void BitBtnOKClick();

    // Splits an EXCEPTIONS text at commas; joins a list back with commas.
    static QStringList SplitExceptions(const QString &text);
    static QString JoinExceptions(const QStringList &list);

    QTableWidget *StringGrid1; // the exceptions
    QPushButton *BitBtnAdd;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

protected:
    void showEvent(QShowEvent *event) override;
};
