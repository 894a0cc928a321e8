/*
 * Builds the shared part of a billing run window and handles its code lists, defaults, input
 * reading and closing. The constructor lays out the edits; AttachCommonLists then gives the code
 * edits their list button, F5 and type-ahead, all recorded in m_lists, which PickFor consults. A
 * window calls SetupCommon for the defaults, reads the input through Selection and ReadDate, and
 * does its work inside RunGuarded. One autofill panel serves all the edits.
 */
#include "billing/ledgerrunform.h"

#include "billing/paymentpickers.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TLedgerRunForm::TLedgerRunForm(QWidget *parent) : TMdiChildForm(parent)
{
    // This has to exist before the first AddEdit or AddDateEdit, as both add their row to it. It
    // gets its owner when it is added to the window's layout below.
    Fields = new QFormLayout;
    MaskEditCode = AddEdit("MaskEditCode", QStringLiteral("Billing Code"),
                           QStringLiteral(">aaaaaaaaaa;0; "));
    MaskEditEffectiveDate = AddDateEdit("MaskEditEffectiveDate", QStringLiteral("Effective Date"));
    MaskEditType1 = AddEdit("MaskEditType1", QStringLiteral("Patient Type 1"));
    MaskEditType2 = AddEdit("MaskEditType2", QStringLiteral("Patient Type 2"));
    MaskEditPatient1 = AddEdit("MaskEditPatient1", QStringLiteral("Range of Patients From"));
    MaskEditPatient2 = AddEdit("MaskEditPatient2", QStringLiteral("To"));
    MaskEditEmployee1 = AddEdit("MaskEditEmployee1", QStringLiteral("Range of Providers From"));
    MaskEditEmployee2 = AddEdit("MaskEditEmployee2", QStringLiteral("To"));
    for (TMaskEdit *edit : {MaskEditType1, MaskEditType2, MaskEditPatient1, MaskEditPatient2,
                            MaskEditEmployee1, MaskEditEmployee2})
        KeepUpperCase(edit);
    AutoFill = CreateAutoFillPanel(this);
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelProgress);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(Fields);
    layout->addLayout(buttons);
    // Only Cancel is connected here, since the work that OK starts belongs to the particular
    // window.
    connect(BitBtnCancel, &QPushButton::clicked, this, &TLedgerRunForm::Release);
}

TMaskEdit *TLedgerRunForm::AddEdit(const char *name, const QString &caption, const QString &mask)
{
    // Each edit sits in a row of its own, where its list button goes.
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *edit = new TMaskEdit(row);
    edit->setObjectName(QLatin1String(name));
    if (!mask.isEmpty())
        edit->SetEditMask(mask);
    layout->addWidget(edit);
    Fields->addRow(TranslateText(caption), row);
    return edit;
}

TMaskEdit *TLedgerRunForm::AddDateEdit(const char *name, const QString &caption)
{
    // The edit is not entered in m_lists, so PickFor ignores it and the event filter does not
    // claim F5 for it.
    auto *edit = new TMaskEdit(this);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(DateEditMask);
    AttachDateEditKeys(edit);
    Fields->addRow(TranslateText(caption), DateEditWithButtons(edit));
    return edit;
}

// The constructor does not call this; until a window does, the edits have no lists. Call it once,
// as a second call would add another button to each edit and connect its signals again.
void TLedgerRunForm::AttachCommonLists(int codePosition)
{
    AttachList(MaskEditCode, TListKind::Code, codePosition);
    AttachList(MaskEditType1, TListKind::Lookup, codePosition, QStringLiteral("1"));
    AttachList(MaskEditType2, TListKind::Lookup, codePosition, QStringLiteral("2"));
    for (TMaskEdit *edit : {MaskEditPatient1, MaskEditPatient2})
        AttachList(edit, TListKind::Patient, afBelowRightAligned);
    for (TMaskEdit *edit : {MaskEditEmployee1, MaskEditEmployee2})
        AttachList(edit, TListKind::Provider, afBelowRightAligned);
}

void TLedgerRunForm::AttachList(TMaskEdit *edit, TListKind kind, int position,
                                const QString &lookupType)
{
    m_lists.insert(edit, {kind, lookupType});
    edit->installEventFilter(this);
    // The button goes into the layout of the edit's parent, so the edit must come from AddEdit or
    // sit in a similar row with a layout of its own.
    auto *button = new QToolButton(edit->parentWidget());
    // Drops the eight letters of "MaskEdit", so MaskEditPatient1 gets SpeedButtonPatient1. An edit
    // given a list needs a name with that prefix.
    button->setObjectName(QStringLiteral("SpeedButton") + edit->objectName().mid(8));
    button->setText(QStringLiteral("..."));
    // A click leaves the focus in the edit, so opening the list does not set off editingFinished
    // there.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(TranslateText(QStringLiteral("List [F5]")));
    edit->parentWidget()->layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, edit] { PickFor(edit); });
    // The tables are the practice's, open only once a practice is: looked up when typed.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, kind, position, lookupType] {
        // textEdited comes from typing only, not from setText, so defaults filled in by code don't
        // open the panel.
        if (!FileForm || QApplication::focusWidget() != edit)
            return;
        TTable *table = kind == TListKind::Code      ? PracticeData().Code
                        : kind == TListKind::Lookup  ? PracticeData().Lookup
                        : kind == TListKind::Patient ? PracticeData().Patient
                                                     : PracticeData().Employee;
        try {
            AutoFillLookup(edit, table, lookupType, position, AutoFill);
        } catch (const EDatabaseError &) {
            // A failed lookup only hides the panel. The typed text stays, and no message
            // interrupts the typing.
            AutoFill.PanelAutoFill->hide();
        }
    });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit] { AutoFillAccept(edit, AutoFill.PanelAutoFill); });
}

