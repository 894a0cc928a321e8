/*
 * Shows a fixed waiting line and, below it, the name last passed to ShowTable.
 */
#include "shell/convertform.h"

#include "framework/namedwidgets.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

TConvertForm *ConvertForm = nullptr;

TConvertForm::TConvertForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConvertForm"));
    setWindowTitle(QStringLiteral("FoxPro to Advantage Data Conversion"));
    Label1 = Named<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("Converting data files, please wait."));
    LabelTable = Named<QLabel>(this, "LabelTable");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignCenter);
    layout->addWidget(LabelTable, 0, Qt::AlignCenter);
}

void TConvertForm::ShowTable(const QString &name, const QString &)
{
    LabelTable->setText(name);
    // repaint() draws at once instead of queuing a paint event, so the name appears even when the
    // caller does not return to the event loop between tables.
    if (isVisible())
        repaint();
}
