/*
 * Takes a range of fee schedules, a range of billing codes and two options, and prints or previews
 * the fees through TFeeSchedulePrint and a report window. F5 in a range field opens the matching
 * pick list, and typing there offers completions from the shared FeeSchedule or Code table.
 * BitBtnPrintClick copies the fields into the print job and drives the report in a fixed order:
 * initialise, prepare, start, print, end. The dialog closes only when all of that succeeds.
 */
#include "billing/feeprintform.h"

#include "billing/feelist.h"
#include "billing/feescheduleprint.h"
#include "billing/tablefields.h"
#include "data/fileform.h"
#include "framework/codelist.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/reportform.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

// Optional hook, empty by default, that receives the report after the job has prepared it and
// before it starts.
std::function<void(TReportForm &report)> TFeePrintForm::PrepareReport;

TFeePrintForm::TFeePrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FeePrintForm"));
    setWindowTitle(TranslateText(QStringLiteral("Print Fee Schedules")));
    // Each of the four range fields needs this window as its event filter: F5 and the completion
    // on leaving a field are both handled in eventFilter.
    const auto edit = [this](const char *name) {
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(name));
        line->setMaxLength(10);
        line->installEventFilter(this);
        return line;
    };
    MaskEditFee1 = edit("MaskEditFee1");
    MaskEditFee2 = edit("MaskEditFee2");
    MaskEditCode1 = edit("MaskEditCode1");
    MaskEditCode2 = edit("MaskEditCode2");
    RadioButtonStandard = new QRadioButton(TranslateText(QStringLiteral("Standard Fee")), this);
    RadioButtonStandard->setObjectName(QStringLiteral("RadioButtonStandard"));
    // One of the two amounts is thus selected from the start, and AllowedAmounts stays false
    // unless the user switches.
    RadioButtonStandard->setChecked(true);
    RadioButtonAllowed = new QRadioButton(TranslateText(QStringLiteral("Allowed Amount")), this);
    RadioButtonAllowed->setObjectName(QStringLiteral("RadioButtonAllowed"));
    CheckBoxInactive =
        new QCheckBox(TranslateText(QStringLiteral("Include Inactive Billing Codes")), this);
    CheckBoxInactive->setObjectName(QStringLiteral("CheckBoxInactive"));
    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", QStringLiteral("Previe&w"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    AutoFill = CreateAutoFillPanel(this);

    const auto range = [this](const QString &title, QLineEdit *from, QLineEdit *to) {
        auto *box = new QGroupBox(TranslateText(title), this);
        auto *form = new QFormLayout(box);
        form->addRow(TranslateText(QStringLiteral("From")), from);
        form->addRow(TranslateText(QStringLiteral("To")), to);
        return box;
    };
    auto *amounts = new QGroupBox(TranslateText(QStringLiteral("Print Amounts")), this);
    auto *amountLayout = new QVBoxLayout(amounts);
    amountLayout->addWidget(RadioButtonStandard);
    amountLayout->addWidget(RadioButtonAllowed);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(BitBtnPreview);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(range(QStringLiteral("Range of Fee Schedules"), MaskEditFee1, MaskEditFee2));
    layout->addWidget(range(QStringLiteral("Range of Billing Codes"), MaskEditCode1, MaskEditCode2));
    layout->addWidget(amounts);
    layout->addWidget(CheckBoxInactive);
    layout->addLayout(buttons);

    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(false); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { BitBtnPrintClick(true); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    for (QLineEdit *line : {MaskEditFee1, MaskEditFee2, MaskEditCode1, MaskEditCode2}) {
        const bool schedule = line == MaskEditFee1 || line == MaskEditFee2;
        connect(line, &QLineEdit::textChanged, this, [this, line, schedule] {
            // Text set by code in a field without the focus, as the trimming in BitBtnPrintClick
            // can do, must not start a lookup; only the field being edited does.
            if (!line->hasFocus())
                return;
            TFileForm &files = PracticeData();
            AutoFillLookup(line, schedule ? files.FeeSchedule : files.Code, QString(), afRight,
                           AutoFill);
        });
    }
}

int TFeePrintForm::ShowModal()
{
    MaskEditFee1->setFocus();
    return ExecModalDialog(*this);
}

// Fills the field from the list that suits it: schedules for the first two fields, billing codes
// for the others. A cancelled list leaves both the text and the focus alone, while a pick moves on
// to the next field.
void TFeePrintForm::PickInto(QLineEdit *edit)
{
    TFileForm &files = PracticeData();
    if (edit == MaskEditFee1 || edit == MaskEditFee2) {
        QString code;
        if (!PickFeeSchedule(this, code, false))
            return;
        edit->setText(code);
    } else {
        TCodeList *list = nullptr;
        CreateLocalisedForm(list, this);
        std::unique_ptr<TCodeList> owner(list);
        if (list->PickCode(edit->text(), 0) != 13)
            return;
        // The code list passes its choice on through the shared Code table, as the schedule list
        // does through FeeSchedule, so the code is read from the current record.
        edit->setText(billing::Text(*files.Code, "CODE"));
    }
    focusNextChild();
}

void TFeePrintForm::BitBtnPrintClick(bool preview)
{
    // The trimmed text is written back into the fields, so what the window shows is what the job
    // receives.
    for (QLineEdit *line : {MaskEditFee1, MaskEditFee2, MaskEditCode1, MaskEditCode2})
        line->setText(line->text().trimmed());
    TFeeSchedulePrint print(PracticeData());
    print.ScheduleFrom = MaskEditFee1->text();
    print.ScheduleTo = MaskEditFee2->text();
    print.CodeFrom = MaskEditCode1->text();
    print.CodeTo = MaskEditCode2->text();
    print.AllowedAmounts = RadioButtonAllowed->isChecked();
    print.IncludeInactive = CheckBoxInactive->isChecked();

    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    try {
        report->InitReport();
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Screens narrower than 700 pixels get smaller type: a width of 640 gives 0.9 and 1024
        // gives 1.0. Without a known screen the scale is 1.0.
        report->FontScale = screen && screen->geometry().width() < 700 ? 0.9 : 1.0;
        // Preview is set before StartReport, as are the job's preparations and the hook's changes.
        report->Preview = preview;
        print.Prepare(*report);
        if (PrepareReport)
            PrepareReport(*report);
        // When the report doesn't start, its window is discarded and this dialog stays open with
        // its entries, ready for another try.
        if (!report->StartReport()) {
            DiscardWindow(report);
            return;
        }
        print.Print(*report);
    } catch (...) {
        // An error during preparation or printing must not leave the report window behind. It is
        // discarded and the error goes on to the caller, so done isn't reached.
        DiscardWindow(report);
        throw;
    }
    report->EndReport();
    done(QDialog::Accepted);
}

bool TFeePrintForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *line = qobject_cast<QLineEdit *>(watched);
    if (line && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain F5 opens the list; with Shift or Ctrl the key goes on as usual. Returning
        // true keeps the handled key from the line edit.
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            PickInto(line);
            return true;
        }
    }
    // Leaving a field settles its completion, also when PickInto moves the focus. The event isn't
    // consumed, because the line edit needs it for its own focus handling.
    if (line && event->type() == QEvent::FocusOut)
        AutoFillAccept(line, AutoFill.PanelAutoFill);
    return QDialog::eventFilter(watched, event);
}
