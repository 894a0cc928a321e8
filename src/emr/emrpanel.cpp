#include "emr/emrpanel.h"

#include "emr/emrform.h"

#include <QFrame>

TEMRPanel::TEMRPanel(TEMRForm &form, const char *name)
    : QWidget(form.Panel1)
    , Form(form)
{
    setObjectName(QString::fromLatin1(name));
    setGeometry(6, 6, Width, Height);
    hide();
}
