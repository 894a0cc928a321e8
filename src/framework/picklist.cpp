/*
 * Turns a form number into a pick from the window registered under it.
 */
#include "framework/picklist.h"

#include "framework/callback.h"
#include "framework/formregistry.h"
#include "framework/standinform.h"

#include <QLineEdit>

int PickFromRegisteredList(int number, QLineEdit *edit)
{
    if (edit)
        edit->setFocus();
    EnsureRegisteredForm(number);
    QWidget *window = RegisteredForm(number);
    // TPickList is not a QObject, so this needs dynamic_cast; a null window fails both casts.
    if (auto *list = dynamic_cast<TPickList *>(window))
        return list->Pick(edit ? edit->text() : QString());
    if (auto *standIn = qobject_cast<TStandInForm *>(window))
        standIn->FormSetup();
    return PickCancelled;
}
