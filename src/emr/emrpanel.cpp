#include "emr/emrpanel.h"

#include "emr/emrform.h"

#include "data/fileform.h"
#include "framework/autofill.h"

#include <QFrame>
#include <QLineEdit>
#include <QShortcut>

TEMRPanel::TEMRPanel(TEMRForm &form, const char *name)
    : QWidget(form.Panel1)
    , Form(form)
{
    setObjectName(QString::fromLatin1(name));
    setGeometry(6, 6, Width, Height);
    hide();
}

void TEMRPanel::CodeTypeAhead(QLineEdit *edit, const QString &type,
                              const std::function<void()> &list)
{
    connect(edit, &QLineEdit::textEdited, this, [this, edit, type] {
        if (edit->hasFocus())
            AutoFillLookup(edit, PracticeData().Lookup, type, afRight, Form.AutoFill);
    });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit] { AutoFillAccept(edit, Form.AutoFill.PanelAutoFill); });
    auto *key = new QShortcut(QKeySequence(Qt::Key_F5), edit);
    key->setContext(Qt::WidgetShortcut);
    connect(key, &QShortcut::activated, this, list);
}
