/*
 * Asks for the name of a file to write and returns it as text, without creating or checking
 * anything on disk. AskFileName runs the whole exchange: it fills the edit, shows the dialog
 * modally and reads the edit back after OK, while BrowseClick can change the folder part in
 * between.
 */
#include "reports/insurancefileform.h"

#include "framework/dialogseam.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInsuranceFileForm::TInsuranceFileForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InsuranceFileForm"));
    setWindowTitle(QStringLiteral("Electronic File Creation"));
    auto *label = new QLabel(QStringLiteral("Select File Name"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("EditFileName"));
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("BitBtnBrowse"));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtnOK"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtnCancel"));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_fileName);
    nameRow->addWidget(m_browse);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);
    connect(m_browse, &QPushButton::clicked, this, &TInsuranceFileForm::BrowseClick);
    // The result is OkResult and not QDialog::Accepted, so callers must compare with that
    // constant. Escape and the close button give 0, the same as Cancel.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(OkResult); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(0); });
}

void TInsuranceFileForm::BrowseClick()
{
    // A bare file name has the path ".", so browsing then starts from the current directory.
    const QFileInfo previous(m_fileName->text().trimmed());
    const QString folder =
        BrowseForFolder(QStringLiteral("Select Backup Directory"), previous.path());
    // An empty answer means no folder was chosen, and the edit stays as it was.
    if (folder.isEmpty())
        return;
    // With "old/claims.dat" in the edit and "/new" chosen, the result is "/new/claims.dat",
    // written with the platform's separators.
    m_fileName->setText(QDir::toNativeSeparators(QDir(folder).filePath(previous.fileName())));
}

QString TInsuranceFileForm::AskFileName(const QString &fileName)
{
    TInsuranceFileForm form;
    form.m_fileName->setText(fileName);
    form.setResult(0);
    if (ExecModalDialog(form) != OkResult)
        return {};
    // A blank name confirmed with OK also comes back empty, so the caller cannot tell it from a
    // cancel.
    return form.m_fileName->text().trimmed();
}
