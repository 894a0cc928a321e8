/*
 * Asks for a table and a text file and writes the table out as delimited text. OK finds the table,
 * through the caption chosen in the list or through TargetTable, and passes it with the trimmed
 * path to ExportFile, which does the writing and shows a database error itself. A caller with its
 * own table sets TargetTable and calls HideTableList before the user can press OK.
 */
#include "exchange/exportform.h"

#include "data/engine/errors.h"
#include "exchange/delimitedexport.h"
#include "exchange/importform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/reportfiles.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TExportForm::TExportForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Export Data Files"));
    Label1 = Named<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("Quillomar Data File:"));
    ComboBox1 = Named<QComboBox>(this, "ComboBox1");
    // The captions double as lookup keys: ButtonOKClick passes the chosen text to ReportFileTable
    // unchanged.
    ComboBox1->addItems(ExchangeTableNames());
    Label2 = Named<QLabel>(this, "Label2");
    Label2->setText(QStringLiteral("Export Text File:"));
    Edit1 = Named<QLineEdit>(this, "Edit1");
    ButtonOK = NamedButton(this, "ButtonOK", QStringLiteral("&OK"));
    ButtonOK->setDefault(true);
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(ButtonOK, &QPushButton::clicked, this, &TExportForm::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TExportForm::HideTableList()
{
    Label1->hide();
    ComboBox1->hide();
}

void TExportForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TExportForm::ExportFile(TTable &table, const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportDelimitedText(table, path);
        QApplication::restoreOverrideCursor();
    } catch (const EDatabaseError &error) {
        // Override cursors stack, so each way out pops the one pushed above; here it goes before
        // the message, which would otherwise appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
}

void TExportForm::ButtonOKClick()
{
    // isHidden tells of an explicit hide, not of whether the window is on screen, so it answers
    // for HideTableList alone. With no table nothing is written and the window still closes.
    TTable *table = ComboBox1->isHidden() ? TargetTable : ReportFileTable(ComboBox1->currentText());
    if (table)
        ExportFile(*table, Edit1->text().trimmed());
    accept();
}