void TLedgerRunForm::PickFor(TMaskEdit *edit)
{
    const auto list = m_lists.constFind(edit);
    if (list == m_lists.constEnd())
        return;
    // Stays false when a picker throws, so after the message the focus is not moved on as if a
    // code had been chosen.
    bool picked = false;
    try {
        switch (list->Kind) {
        case TListKind::Code:
            picked = paymentpickers::PickPaymentCode(edit);
            break;
        case TListKind::Lookup:
            picked = paymentpickers::PickLookupCode(edit, list->LookupType);
            break;
        case TListKind::Patient:
            picked = paymentpickers::PickPatient(edit);
            break;
        case TListKind::Provider:
            picked = paymentpickers::PickProvider(edit);
            break;
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    if (!picked)
        return;
    // Edits with no successor, such as the patient types and the second provider, take the focus
    // back themselves.
    if (edit == MaskEditCode)
        MaskEditEffectiveDate->setFocus();
    else if (edit == MaskEditPatient1)
        MaskEditPatient2->setFocus();
    else if (edit == MaskEditPatient2)
        MaskEditEmployee1->setFocus();
    else if (edit == MaskEditEmployee1)
        MaskEditEmployee2->setFocus();
    else
        edit->setFocus();
}

bool TLedgerRunForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        auto *edit = static_cast<TMaskEdit *>(watched);
        // The cast pointer serves only as a key until it is found in m_lists, so an object that is
        // not a list edit is never used as one. Returning true keeps F5 from reaching the edit
        // itself.
        if (m_lists.contains(edit)) {
            PickFor(edit);
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TLedgerRunForm::SetupCommon()
{
    // The search covers nested children, so edits a window added itself are emptied too. Its own
    // defaults must therefore be set after this call.
    for (TMaskEdit *edit : findChildren<TMaskEdit *>())
        edit->clear();
    MaskEditEffectiveDate->setText(DateToShortText(SystemDate.date()));
    LabelProgress->clear();
}

TPatientSelection TLedgerRunForm::Selection() const
{
    // Blank edits give empty strings, and the ranges are passed on as typed, without their
    // surrounding blanks.
    TPatientSelection selection;
    selection.PatientFrom = MaskEditPatient1->text().trimmed();
    selection.PatientTo = MaskEditPatient2->text().trimmed();
    selection.Type1 = MaskEditType1->text().trimmed();
    selection.Type2 = MaskEditType2->text().trimmed();
    selection.ProviderFrom = MaskEditEmployee1->text().trimmed();
    selection.ProviderTo = MaskEditEmployee2->text().trimmed();
    return selection;
}

bool TLedgerRunForm::ReadDate(TMaskEdit *edit, QDate &date)
{
    try {
        // The date is assigned only when the conversion succeeds; after an error the caller's
        // variable still holds its earlier value.
        date = EditTextToDate(DateEditText(edit));
        return true;
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(QString::fromUtf8(error.what()), mtError, mbOK);
        // Set after the message has closed, so the focus ends up in the edit to be corrected.
        edit->setFocus();
        return false;
    }
}

void TLedgerRunForm::RunGuarded(const std::function<void()> &work)
{
    // With both buttons off, a run that lets events through can't be started a second time or have
    // its window released by Cancel. The work must not delete the window either, because the
    // buttons are used again afterwards.
    BitBtnOK->setEnabled(false);
    BitBtnCancel->setEnabled(false);
    try {
        work();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    BitBtnOK->setEnabled(true);
    BitBtnCancel->setEnabled(true);
}

void TLedgerRunForm::Release()
{
    HideMDIChild(this);
    hide();
    // A window kept between uses stops here, hidden but alive with its edits as they were, which
    // is why SetupCommon empties them.
    if (!ReleaseOnClose)
        return;
    // Release can be running inside the Cancel button's own clicked signal, so deleting the window
    // at once would destroy the button while it is still in use. The zero timer waits for the
    // event loop, and the QPointer turns null if something else deletes the window first.
    QPointer<QWidget> window(this);
    QTimer::singleShot(0, [window] {
        if (window)
            DiscardWindow(window);
    });
}
