/*
 * Asks for confirmation before the data files are rebuilt, and offers a backup first. The backup
 * window is reached through a function registered with SetUpgradeBackup, so this dialog needs no
 * knowledge of it. Running the backup does not close the dialog; the user still has to choose OK
 * or Cancel.
 */
#include "shell/updateform.h"

#include "framework/dialogseam.h"
#include "framework/namedwidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A static inside the function is made at first use, so the hook can be registered even during
// static initialisation. All instances of the dialog share it.
std::function<void()> &UpgradeBackup()
{
    static std::function<void()> show;
    return show;
}

} // namespace

void SetUpgradeBackup(std::function<void()> show)
{
    UpgradeBackup() = std::move(show);
}

TUpdateForm::TUpdateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateForm"));
    setWindowTitle(QStringLiteral("Quillomar 8.00 Update"));
    Label1 = Named<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("YOU ARE ABOUT TO REBUILD YOUR DATA FILES."));
    Label2 = Named<QLabel>(this, "Label2");
    Label2->setText(QStringLiteral("** MAKE SURE YOU HAVE A BACKUP BEFORE PROCEEDING **"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnBackup = NamedButton(this, "BitBtnBackup", QStringLiteral("&Backup Data Files..."));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnBackup);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignCenter);
    layout->addWidget(Label2, 0, Qt::AlignCenter);
    layout->addLayout(buttons);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        // Set before accept ends the modal run, because ShowModal reads it straight afterwards.
        // The Cancel path leaves it at 0.
        m_result = ResultOk;
        accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtnBackup, &QPushButton::clicked, this, &TUpdateForm::BitBtnBackupClick);
}

int TUpdateForm::ShowModal()
{
    // Reset for each showing; otherwise a window once confirmed and later cancelled would still
    // return 13.
    m_result = 0;
    ExecModalDialog(*this);
    return m_result;
}

void TUpdateForm::BitBtnBackupClick()
{
    // Calling an empty std::function throws, so without a registered hook the button does nothing.
    if (UpgradeBackup())
        UpgradeBackup()();
}
