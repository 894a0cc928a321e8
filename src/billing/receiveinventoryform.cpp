/*
 * Takes stock into a billing code flagged as inventory: the user names the code, a quantity and a
 * cost, and Post hands them to ReceiveStock. A code can be typed with an offer from the
 * type-ahead, or picked from the code list with F5 or the small button. Each of these ways works
 * on the shared code table of PracticeData(), so its current record and index order change while
 * the window is used. A refused post keeps the entries; a successful one empties them for the next
 * receipt, and the window stays open until it is closed.
 */
#include "billing/receiveinventoryform.h"

#include "billing/inventory.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/codelist.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/textroutines.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

TReceiveInventoryForm::TReceiveInventoryForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("ReceiveInventoryForm"));
    setWindowTitle(QStringLiteral("Receive Inventory"));
    EditItem = Named<QLineEdit>(this, "EditItem");
    EditItem->setMaxLength(10);
    EditItem->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,10}")), EditItem));
    KeepUpperCase(EditItem);
    SpeedButtonItem = NamedToolButton(this, "SpeedButtonItem", QStringLiteral("..."), QStringLiteral("Billing Code List [F5]"));
    EditQuantity = Named<QLineEdit>(this, "EditQuantity");
    EditCost = Named<QLineEdit>(this, "EditCost");
    BitBtnPost = NamedButton(this, "BitBtnPost", QStringLiteral("&Post"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnClose = NamedButton(this, "BitBtnClose", QStringLiteral("C&lose"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *item = new QHBoxLayout;
    item->addWidget(EditItem);
    item->addWidget(SpeedButtonItem);
    item->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Item"), item);
    form->addRow(QStringLiteral("Quantity"), EditQuantity);
    form->addRow(QStringLiteral("Cost"), EditCost);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnPost, BitBtnCancel, BitBtnClose, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(380, 200);

    AutoFill = CreateAutoFillPanel(this);
    AutoFill.LabelAutoDesc->setText(
        TranslateText(QStringLiteral("Press: [Enter] to accept, [F5] for more.")));
    // textEdited fires for typing only, so the setText in PickItem and the clear in
    // BitBtnCancelClick start no lookup. A failed lookup is told here, so that no exception leaves
    // the slot.
    connect(EditItem, &QLineEdit::textEdited, this, [this] {
        try {
            AutoFillLookup(EditItem, PracticeData().Code, QString(), afRight, AutoFill);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    EditItem->installEventFilter(this);
    connect(SpeedButtonItem, &QToolButton::clicked, this, &TReceiveInventoryForm::PickItem);
    connect(BitBtnPost, &QPushButton::clicked, this, &TReceiveInventoryForm::BitBtnPostClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TReceiveInventoryForm::BitBtnCancelClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &TReceiveInventoryForm::BitBtnCloseClick);
    ConnectHelpButton(BitBtnHelp);
}

// Leaving the item edit takes the offered code, and the event still goes on to the edit. F5 is
// swallowed once the list has been shown.
bool TReceiveInventoryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditItem) {
        if (event->type() == QEvent::FocusOut)
            AutoFillAccept(EditItem, AutoFill.PanelAutoFill);
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            PickItem();
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Shows the code list starting from the typed text and takes the code when the list ends with 13.
// Any other result leaves the edits and the focus alone.
void TReceiveInventoryForm::PickItem()
{
    TCodeList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TCodeList> owner(list);
    const int result = list->PickCode(EditItem->text().trimmed(), 0);
    TTable &codes = *PracticeData().Code;
    // The chosen code is read while the list's record is still current, before the index is
    // changed. The order goes back to CODE after a cancelled list too.
    const QString picked = result == 13 ? codes.FieldByName(QStringLiteral("CODE")).AsString().trimmed()
                                        : QString();
    codes.SetIndexName(QStringLiteral("CODE"));
    if (result != 13)
        return;
    EditItem->setText(picked);
    EditQuantity->setFocus();
}

void TReceiveInventoryForm::Refuse(const QString &message, QLineEdit *focus)
{
    TranslatedMessageDlg(message, mtError, mbOK);
    focus->setFocus();
}

// Finds the code, checks that it is an inventory code and books the receipt on the record found.
// The checks run in this order because each needs the one before: FindKey makes the record current
// that the INVENTORY test and ReceiveStock then use.
void TReceiveInventoryForm::BitBtnPostClick()
{
    // Post can run while the item edit still has the focus, so an open offer is taken here as
    // well.
    AutoFillAccept(EditItem, AutoFill.PanelAutoFill);
    TTable &codes = *PracticeData().Code;
    try {
        if (!codes.Active())
            codes.Open();
        // FindKey searches by the current index, so the order must be CODE before a code is looked
        // up. An empty item is refused without a search.
        codes.SetIndexName(QStringLiteral("CODE"));
        const QString item = EditItem->text().trimmed();
        if (item.isEmpty() || !codes.FindKey({item})) {
            Refuse(ReceiveRefusalText(TReceiveRefusal::UnknownCode), EditItem);
            return;
        }
        if (!codes.FieldByName(QStringLiteral("INVENTORY")).AsBoolean()) {
            Refuse(ReceiveRefusalText(TReceiveRefusal::NotInventory), EditItem);
            return;
        }
        const double quantity = TextToFloat(EditQuantity->text());
        const TReceiveRefusal refusal = ReceiveStock(codes, quantity, TextToFloat(EditCost->text()));
        if (refusal != TReceiveRefusal::None) {
            // The focus goes to the entry to be corrected: the quantity for BadQuantity, the item
            // for any other refusal.
            Refuse(ReceiveRefusalText(refusal),
                   refusal == TReceiveRefusal::BadQuantity ? EditQuantity : EditItem);
            return;
        }
    } catch (const EAbort &) {
        // An abort ends the post without a message from here, and the entries stay.
        return;
    } catch (const EDatabaseError &error) {
        Refuse(error.Message(), EditItem);
        return;
    }
    BitBtnCancelClick();
}

void TReceiveInventoryForm::BitBtnCancelClick()
{
    for (QLineEdit *edit : {EditItem, EditQuantity, EditCost})
        edit->clear();
    EditItem->setFocus();
}

void TReceiveInventoryForm::BitBtnCloseClick()
{
    close();
}

// The m_closing flag lets the release be scheduled once, however many close events come.
// deleteLater waits for the event loop, so handlers still running on this window can finish.
// Inside an MDI frame the frame is deleted, and the form goes with it as its child.
void TReceiveInventoryForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    HideMDIChild(this);
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}

// Nobody keeps the pointer: the window lives until closeEvent releases it.
void OpenReceiveInventory()
{
    TReceiveInventoryForm *window = nullptr;
    CreateLocalisedForm(window);
    ShowMDIChild(window);
    window->EditItem->setFocus();
}
