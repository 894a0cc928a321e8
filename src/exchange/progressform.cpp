/*
 * Builds a small window from a label and a bar that Step moves on by one; the label's text and the
 * bar's range are left to the caller through the public members.
 */
#include "exchange/progressform.h"

#include "framework/messagedlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(TranslateText(QStringLiteral("Backup Progress")));
    FileLabel = new QLabel(this);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    BackupProg = new QProgressBar(this);
    BackupProg->setObjectName(QStringLiteral("BackupProg"));
    BackupProg->setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FileLabel);
    layout->addWidget(BackupProg);
}

void TProgressForm::Step()
{
    BackupProg->setValue(BackupProg->value() + 1);
    BackupProg->repaint();
}
