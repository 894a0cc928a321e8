#include "reports/formbox.h"

#include "framework/namedwidgets.h"
#include "reports/templatedesign.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

QStringList DesignColorNames()
{
    return {QStringLiteral("Black"),  QStringLiteral("Maroon"), QStringLiteral("Green"),
            QStringLiteral("Olive"),  QStringLiteral("Navy"),   QStringLiteral("Purple"),
            QStringLiteral("Teal"),   QStringLiteral("Gray"),   QStringLiteral("Silver"),
            QStringLiteral("Red"),    QStringLiteral("Lime"),   QStringLiteral("Yellow"),
            QStringLiteral("Blue"),   QStringLiteral("Fuchsia"), QStringLiteral("Aqua"),
            QStringLiteral("White")};
}

TFormBox::TFormBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormBox"));
    setWindowTitle(tr("Format Box or Line"));
    ComboBoxSection = Named<QComboBox>(this, "ComboBoxSection");
    EditLEft = Named<QLineEdit>(this, "EditLEft");
    EditTop = Named<QLineEdit>(this, "EditTop");
    EditWidth = Named<QLineEdit>(this, "EditWidth");
    EditHeight = Named<QLineEdit>(this, "EditHeight");
    EditLineWidth = Named<QLineEdit>(this, "EditLineWidth");
    const QString hint = tr("Select next/previous date [+/-]");
    SpinUp = NamedToolButton(this, "SpinUp", QStringLiteral("+"), hint);
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown = NamedToolButton(this, "SpinDown", QStringLiteral("-"), hint);
    SpinDown->setArrowType(Qt::DownArrow);
    ComboBoxPrintColor = Named<QComboBox>(this, "ComboBoxPrintColor");
    ComboBoxPreviewColor = Named<QComboBox>(this, "ComboBoxPreviewColor");
    for (QComboBox *combo : {ComboBoxPrintColor, ComboBoxPreviewColor})
        for (const QString &name : DesignColorNames())
            combo->addItem(name, ColorNameToValue(name));
    RadioButtonDash = Named<QRadioButton>(this, "RadioButtonDash");
    RadioButtonDash->setText(tr("Dash"));
    RadioButtonSolid = Named<QRadioButton>(this, "RadioButtonSolid");
    RadioButtonSolid->setText(tr("Solid"));
    auto *ok = NamedButton(this, "BitBtnOK", tr("&OK"));
    auto *cancel = NamedButton(this, "BitBtnCancel", tr("&Cancel"));

    auto *lineWidth = new QHBoxLayout;
    lineWidth->addWidget(EditLineWidth);
    lineWidth->addWidget(SpinUp);
    lineWidth->addWidget(SpinDown);
    auto *pen = new QHBoxLayout;
    pen->addWidget(RadioButtonDash);
    pen->addWidget(RadioButtonSolid);
    auto *fields = new QFormLayout;
    fields->addRow(tr("Section"), ComboBoxSection);
    fields->addRow(tr("Left"), EditLEft);
    fields->addRow(tr("Top"), EditTop);
    fields->addRow(tr("Width"), EditWidth);
    fields->addRow(tr("Height"), EditHeight);
    fields->addRow(tr("Line Width"), lineWidth);
    fields->addRow(tr("Print Color"), ComboBoxPrintColor);
    fields->addRow(tr("Preview Color"), ComboBoxPreviewColor);
    fields->addRow(QString(), pen);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(SpinUp, &QToolButton::clicked, this, [this] { SpinLineWidth(true); });
    connect(SpinDown, &QToolButton::clicked, this, [this] { SpinLineWidth(false); });
    connect(ok, &QPushButton::clicked, this, &TFormBox::BitBtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &TFormBox::BitBtnCancelClick);
}

void TFormBox::Fill(const TDesignItem &item, const TTemplateDesign &design)
{
    ComboBoxSection->clear();
    ComboBoxSection->addItems(design.SectionNames());
    ComboBoxSection->setCurrentText(item.Hint);
    const TDesignPlacement placement = design.PlacementOf(item);
    EditLEft->setText(placement.Left);
    EditTop->setText(placement.Top);
    EditWidth->setText(placement.Width);
    EditHeight->setText(placement.Height);
    PrintColorValue = item.PrintColor;
    PreviewColorValue = item.PenColor;
    EditLineWidth->setText(QString::number(item.PenWidth));
    Dashed = item.Dashed;
}

void TFormBox::Apply(TDesignItem &item, TTemplateDesign &design) const
{
    design.ApplyPlacement({EditLEft->text(), EditTop->text(), EditWidth->text(),
                           EditHeight->text(), ComboBoxSection->currentText()},
                          item, true);
    item.PrintColor = PrintColorValue;
    item.PenColor = PreviewColorValue;
    bool whole = false;
    const int width = EditLineWidth->text().trimmed().toInt(&whole);
    item.PenWidth = whole && width >= 1 ? width : 1;
    item.Dashed = Dashed;
}

void TFormBox::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFormBox::FormShow()
{
    ResultCode = 0;
    ComboBoxPrintColor->setCurrentText(ColorValueToName(PrintColorValue));
    ComboBoxPreviewColor->setCurrentText(ColorValueToName(PreviewColorValue));
    RadioButtonDash->setChecked(Dashed);
    RadioButtonSolid->setChecked(!Dashed);
}

void TFormBox::SpinLineWidth(bool up)
{
    const int width = EditLineWidth->text().trimmed().toInt();
    if (up)
        EditLineWidth->setText(QString::number(width + 1));
    else if (width > 1)
        EditLineWidth->setText(QString::number(width - 1));
}

void TFormBox::BitBtnOKClick()
{
    Dashed = RadioButtonDash->isChecked();
    PrintColorValue = ComboBoxPrintColor->currentData().value<TColor>();
    PreviewColorValue = ComboBoxPreviewColor->currentData().value<TColor>();
    ResultCode = OkResult;
    done(OkResult);
}

void TFormBox::BitBtnCancelClick()
{
    ResultCode = CancelResult;
    done(CancelResult);
}
