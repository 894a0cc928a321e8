#include "framework/spellingform.h"

#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"

#include <QPlainTextEdit>
#include <QTextEdit>

TSpellingForm *SpellingForm = nullptr;

TSpellingForm::TSpellingForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SpellingForm"));
}

void TSpellingForm::CheckControl(QWidget *control)
{
    if (!qobject_cast<QPlainTextEdit *>(control) && !qobject_cast<QTextEdit *>(control))
        return;
    TranslatedMessageDlg(QStringLiteral("Spell checking is not available yet."), mtInformation,
                         mbOK);
}

void TSpellingForm::CheckControlVar(QWidget *&control)
{
    CheckControl(control);
}

void RegisterSpellingForm()
{
    RegisterFormFactory(40, [] { return CreateLocalisedForm(SpellingForm); });
}
