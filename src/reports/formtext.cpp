/*
 * Edits one label of a report template, either as free text or as a reference to a data field.
 * Fill copies the item into the controls and into FileName, FieldName, TextFont and TextColor;
 * showing the dialog then runs FormShow, which picks text or data mode. In data mode the OK button
 * writes the chosen file and field back to those members, and Apply builds the item from the
 * members and the controls. The order is therefore Fill, show, OK, Apply.
 */
#include "reports/formtext.h"

#include "framework/dialogseam.h"
#include "framework/namedwidgets.h"
#include "framework/tableviews.h"
#include "reports/customreportform.h"
#include "reports/reportfiles.h"
#include "reports/templatedesign.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Fill and Apply convert between the index of a word and TDesignAlign by a plain cast, so the
// order here must follow the values of that enum.
const QStringList kAlignWords = {QStringLiteral("Left"), QStringLiteral("Center"),
                                 QStringLiteral("Right")};

QString StyleText(const QFont &font)
{
    // The pair is tested before the single styles, since either of those tests would also match a
    // bold italic font.
    if (font.bold() && font.italic())
        return QStringLiteral("Bold,Italic");
    if (font.bold())
        return QStringLiteral("Bold");
    if (font.italic())
        return QStringLiteral("Italic");
    return QStringLiteral("Normal");
}

} // namespace

TFormText::TFormText(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormText"));
    setWindowTitle(tr("Format Text"));
    ComboBoxSection = Named<QComboBox>(this, "ComboBoxSection");
    EditLEft = Named<QLineEdit>(this, "EditLEft");
    EditTop = Named<QLineEdit>(this, "EditTop");
    EditWidth = Named<QLineEdit>(this, "EditWidth");
    ComboBoxAlign = Named<QComboBox>(this, "ComboBoxAlign");
    ComboBoxAlign->addItems(kAlignWords);
    Memo1 = Named<QPlainTextEdit>(this, "Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->installEventFilter(this);
    GroupBoxData = Named<QGroupBox>(this, "GroupBoxData");
    GroupBoxData->setTitle(tr("Data Field"));
    ComboBoxFile = Named<QComboBox>(GroupBoxData, "ComboBoxFile");
    ComboBoxFile->setEditable(true);
    ComboBoxFile->addItems(FormFileNames());
    auto *fieldList = Named<TDrawnListBox>(GroupBoxData, "ComboBoxField");
    fieldList->setEditable(true);
    // Refills the list each time it opens, for the file named at that moment: the file box is
    // editable, so its text may have changed since FormShow.
    fieldList->OnDropDown = [this] {
        const QString field = ComboBoxField->currentText();
        FillFieldList(ComboBoxField, ComboBoxFile->currentText(), field);
    };
    ComboBoxField = fieldList;
    auto *dataLayout = new QFormLayout(GroupBoxData);
    dataLayout->addRow(tr("Data File"), ComboBoxFile);
    dataLayout->addRow(tr("Field Name"), ComboBoxField);
    CheckBoxData = Named<QCheckBox>(this, "CheckBoxData");
    CheckBoxData->setText(tr("&Data Field"));
    EditFontName = Named<QLineEdit>(this, "EditFontName");
    EditFontSize = Named<QLineEdit>(this, "EditFontSize");
    EditFontStyle = Named<QLineEdit>(this, "EditFontStyle");
    // A read-only edit can still hold the focus, which lets eventFilter catch F5 in it.
    for (QLineEdit *edit : {EditFontName, EditFontSize, EditFontStyle}) {
        edit->setReadOnly(true);
        edit->installEventFilter(this);
    }
    PanelColor = Named<QLabel>(this, "PanelColor");
    PanelColor->setAutoFillBackground(true);
    PanelColor->setMinimumSize(24, 16);
    SpeedButtonFont = NamedToolButton(this, "SpeedButtonFont", tr("Select Font [F5]"),
                                      tr("Select Font [F5]"));
    auto *ok = NamedButton(this, "BitBtnOK", tr("&OK"));
    auto *cancel = NamedButton(this, "BitBtnCancel", tr("&Cancel"));

    // The data group stands over the memo; only one of them shows.
    auto *textArea = new QWidget(this);
    auto *stack = new QStackedLayout(textArea);
    // StackAll leaves it to ShowDataMode which page is visible; in its default mode the layout
    // itself would hide every page but the current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(Memo1);
    stack->addWidget(GroupBoxData);
    GroupBoxData->hide();

    auto *fields = new QFormLayout;
    fields->addRow(tr("Section"), ComboBoxSection);
    fields->addRow(tr("Left"), EditLEft);
    fields->addRow(tr("Top"), EditTop);
    fields->addRow(tr("Width"), EditWidth);
    fields->addRow(tr("Align"), ComboBoxAlign);
    fields->addRow(tr("Name"), EditFontName);
    fields->addRow(tr("Size"), EditFontSize);
    fields->addRow(tr("Style"), EditFontStyle);
    fields->addRow(tr("Color"), PanelColor);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButtonFont);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CheckBoxData);
    layout->addWidget(textArea);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // The clicked signal comes from the user's clicks and not from setChecked, so FormShow has to
    // call ShowDataMode itself.
    connect(CheckBoxData, &QCheckBox::clicked, this, &TFormText::CheckBoxDataClick);
    connect(SpeedButtonFont, &QToolButton::clicked, this, &TFormText::ChooseFont);
    connect(ok, &QPushButton::clicked, this, &TFormText::BitBtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &TFormText::BitBtnCancelClick);
}

