/*
 * Edits a caller's list of exception dates through a one-column grid. FormShow fills the grid from
 * ExceptionList, adding a date appends to both, and deleting removes the entry from the list and
 * refills the grid, so a grid row doubles as the index of its list entry. The caller sets
 * ExceptionList before showing the form and reads CloseResult afterwards. Edits reach the list at
 * once, whichever button closes the dialog, so a caller that wants Cancel to drop them passes a
 * copy.
 */
#include "schedule/apptexceptform.h"

#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "schedule/dayslot.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TApptExceptForm::TApptExceptForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ApptExceptForm"));
    setWindowTitle(QStringLiteral("Exceptions"));
    StringGrid1 = new TStringGrid(1, 1, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    BitBtnAdd = new QPushButton(QStringLiteral("&Add Date"), this);
    BitBtnAdd->setObjectName(QStringLiteral("BitBtnAdd"));
    BitBtnDelete = new QPushButton(QStringLiteral("&Delete Date"), this);
    BitBtnDelete->setObjectName(QStringLiteral("BitBtnDelete"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {BitBtnAdd, BitBtnDelete, BitBtnOK, BitBtnCancel})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(buttons);

    // PickDate hands its choice back in text, which starts as today. If text is no valid date
    // afterwards, day stays untouched and false tells BitBtnAddClick to stop.
    PickDay = [](QDate &day) {
        QString text = DateToShortText(Today());
        PickDate(text);
        if (!IsValidDateText(text))
            return false;
        day = ShortTextToDate(text);
        return true;
    };
    connect(BitBtnAdd, &QPushButton::clicked, this, &TApptExceptForm::BitBtnAddClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TApptExceptForm::BitBtnDeleteClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TApptExceptForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TApptExceptForm::SplitExceptions(const QString &text)
{
    // QString::split gives one empty entry for an empty text, which would show up as an exception,
    // so blank text gives no entries.
    if (text.trimmed().isEmpty())
        return {};
    return text.split(u',');
}

QString TApptExceptForm::JoinExceptions(const QStringList &list)
{
    return list.join(u',');
}

void TApptExceptForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TApptExceptForm::FormShow()
{
    CloseResult = 0;
    const QStringList items = ExceptionList ? *ExceptionList : QStringList();
    // An empty list still gets one row, the blank placeholder that BitBtnAddClick fills first.
    StringGrid1->setRowCount(std::max<int>(1, int(items.size())));
    StringGrid1->clearContents();
    for (int i = 0; i < items.size(); ++i) {
        const QDate day = DayDate(items.at(i).trimmed().toInt());
        StringGrid1->setItem(i, 0, new QTableWidgetItem(DateToShortText(day)));
    }
}

void TApptExceptForm::BitBtnAddClick()
{
    QDate day;
    if (!PickDay || !PickDay(day) || !day.isValid() || !ExceptionList)
        return;
    ExceptionList->append(QString::number(DateToYMD(day)));
    const QTableWidgetItem *first = StringGrid1->item(0, 0);
    // Text in row 0 means the placeholder is used up: with three dates the count becomes 4 and the
    // new date goes in row 3.
    if (first && !first->text().trimmed().isEmpty())
        StringGrid1->setRowCount(StringGrid1->rowCount() + 1);
    StringGrid1->setItem(StringGrid1->rowCount() - 1, 0,
                         new QTableWidgetItem(DateToShortText(day)));
}

void TApptExceptForm::BitBtnDeleteClick()
{
    const QTableWidgetItem *first = StringGrid1->item(0, 0);
    if (!first || first->text().trimmed().isEmpty() || !ExceptionList)
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete exception date?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // currentRow is -1 when no cell is current; that is raised to 0, the first date.
    const int row = std::max(0, StringGrid1->currentRow());
    if (row < ExceptionList->size())
        ExceptionList->removeAt(row);
    // Refilling moves later dates up, keeping row and list index equal.
    FormShow();
}

void TApptExceptForm::BitBtnOKClick()
{
    // CloseResult stays 0 on every other way out.
    CloseResult = 13;
    accept();
}
