/*
 * Asks for a label format, for one label per company or per claim, and for the first free label of
 * a sheet. The caller runs Setup before showing the dialog, then takes PrintResult, PreviewResult
 * or 0 from it and reads the choices through the getters. The widgets hold all of the state, so
 * the getters give whatever the fields contain at that moment. The format can be typed, or picked
 * from the report list with the button or F5, both of which end in PickLabelFormat.
 */
#include "claims/insurancelabelform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/translation.h"
#include "reports/reportlistform.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns a typed 1-based number into a 0-based position: "3" gives 2. "1", "0" and an empty field
// all give 0, since toInt returns 0 for text that is no number.
int Position(const QLineEdit *edit)
{
    const int n = edit->text().trimmed().toInt();
    return n > 0 ? n - 1 : 0;
}

} // namespace

TInsuranceLabelForm::TInsuranceLabelForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InsuranceLabelForm"));
    setWindowTitle(TranslateText(QStringLiteral("Print Insurance Labels")));

    MaskEditLabel = new QLineEdit(this);
    MaskEditLabel->setObjectName(QStringLiteral("MaskEditLabel"));
    MaskEditLabel->setMaxLength(10);
    // The filter sees key presses before the line edit does, which lets F5 open the format list
    // while the cursor is in this field.
    MaskEditLabel->installEventFilter(this);
    // setText does not emit textEdited, so changing the text here does not run this handler again.
    // It does move the cursor to the end, so the position is put back; otherwise typing in the
    // middle of a code would jump.
    connect(MaskEditLabel, &QLineEdit::textEdited, MaskEditLabel, [this](const QString &text) {
        const int cursor = MaskEditLabel->cursorPosition();
        MaskEditLabel->setText(text.toUpper());
        MaskEditLabel->setCursorPosition(cursor);
    });
    SpeedButtonLabel = new QToolButton(this);
    SpeedButtonLabel->setObjectName(QStringLiteral("SpeedButtonLabel"));
    SpeedButtonLabel->setText(QStringLiteral("..."));
    SpeedButtonLabel->setToolTip(TranslateText(QStringLiteral("List all statement forms [F5]")));
    CheckBoxBatch = new QCheckBox(
        TranslateText(
            QStringLiteral("Create batch mailing labels - one for each insurance company")),
        this);
    CheckBoxBatch->setObjectName(QStringLiteral("CheckBoxBatch"));
    CheckBoxIndividual = new QCheckBox(
        TranslateText(
            QStringLiteral("Create individual mailing labels - one for each insurance claim")),
        this);
    CheckBoxIndividual->setObjectName(QStringLiteral("CheckBoxIndividual"));
    MaskEditRow = new QLineEdit(this);
    MaskEditRow->setObjectName(QStringLiteral("MaskEditRow"));
    MaskEditColumn = new QLineEdit(this);
    MaskEditColumn->setObjectName(QStringLiteral("MaskEditColumn"));
    // Only digits can be typed, so no negative number reaches Position; the largest entry, 999,
    // gives position 998.
    for (QLineEdit *edit : {MaskEditRow, MaskEditColumn}) {
        edit->setMaxLength(3);
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,3}")), edit));
    }
    BitBtnPrint = new QPushButton(TranslateText(QStringLiteral("&Print Labels")), this);
    BitBtnPrint->setObjectName(QStringLiteral("BitBtnPrint"));
    BitBtnPreview = new QPushButton(TranslateText(QStringLiteral("Previe&w Labels")), this);
    BitBtnPreview->setObjectName(QStringLiteral("BitBtnPreview"));
    BitBtnCancel = new QPushButton(TranslateText(QStringLiteral("&Cancel")), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *format = new QHBoxLayout;
    format->addWidget(MaskEditLabel);
    format->addWidget(SpeedButtonLabel);
    auto *form = new QFormLayout;
    form->addRow(TranslateText(QStringLiteral("Label Format:")), format);
    form->addRow(CheckBoxBatch);
    form->addRow(CheckBoxIndividual);
    form->addRow(TranslateText(QStringLiteral("First Unused label Row")), MaskEditRow);
    form->addRow(TranslateText(QStringLiteral("First Unused Label Column")), MaskEditColumn);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(BitBtnPreview);
    buttons->addStretch();
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The two choices exclude each other; neither ticked prints a label per claim.
    connect(CheckBoxBatch, &QCheckBox::toggled, this, [this](bool on) {
        // Only ticking acts on the other box. The untick it causes runs the other handler with
        // false, which does nothing, so the two cannot call each other endlessly.
        if (on)
            CheckBoxIndividual->setChecked(false);
    });
    connect(CheckBoxIndividual, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckBoxBatch->setChecked(false);
    });
    connect(SpeedButtonLabel, &QToolButton::clicked, this, &TInsuranceLabelForm::PickLabelFormat);
    // done closes the dialog but leaves the fields filled, so the caller can still read the
    // choices. Cancel's 0 is QDialog::Rejected, the same result Esc gives.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { done(PrintResult); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { done(PreviewResult); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(0); });
}

void TInsuranceLabelForm::Setup(const QString &labelFormat)
{
    MaskEditLabel->setText(labelFormat.trimmed().toUpper());
    // The toggled handler clears the individual box with this. If batch is already ticked no
    // signal comes, but then the other box is already off.
    CheckBoxBatch->setChecked(true);
    MaskEditRow->clear();
    MaskEditColumn->clear();
}

QString TInsuranceLabelForm::LabelFormat() const
{
    return MaskEditLabel->text().trimmed().toUpper();
}

bool TInsuranceLabelForm::Batch() const
{
    return CheckBoxBatch->isChecked();
}

int TInsuranceLabelForm::StartRow() const
{
    return Position(MaskEditRow);
}

int TInsuranceLabelForm::StartColumn() const
{
    return Position(MaskEditColumn);
}

void TInsuranceLabelForm::PickLabelFormat()
{
    EnsureRegisteredForm(36);
    // The cast gives null for a missing form as well as for one of another class; either way the
    // format stays as it is.
    auto *list = qobject_cast<TReportListForm *>(RegisteredForm(36));
    if (!list)
        return;
    // The code comes from the row the shared report header table stands on after the list closes,
    // so nothing may move that table in between. setText skips the upper-casing handler, but
    // LabelFormat converts the text when it is read.
    if (ReportListSetup(list, LabelFormat(), 0) == TReportListForm::PickedResult)
        MaskEditLabel->setText(
            FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString().trimmed());
}

bool TInsuranceLabelForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MaskEditLabel && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        // Returning true consumes the key, so neither the line edit nor the dialog handles F5 a
        // second time.
        PickLabelFormat();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
