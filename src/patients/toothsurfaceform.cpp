/*
 * Builds a modal dialog with five check boxes, a material list and two buttons. ShowModal sets the
 * starting state and runs it; the outcome is left in ResultCode, and the caller then reads the
 * public widgets.
 */
#include "patients/toothsurfaceform.h"

#include "framework/dialogseam.h"
#include "framework/messagedlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>


TToothSurfaceForm::TToothSurfaceForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ToothSurfaceForm"));
    setWindowTitle(TranslateText(QStringLiteral("Select Tooth Surfaces")));
    auto *layout = new QVBoxLayout(this);
    // The order of the calls below is the order on screen, since the helper also adds the box to
    // the layout.
    const auto box = [this, layout](const char *name, const char *caption) {
        auto *check = new QCheckBox(TranslateText(QLatin1String(caption)), this);
        check->setObjectName(QLatin1String(name));
        layout->addWidget(check);
        return check;
    };
    CheckBoxM = box("CheckBoxM", "Mesial");
    CheckBoxO = box("CheckBoxO", "Occlusal");
    CheckBoxD = box("CheckBoxD", "Distal");
    CheckBoxF = box("CheckBoxF", "Facial");
    CheckBoxL = box("CheckBoxL", "Lingual");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const char *material : {"Amalgam", "Composite", "Sealant"})
        ComboBox1->addItem(TranslateText(QLatin1String(material)));
    layout->addWidget(ComboBox1);
    auto *buttons = new QHBoxLayout;
    ButtonOK = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(TranslateText(QStringLiteral("&Cancel")), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    // close() ends a QDialog as rejected, so its own result cannot tell OK from Cancel; ResultCode
    // must be set here.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ResultCode = 13;
        close();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::close);
}

void TToothSurfaceForm::ShowModal()
{
    // The check boxes are not reset, so ticks set before the call are shown.
    ComboBox1->setCurrentIndex(0);
    ResultCode = 0;
    ExecModalDialog(*this);
}
