/*
 * Edits ten program names and targets, kept as numbered fields of the first Firm record, through a
 * table of its own. FormShow opens the table, binds the edit fields and puts the record into edit
 * state; OpenProgramForm runs the dialog only when that succeeds. Both buttons end in done, where
 * FormClose posts or cancels the record before the dialog closes. The shared Firm table is
 * refreshed last.
 */
#include "shell/programform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/recordedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TProgramForm::TProgramForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgramForm"));
    setWindowTitle(QStringLiteral("Select Custom Programs"));
    TableFirm = new TTable(nullptr, this);
    TableFirm->setObjectName(QStringLiteral("TableFirm"));
    Binder = new TFieldBinder(TableFirm, this);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Program Name"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Program Target"), this), 0, 2);
    for (int n = 1; n <= 10; ++n) {
        auto *name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("EditName%1").arg(n));
        auto *file = new QLineEdit(this);
        file->setObjectName(QStringLiteral("EditFile%1").arg(n));
        file->setMinimumWidth(260);
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(n), this), n, 0);
        grid->addWidget(name, n, 1);
        grid->addWidget(file, n, 2);
        EditNames << name;
        EditFiles << file;
    }
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

TProgramForm::~TProgramForm()
{
    // The table and the edit fields are children, which Qt deletes only after this body, so the
    // bindings are cleared while both still exist.
    Binder->Clear();
}

bool TProgramForm::FormShow()
{
    if (!FileForm)
        return false;
    try {
        // With a separate table, the edit does not touch the position or state of the shared one.
        CloneTableSettings(*TableFirm, *FileForm->Firm);
        TableFirm->Open();
        TableFirm->First();
        for (int n = 1; n <= 10; ++n) {
            // The lists count from 0 and the fields from 1: n = 10 binds EditNames.at(9) to
            // PRG_NAME10.
            Binder->Bind(EditNames.at(n - 1), QStringLiteral("PRG_NAME%1").arg(n));
            Binder->Bind(EditFiles.at(n - 1), QStringLiteral("PRG_FILE%1").arg(n));
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return EditRecord(*TableFirm);
}

void TProgramForm::FormClose()
{
    if (!TableFirm->Active())
        return;
    if (result() != QDialog::Accepted) {
        // In browse state there is no pending edit to cancel.
        if (TableFirm->State() != TDataSetState::Browse)
            TableFirm->Cancel();
        return;
    }
    PostBoundRecord(*TableFirm, *Binder);
}

void TProgramForm::done(int result)
{
    // FormClose decides by result(), which QDialog::done would set only afterwards; without this
    // line an accepted dialog would be judged by the earlier result and its changes cancelled.
    setResult(result);
    FormClose();
    QDialog::done(result);
}

void OpenProgramForm()
{
    TProgramForm *form = nullptr;
    CreateLocalisedForm(form);
    std::unique_ptr<TProgramForm> owner(form);
    if (!form->FormShow())
        return;
    ExecModalDialog(*form);
    if (FileForm && FileForm->Firm->Active())
        FileForm->Firm->Refresh();
}
