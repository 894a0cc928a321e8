/*
 * Turns one choice out of three into a marker file in the data root, the global practice flags
 * and, in demonstration mode, a practice prefix and an exam template. The combo box index ties
 * these together, so the item order in the constructor must match the two arrays and the tests in
 * BitBtnOKClick. Cancel changes none of them.
 */
#include "shell/practicetypeform.h"

#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "shell/practicerules.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TPracticeTypeForm::TPracticeTypeForm(QWidget *parent)
    : QDialog(parent), WorkingFolder(QDir::currentPath())
{
    setObjectName(QStringLiteral("PracticeTypeForm"));
    setWindowTitle(QStringLiteral("Select Practice Type"));
    ComboBoxType = Named<QComboBox>(this, "ComboBoxType");
    ComboBoxType->addItems(
        {QStringLiteral("Medical"), QStringLiteral("Vision"), QStringLiteral("Chiropractic")});
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Practice Type"), ComboBoxType);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(BitBtnOK, &QPushButton::clicked, this, &TPracticeTypeForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TPracticeTypeForm::ShowModal()
{
    ComboBoxType->setCurrentIndex(0);
    return ExecModalDialog(*this);
}

void TPracticeTypeForm::BitBtnOKClick()
{
    static const char *const markers[] = {"MED.SET", "OPTO.SET", "CHIRO.SET"};
    static const char *const templates[] = {"EXAM.MD", "EXAM.OD", "EXAM.DC"};
    // The index is -1 when nothing is selected; bounding turns that into 0, Medical, and keeps
    // both array reads in range.
    const int type = qBound(0, ComboBoxType->currentIndex(), 2);
    if (type == 1)
        VisionPractice = true;
    else if (type == 2)
        ChiroPractice = true;
    if (DemoMode) {
        if (type == 1)
            PracticeName = QStringLiteral("oddemo");
        else if (type == 2)
            PracticeName = QStringLiteral("dcdemo");
        // When the template for the type is not found, an EXAM.TPL already in the folder stays.
        const QString source = FindFileAnyCase(WorkingFolder, QLatin1String(templates[type]));
        if (!source.isEmpty()) {
            // QFile::copy does not overwrite an existing file, so the old template has to go
            // first.
            RemoveFileAnyCase(WorkingFolder, QStringLiteral("EXAM.TPL"));
            QFile::copy(source, QDir(WorkingFolder).filePath(QStringLiteral("EXAM.TPL")));
        }
    }
    const QString failed = WriteMarkerFile(DataRoot, QLatin1String(markers[type]));
    // A failed write is reported but does not hold the window open: the flags set above still
    // apply to this run.
    if (!failed.isEmpty())
        TranslatedMessageDlg(QStringLiteral("Could not create file: ") + failed, mtError, mbOK);
    accept();
}

void SelectPracticeTypeAtStartup()
{
    auto form = FreshLocalisedWindow<TPracticeTypeForm>();
    form->ShowModal();
}