void TFormText::Fill(const TDesignItem &item, const TTemplateDesign &design)
{
    // The two names are just stored here; FormShow puts them into the combo boxes when the dialog
    // is shown.
    TTemplateDesign::SplitDataCaption(item.Caption, FileName, FieldName);
    ComboBoxSection->clear();
    ComboBoxSection->addItems(design.SectionNames());
    // In a box that is not editable this selects an existing entry, so a Hint that names no
    // section leaves the first one selected.
    ComboBoxSection->setCurrentText(item.Hint);
    // A line item is shown as a backslash and the first character of its caption: "---" becomes
    // "\-".
    Memo1->setPlainText(item.IsLine ? u'\\' + item.Caption.left(1) : item.Caption);
    const TDesignPlacement placement = design.PlacementOf(item);
    EditLEft->setText(placement.Left);
    EditTop->setText(placement.Top);
    EditWidth->setText(placement.Width);
    ComboBoxAlign->setCurrentIndex(int(item.Alignment));
    TextFont = QFont(item.Font.Name);
    TextFont.setPointSize(item.Font.Size);
    TextFont.setBold(item.Font.Style & DesignBold);
    TextFont.setItalic(item.Font.Style & DesignItalic);
    TextFont.setUnderline(item.Font.Style & DesignUnderline);
    TextColor = ToQColor(item.Font.Color);
    ShowFont();
}

void TFormText::Apply(TDesignItem &item, TTemplateDesign &design) const
{
    // The dialog has no edit for the fourth placement text, so that one is passed empty.
    design.ApplyPlacement({EditLEft->text(), EditTop->text(), EditWidth->text(), QString(),
                           ComboBoxSection->currentText()},
                          item, false);
    // With nothing selected the index is -1, which is raised to 0, the first alignment.
    item.Alignment = TDesignAlign(std::max(0, ComboBoxAlign->currentIndex()));
    // Data mode builds the caption from the members, not from the combo boxes: CUSTOMER and NAME
    // give [CUSTOMER:NAME]. Until BitBtnOKClick has run, the members still hold the names that
    // Fill stored.
    if (!CheckBoxData->isChecked())
        TTemplateDesign::SetLabelCaption(item, Memo1->toPlainText(), false);
    else
        TTemplateDesign::SetLabelCaption(item, u'[' + FileName + u':' + FieldName + u']', true);
    item.Font.Name = TextFont.family();
    item.Font.Size = TextFont.pointSize();
    item.Font.Style = (TextFont.bold() ? DesignBold : 0) | (TextFont.italic() ? DesignItalic : 0)
                      | (TextFont.underline() ? DesignUnderline : 0);
    item.Font.Color = FromQColor(TextColor);
    // The height follows the font size and is set after ApplyPlacement, so this value is the one
    // that stands. A point is 1/72 inch: 12 points at 96 pixels per inch give 12 * 96 / 72 = 16
    // pixels.
    item.Height = int(std::lround(double(item.Font.Size) * design.PixelsPerInch() / 72));
}

void TFormText::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFormText::FormShow()
{
    // Stays 0 when the dialog is left with Escape or the window's close button, since neither
    // passes through the two button handlers.
    ResultCode = 0;
    FillFieldList(ComboBoxField, FileName, FieldName);
    ComboBoxFile->setCurrentText(FileName);
    ComboBoxField->setCurrentText(FieldName.trimmed().toUpper());
    // The fields found decide the mode: if the file yields none, the label opens as plain text and
    // both boxes are emptied.
    const bool data = ComboBoxField->count() > 0;
    if (!data) {
        ComboBoxFile->setCurrentText(QString());
        ComboBoxField->setCurrentText(QString());
    }
    CheckBoxData->setChecked(data);
    ShowDataMode(data);
}

void TFormText::ShowDataMode(bool data)
{
    Memo1->setVisible(!data);
    GroupBoxData->setVisible(data);
}

void TFormText::CheckBoxDataClick()
{
    ShowDataMode(CheckBoxData->isChecked());
}

void TFormText::ShowFont()
{
    EditFontName->setText(TextFont.family());
    EditFontSize->setText(QString::number(TextFont.pointSize()));
    EditFontStyle->setText(StyleText(TextFont));
    // The palette has to be copied, changed and set back, as palette() gives read-only access.
    // Window is the role that the label's automatic background fill paints with.
    QPalette palette = PanelColor->palette();
    palette.setColor(QPalette::Window, TextColor);
    PanelColor->setPalette(palette);
}

void TFormText::ChooseFont()
{
    QFontDialog dialog(TextFont, this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    // The colour is no part of the font dialog, so TextColor keeps its value.
    TextFont = dialog.selectedFont();
    ShowFont();
}

bool TFormText::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The caption is one line: Enter and Ctrl+Enter do not break it.
        if (watched == Memo1 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            return true;
        // Besides the memo, the filter is installed on the three font edits, so F5 works while one
        // of them has the focus.
        if (watched != Memo1 && key->key() == Qt::Key_F5) {
            ChooseFont();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormText::BitBtnOKClick()
{
    ResultCode = OkResult;
    // With the box unticked the names keep their old values, which does no harm because Apply does
    // not read them in text mode.
    if (CheckBoxData->isChecked()) {
        FileName = ComboBoxFile->currentText();
        FieldName = ComboBoxField->currentText();
    }
    done(OkResult);
}

void TFormText::BitBtnCancelClick()
{
    ResultCode = CancelResult;
    done(CancelResult);
}
