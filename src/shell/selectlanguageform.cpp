/*
 * Asks for the interface language and records the answer as a marker file. The list box is filled
 * from LanguageChoices in order, so its row number is also the index that ChooseInterfaceLanguage
 * looks up. OK passes that row and the program folder on; Cancel closes the window and leaves
 * LanguageName and the markers as they were.
 */
#include "shell/selectlanguageform.h"

#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/plainmessage.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

const QList<TLanguageChoice> &LanguageChoices()
{
    static const QList<TLanguageChoice> choices = {
        {QStringLiteral("English"), QStringLiteral("ENGLISH.SET"), QString()},
        {QStringLiteral("Espa\u00f1ol"), QStringLiteral("SPANISH.SET"),
         QStringLiteral("SPANISH")},
        {QStringLiteral("Portuguese"), QStringLiteral("PORTUGSE.SET"),
         QStringLiteral("PORTUGUESE")},
    };
    return choices;
}

bool ChooseInterfaceLanguage(const QString &folder, int choice, QString &path)
{
    // An index outside the list, such as the -1 a list widget gives when it has no current row,
    // falls back to the first entry, English.
    const TLanguageChoice &language = LanguageChoices().value(choice, LanguageChoices().first());
    // Set before the file is opened, so a marker that cannot be written does not undo the choice
    // for this run.
    LanguageName = language.Name;
    path = QDir(folder).filePath(language.Marker);
    QFile marker(path);
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // flush hands the buffered bytes to the system here, so a failing write is reported instead of
    // being lost when the file closes.
    return marker.write("*\n") == 2 && marker.flush();
}

TSelectLanguageForm::TSelectLanguageForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectLanguageForm"));
    setWindowTitle(QStringLiteral("Select Language"));
    ListBoxLanguage = new QListWidget(this);
    ListBoxLanguage->setObjectName(QStringLiteral("ListBoxLanguage"));
    for (const TLanguageChoice &choice : LanguageChoices())
        ListBoxLanguage->addItem(choice.Caption);
    // English starts selected, so OK pressed at once has a valid row.
    ListBoxLanguage->setCurrentRow(0);
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Language"), this));
    layout->addWidget(ListBoxLanguage);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &TSelectLanguageForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TSelectLanguageForm::ShowModal()
{
    return ExecModalDialog(*this);
}

void TSelectLanguageForm::BitBtnOKClick()
{
    QString path;
    // A failed marker is reported but does not keep the window open, as LanguageName is set by
    // then.
    if (!ChooseInterfaceLanguage(ProgramFolder, ListBoxLanguage->currentRow(), path))
        ShowPlainMessage(QStringLiteral("Could not create file: ") + path, mtError, mbOK);
    accept();
}

void SelectLanguageAtStartup()
{
    TSelectLanguageForm *form = nullptr;
    // CreateLocalisedForm fills the pointer; the unique_ptr takes it over afterwards and deletes
    // the form on return.
    CreateLocalisedForm(form);
    const std::unique_ptr<TSelectLanguageForm> owned(form);
    form->ShowModal();
}
