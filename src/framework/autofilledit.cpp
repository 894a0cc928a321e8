/*
 * Ties a line edit to the type-ahead panel: each typed change looks the text up in the table
 * handed out at that moment, and finishing the edit accepts what the panel offers.
 */
#include "framework/autofilledit.h"

#include "data/engine/errors.h"
#include "framework/autofill.h"
#include "framework/messagedlg.h"

#include <QApplication>
#include <QLineEdit>

void AttachAutoFillEdit(QLineEdit *edit, std::function<TTable *()> table, const QString &typeText,
                        int position, const TAutoFillPanel &panel)
{
    // Text set through setText does not emit textEdited, so accepting a code starts no new lookup.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [=] {
        if (QApplication::focusWidget() != edit)
            return;
        try {
            if (TTable *lookup = table())
                AutoFillLookup(edit, lookup, typeText, position, panel);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit,
                     [edit, panel] { AutoFillAccept(edit, panel.PanelAutoFill); });
}
