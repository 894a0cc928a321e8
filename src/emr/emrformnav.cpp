/*
 * Turns right clicks on the navigation bar into menu commands that change an employee's stored
 * buttons, and opens the history panel that suits the patient's age. A press records its target in
 * NavPopupIndex, a slot number or -2 for the panel itself. The release opens a menu only when it
 * meets the same target, and the edit and delete handlers then read the index. The menu handlers
 * change the stored buttons first, then rebuild and highlight the bar.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "emr/emrbuttonform.h"
#include "emr/emrbuttons.h"
#include "emr/historypanel.h"
#include "data/engine/errors.h"
#include "data/globals.h"
#include "emr/medicalhistory.h"
#include "framework/clearance.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/windowplacement.h"

#include <QAbstractButton>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

// The configuration of the navigation bar: right-clicking a bar button or the bar's empty
// column offers to add, edit, delete or reset buttons, each change stored per employee.

void TEMRForm::BuildNavMenus()
{
    PopupMenuButtons = new QMenu(this);
    PopupMenuButtons->setObjectName(QStringLiteral("PopupMenuButtons"));
    EditButton1 = PopupMenuButtons->addAction(QStringLiteral("Edit Button"));
    EditButton1->setObjectName(QStringLiteral("EditButton1"));
    DeleteButton1 = PopupMenuButtons->addAction(QStringLiteral("Delete Button"));
    DeleteButton1->setObjectName(QStringLiteral("DeleteButton1"));
    ResetToDefault1 = PopupMenuButtons->addAction(QStringLiteral("Reset To Default"));
    ResetToDefault1->setObjectName(QStringLiteral("ResetToDefault1"));

    PopupMenuButtons2 = new QMenu(this);
    PopupMenuButtons2->setObjectName(QStringLiteral("PopupMenuButtons2"));
    A1 = PopupMenuButtons2->addAction(QStringLiteral("Add Button"));
    A1->setObjectName(QStringLiteral("A1"));
    ResetToDefault2 = PopupMenuButtons2->addAction(QStringLiteral("Reset To Default"));
    ResetToDefault2->setObjectName(QStringLiteral("ResetToDefault2"));

    connect(EditButton1, &QAction::triggered, this, [this] { EditButton1Click(); });
    connect(DeleteButton1, &QAction::triggered, this, [this] { DeleteButton1Click(); });
    connect(ResetToDefault1, &QAction::triggered, this, [this] { ResetToDefault1Click(); });
    connect(A1, &QAction::triggered, this, [this] { A1Click(); });
    // Both menus' reset entries share one handler, since a reset concerns the whole bar and needs
    // no slot.
    connect(ResetToDefault2, &QAction::triggered, this, [this] { ResetToDefault1Click(); });
    Panel1->installEventFilter(this);
}

// Returns true only for a right click on a button of the bar, which ends the event there. Left
// clicks return false and go on to the button, and events of Panel1 are handled but also passed
// on.
bool TEMRForm::NavMouseEvent(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == Panel1) {
        if (press)
            Panel1MouseDown(mouse->button(), mouse->position().toPoint());
        else
            Panel1MouseUp(mouse->button(), mouse->position().toPoint());
        return false;
    }
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || NavButtonIndex(button) < 0 || mouse->button() != Qt::RightButton)
        return false;
    if (press)
        NavButtonMouseDown(button, mouse->button());
    else
        NavButtonMouseUp(button, mouse->button());
    return true;
}

void TEMRForm::NavButtonMouseDown(QAbstractButton *button, Qt::MouseButton mouseButton)
{
    if (mouseButton == Qt::RightButton)
        NavPopupIndex = NavButtonIndex(button);
}

void TEMRForm::NavButtonMouseUp(QAbstractButton *button, Qt::MouseButton mouseButton)
{
    // The index is still negative when the press was on the empty column, and it differs when
    // another button was pressed; neither opens the menu.
    if (mouseButton != Qt::RightButton || NavPopupIndex < 0
        || NavButtonIndex(button) != NavPopupIndex)
        return;
    SetComponentTag(PopupMenuButtons, ComponentTag(button));
    PopupMenuButtons->popup(PointAboveButton(*PopupMenuButtons, *button));
}

void TEMRForm::Panel1MouseDown(Qt::MouseButton mouseButton, const QPoint &position)
{
    Q_UNUSED(position);
    // -2 lies outside the slot numbers, so NavButtonMouseUp rejects it and Panel1MouseUp can tell
    // a press on the panel from one on a button.
    if (mouseButton == Qt::RightButton)
        NavPopupIndex = -2;
}

void TEMRForm::Panel1MouseUp(Qt::MouseButton mouseButton, const QPoint &position)
{
    // The empty column starts right of x = 688: a release at 688 opens nothing, one at 689 does.
    if (mouseButton != Qt::RightButton || position.x() <= 688 || NavPopupIndex != -2)
        return;
    PopupMenuButtons2->popup(Panel1->mapToGlobal(position));
}

void TEMRForm::EditButton1Click()
{
    // The slot is copied before the dialog runs, so the click at the end goes to the edited slot
    // even if NavPopupIndex has changed by then.
    const int position = NavPopupIndex;
    TEMRButtonForm *dialog = nullptr;
    CreateLocalisedForm(dialog);
    dialog->EditButton(CurrentEmployee, position);
    DiscardWindow(dialog);
    BuildNavButtons();
    HighlightButtons();
    // The buttons were rebuilt above, so the slot is looked up again and may be empty.
    if (position >= 0 && position < NavButtonSlots && NavButtons[size_t(position)])
        NavButtons[size_t(position)]->click();
}

void TEMRForm::DeleteButton1Click()
{
    try {
        DeleteEMRButton(CurrentEmployee, NavPopupIndex);
    } catch (const EDatabaseError &error) {
        // Nothing was changed; the bar shows what is stored.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Runs after success and failure alike, because the exception has been handled above.
    BuildNavButtons();
    HighlightButtons();
}

void TEMRForm::ResetToDefault1Click()
{
    DeleteEMRButtons(CurrentEmployee);
    BuildNavButtons();
    HighlightButtons();
}

void TEMRForm::A1Click()
{
    // A taken last slot counts as a full bar, and the dialog is then not even created.
    if (NavButtons[NavButtonSlots - 1]) {
        TranslatedMessageDlg(QStringLiteral("There is not room to add a button"), mtWarning,
                             mbOK);
        return;
    }
    TEMRButtonForm *dialog = nullptr;
    CreateLocalisedForm(dialog);
    dialog->AddButton(CurrentEmployee);
    DiscardWindow(dialog);
    BuildNavButtons();
    HighlightButtons();
}

// The history panel of the patient's age group.
void TEMRForm::SpeedButtonHistoryClick()
{
    if (InPanelSetup || !IsPatientSelected())
        return;
    if (!CheckClearance(NavScreenRight(4)))
        return;
    SetNavButtonDown(4, true);
    // A pending change to the visit is stored before the panel changes.
    if (TableEMR->Active() && EMRFormDetail::Editing(*TableEMR))
        TableEMR->Post();
    switch (HistoryAgeGroup(AgeYears)) {
    case THistoryAgeGroup::UpTo5:
        SetPanel(PanelMH5);
        break;
    case THistoryAgeGroup::Youth:
        SetPanel(PanelMHY);
        break;
    case THistoryAgeGroup::Adult:
        SetPanel(PanelMHA);
        break;
    }
}
