/*
 * Builds a window whose controls exist to be measured, then takes shared sizes from them. The
 * constructor creates the controls and resizes them to their size hints, which has to happen
 * before FormShow reads the tool button's height into StdControlHeight. FormCreate just runs
 * FormShow, which also makes the main window's toolbar panel tall enough.
 */
#include "framework/defaultform.h"

#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/maskedit.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

TDefaultForm *DefaultForm = nullptr;

namespace {

template <class T>
T *Control(QWidget *parent, const char *name)
{
    auto *control = new T(parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

// Laid out as the window would show them, without showing the window.
void NaturalSize(QWidget *control)
{
    control->resize(control->sizeHint());
}

} // namespace

TDefaultForm::TDefaultForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("DefaultForm"));
    SetComponentTag(this, 99);
    SpeedButton1 = Control<QToolButton>(this, "SpeedButton1");
    ScrollBar1 = Control<QScrollBar>(this, "ScrollBar1");
    ScrollBar1->setOrientation(Qt::Vertical);
    Edit1 = Control<QLineEdit>(this, "Edit1");
    Memo1 = Control<QPlainTextEdit>(this, "Memo1");
    MaskEdit1 = Control<TMaskEdit>(this, "MaskEdit1");
    MaskEdit1->OnMouseUp = &TDefaultForm::MaskEdit1MouseUp;
    PageControl1 = Control<QTabWidget>(this, "PageControl1");
    // Created without a parent because addTab gives the page to PageControl1, which then owns it.
    TabSheet1 = Control<QWidget>(nullptr, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("TabSheet1"));
    Panel1 = Control<QFrame>(TabSheet1, "Panel1");
    const QList<QWidget *> measured = {SpeedButton1, ScrollBar1, Edit1, Memo1, MaskEdit1,
                                       PageControl1};
    for (QWidget *control : measured)
        NaturalSize(control);
}

void TDefaultForm::FormCreate()
{
    FormShow();
}

void TDefaultForm::FormShow()
{
    setGeometry(0, 0, 0, 0);
    QWidget *panel = MainWindowServices().ToolbarPanel;
    // The panel is only ever raised, never lowered. The height is read back after setGeometry
    // because a minimum size can keep the window taller than 0.
    if (panel && panel->height() < height() + 2)
        panel->setFixedHeight(height() + 2);
    StdControlHeight = quint16(SpeedButton1->height());
}

void TDefaultForm::MaskEdit1MouseUp(TMaskEdit &edit, QMouseEvent *)
{
    // An edit with a blank mask has no unfilled positions, so its caret is left alone.
    if (!edit.EditMask().trimmed().isEmpty())
        edit.KeepCaretInTypedText();
}
