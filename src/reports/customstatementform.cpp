#include "reports/customstatementform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"
#include "reports/formdesigner.h"
#include "reports/searchlineform.h"
#include "reports/searchtextform.h"
#include "reports/templateeditor.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TCustomStatementForm *CustomStatementForm = nullptr;

TCustomStatementForm::TCustomStatementForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("CustomStatementForm"));
    setWindowTitle(QStringLiteral("Custom Form Definitions"));
    LabelCode = Named<QLabel>(this, "LabelCode");
    EditName = Named<QLineEdit>(this, "EditName");
    JvEditor1 = Named<TTemplateEditor>(this, "JvEditor1");
    JvEditor1->installEventFilter(this);
    JvEditor1->viewport()->installEventFilter(this);
    StatusBar1 = Named<QStatusBar>(this, "StatusBar1");
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ButtonForm = NamedButton(this, "ButtonForm", QStringLiteral("Form &View"));
    ButtonSearch = NamedButton(this, "ButtonSearch", QStringLiteral("&Search..."));
    ButtonLine = NamedButton(this, "ButtonLine", QStringLiteral("&Go to Line..."));

    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("&File"));
    const auto add = [this](QMenu *menu, const QString &text, const QKeySequence &key, auto slot) {
        QAction *action = menu->addAction(text);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(file, QStringLiteral("&Save"), {}, [this] { BitBtnOKClick(); });
    add(file, QStringLiteral("&Form View"), Qt::Key_F9, [this] { ButtonFormClick(); });
    add(file, QStringLiteral("E&xit"), Qt::Key_Escape, [this] { BitBtnCancelClick(); });
    QMenu *edit = menuBar->addMenu(QStringLiteral("&Edit"));
    QList<QAction *> popup;
    popup << add(edit, QStringLiteral("&Copy"), {}, [this] { JvEditor1->copy(); });
    popup << add(edit, QStringLiteral("Cu&t"), {}, [this] { JvEditor1->cut(); });
    popup << add(edit, QStringLiteral("&Paste"), {}, [this] { JvEditor1->paste(); });
    popup << add(edit, QStringLiteral("&Delete"), {}, [this] { JvEditor1->textCursor().removeSelectedText(); });
    popup << add(edit, QStringLiteral("Select &All"), {}, [this] { JvEditor1->selectAll(); });
    add(edit, QStringLiteral("&Search Text..."), {}, [this] { ButtonSearchClick(); });
    add(edit, QStringLiteral("&Go to Line..."), {}, [this] { ButtonLineClick(); });
    JvEditor1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(JvEditor1, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint &at) {
        QMenu menu;
        menu.addActions(popup);
        menu.exec(JvEditor1->mapToGlobal(at));
    });

    auto *head = new QFormLayout;
    head->addRow(QStringLiteral("Statement Code"), LabelCode);
    head->addRow(QStringLiteral("Description"), EditName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {ButtonLine, ButtonSearch, ButtonForm, BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(head);
    layout->addWidget(JvEditor1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(BitBtnOK, &QPushButton::clicked, this, &TCustomStatementForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TCustomStatementForm::BitBtnCancelClick);
    connect(ButtonForm, &QPushButton::clicked, this, &TCustomStatementForm::ButtonFormClick);
    connect(ButtonSearch, &QPushButton::clicked, this, &TCustomStatementForm::ButtonSearchClick);
    connect(ButtonLine, &QPushButton::clicked, this, &TCustomStatementForm::ButtonLineClick);
    ConnectHelpButton(BitBtnHelp);
}

void TCustomStatementForm::FormSetup()
{
    TTable &header = *FileForm->ReportHeader;
    if (header.HasRecord())
        header.Refresh();
    LabelCode->setText(header.HasRecord() ? header.FieldByName(QStringLiteral("CODE")).AsString() : QString());
    EditName->setText(header.HasRecord() ? header.FieldByName(QStringLiteral("DESC")).AsString() : QString());
    QString text = header.HasRecord() ? header.FieldByName(QStringLiteral("FORMDATA")).AsString() : QString();
    m_lineBreak = text.contains(QLatin1String("\r\n")) || !text.contains(u'\n') ? QStringLiteral("\r\n")
                                                                               : QStringLiteral("\n");
    JvEditor1->setPlainText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    JvEditor1->GotoLineNumber(1);
    FitFormToScreen(this);
    ShowMDIChild(this);
    JvEditor1->setFocus();
    if (GotoLine > 0) {
        JvEditor1->SelectLineFromText(GotoLine);
        GotoLine = 0;
    }
    UpdateStatus();
}

void TCustomStatementForm::UpdateStatus()
{
    StatusBar1->showMessage(QStringLiteral("  Line: %1 Column: %2")
                                .arg(JvEditor1->CaretLine())
                                .arg(JvEditor1->CaretColumn()));
}

bool TCustomStatementForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)
        UpdateStatus();
    return TMdiChildForm::eventFilter(watched, event);
}

bool TCustomStatementForm::SaveDefinition()
{
    TTable &header = *FileForm->ReportHeader;
    const QString code = LabelCode->text();
    header.Refresh();
    if (!header.Locate(QStringLiteral("CODE"), {code})) {
        // Another workstation deleted it while it was open here.
        if (TranslatedMessageDlg(
                QStringLiteral("This report definition no longer exists. Save it as a new definition?"),
                mtConfirmation, mbYes | mbNo)
            != mrYes)
            return false;
        header.Insert();
        header.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        header.FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("S"));
        header.FieldByName(QStringLiteral("LABEL")).SetAsBoolean(false);
    } else {
        header.Edit();
    }
    header.FieldByName(QStringLiteral("DESC")).SetAsString(EditName->text());
    header.FieldByName(QStringLiteral("FORMDATA")).SetAsString(JvEditor1->toPlainText().replace(
        u'\n', m_lineBreak));
    header.Post();
    return true;
}

void TCustomStatementForm::BitBtnOKClick()
{
    if (SaveDefinition())
        close();
}

void TCustomStatementForm::BitBtnCancelClick()
{
    close();
}

void TCustomStatementForm::ButtonFormClick()
{
    const QString code = LabelCode->text();
    if (!SaveDefinition())
        return;
    close();
    OpenTemplateDesigner(code);
}

void TCustomStatementForm::ButtonSearchClick()
{
    TSearchTextForm dialog(JvEditor1, this);
    dialog.OnStatus = [this] { UpdateStatus(); };
    dialog.FormShow();
    ExecModalDialog(dialog);
}

void TCustomStatementForm::ButtonLineClick()
{
    TSearchLineForm dialog(JvEditor1, this);
    ExecModalDialog(dialog);
    UpdateStatus();
}
