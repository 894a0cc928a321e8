/*
 * Lets the user choose a month or a year, and optionally one provider, then prints or previews the
 * production summary for it. Both output buttons lead to Run, which checks the year, packs the
 * choices into a TProductionPeriod and starts a report form. TProductionSummary then gathers the
 * lines from FileForm's tables and prints them onto that form. Whether the report could start or
 * not, the dialog closes afterwards, and closing deletes it.
 */
#include "statements/productionreport.h"

#include "billing/paymentpickers.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/reportform.h"
#include "statements/productionsummary.h"
#include "statements/rangepickers.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TProductionReport::TProductionReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProductionReport"));
    setWindowTitle(TranslateText(QStringLiteral("Production Summary Report")));
    // Closing destroys the dialog, so a pointer from OpenProductionReport must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    RadioButtonMonth = Named<QRadioButton>(this, "RadioButtonMonth");
    RadioButtonMonth->setText(TranslateText(QStringLiteral("Month to date")));
    RadioButtonMonth->setChecked(true);
    RadioButtonYear = Named<QRadioButton>(this, "RadioButtonYear");
    RadioButtonYear->setText(TranslateText(QStringLiteral("Year to date")));
    ComboBoxMonth = Named<QComboBox>(this, "ComboBoxMonth");
    const QLocale english(QLocale::English);
    // Items go in calendar order, so the index is the month less one; the preset below and Run
    // both count on this.
    for (int m = 1; m <= 12; ++m)
        ComboBoxMonth->addItem(english.monthName(m));
    MaskEditYear = Named<TMaskEdit>(this, "MaskEditYear");
    MaskEditYear->SetEditMask(QStringLiteral("9999;1; "));
    SpinButtonDown = NamedToolButton(this, "SpinButtonBillDate1Down", QStringLiteral("-"),
                                     TranslateText(QStringLiteral("Previous year")));
    SpinButtonUp = NamedToolButton(this, "SpinButtonBillDate1Up", QStringLiteral("+"),
                                   TranslateText(QStringLiteral("Next year")));
    MaskEditEmployee1 = Named<TMaskEdit>(this, "MaskEditEmployee1");
    MaskEditEmployee1->SetEditMask(QStringLiteral(">ccccccccccccccc;0; "));
    MaskEditEmployee1->installEventFilter(this);
    SpeedButtonEmployee1 = NamedToolButton(this, "SpeedButtonEmployee1", QStringLiteral("..."),
                                           TranslateText(QStringLiteral("List employees")));
    BitBtnPrint = NamedButton(this, "BitBtnPrint", TranslateText(QStringLiteral("&Print")));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", TranslateText(QStringLiteral("Pre&view")));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", TranslateText(QStringLiteral("&Cancel")));

    auto *grid = new QGridLayout;
    grid->addWidget(RadioButtonMonth, 0, 0);
    grid->addWidget(RadioButtonYear, 0, 1);
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("&Month")), this), 1, 0);
    grid->addWidget(ComboBoxMonth, 1, 1);
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("&Year")), this), 2, 0);
    auto *year = new QHBoxLayout;
    year->addWidget(MaskEditYear);
    year->addWidget(SpinButtonDown);
    year->addWidget(SpinButtonUp);
    grid->addLayout(year, 2, 1);
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Provider")), this), 3, 0);
    auto *provider = new QHBoxLayout;
    provider->addWidget(MaskEditEmployee1);
    provider->addWidget(SpeedButtonEmployee1);
    grid->addLayout(provider, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(BitBtnPreview);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(BitBtnPrint, &QPushButton::clicked, this, &TProductionReport::BitBtnPrintClick);
    connect(BitBtnPreview, &QPushButton::clicked, this, &TProductionReport::BitBtnPreviewClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(SpinButtonDown, &QToolButton::clicked, this,
            &TProductionReport::SpinButtonBillDate1DownClick);
    connect(SpinButtonUp, &QToolButton::clicked, this,
            &TProductionReport::SpinButtonBillDate1UpClick);
    connect(SpeedButtonEmployee1, &QToolButton::clicked, this, &TProductionReport::PickProvider);
    // The panel has to exist before AttachAutoFill, which is handed it. The table is looked up
    // through FileForm on each call of the lambda, giving null while there is no FileForm.
    AutoFill = CreateAutoFillPanel(this);
    paymentpickers::AttachAutoFill(
        MaskEditEmployee1, []() -> TTable * { return FileForm ? FileForm->Employee : nullptr; },
        QString(), afRight, AutoFill);

    // The preset is the current month: in April the index is 3.
    const QDate today = Today();
    MaskEditYear->setText(QString::number(today.year()));
    ComboBoxMonth->setCurrentIndex(today.month() - 1);
}

void TProductionReport::FormSetup() {}

// F5 in the provider edit does the same as its button. Returning true consumes the key, so the
// edit never handles it; other events go on to the base class.
bool TProductionReport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MaskEditEmployee1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        PickProvider();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The type-ahead panel is hidden first so that it doesn't stay up beside the picker. Without a
// pick the provider text is left as it was.
void TProductionReport::PickProvider()
{
    AutoFill.PanelAutoFill->hide();
    const TRangePick pick = PickRangeValue(MaskEditEmployee1, 0);
    if (pick.Picked)
        MaskEditEmployee1->setText(pick.Text.trimmed());
}

// With step -1, "2024" becomes "2023". Blank or non-numeric text, and a year of 0, clear the edit
// instead of counting from zero.
void TProductionReport::StepYear(int step)
{
    bool ok = false;
    const int year = MaskEditYear->text().trimmed().toInt(&ok);
    MaskEditYear->setText(ok && year != 0 ? QString::asprintf("%d", year + step) : QString());
}

void TProductionReport::SpinButtonBillDate1DownClick()
{
    StepYear(-1);
}

void TProductionReport::SpinButtonBillDate1UpClick()
{
    StepYear(1);
}

void TProductionReport::BitBtnPrintClick()
{
    Run(false);
}

void TProductionReport::BitBtnPreviewClick()
{
    Run(true);
}

// Shared by both buttons; only the preview flag differs. The period is read from the controls
// before the report form is created, and the data is gathered only once the report has started.
void TProductionReport::Run(bool preview)
{
    bool ok = false;
    const int year = MaskEditYear->text().trimmed().toInt(&ok);
    // Years 1 to 9999 pass. Otherwise the dialog stays open with the focus on the year, ready for
    // correction.
    if (!ok || year <= 0 || year > 9999) {
        TranslatedMessageDlg(QStringLiteral("Invalid year selected."), mtError, mbOK);
        MaskEditYear->setFocus();
        return;
    }
    if (!FileForm)
        return;
    TProductionPeriod period;
    period.Year = year;
    // The month is filled in for a year report too, where Gather and Print take no notice of it.
    period.Month = ComboBoxMonth->currentIndex() + 1;
    period.YearMode = RadioButtonYear->isChecked();
    period.Provider = MaskEditEmployee1->text().trimmed().toUpper();

    TReportForm *report = nullptr;
    CreateLocalisedForm(report);
    // Turns null by itself if the form is destroyed, in which case EndReport is skipped below.
    QPointer<TReportForm> guard = report;
    LastReport = report;
    report->InitReport();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A primary screen 640 pixels wide gets the smaller scale, one 800 wide doesn't.
    if (screen && screen->geometry().width() < 700)
        report->FontScale = 0.9;
    report->Preview = preview;
    // If the report doesn't start, no lines are read and both windows close.
    if (!report->StartReport()) {
        report->close();
        close();
        return;
    }
    report->SetMargins(0.5, 0.5, 0.5, 0.75);
    // One entry for each slot from 0 to 2. The loop bound and FontCount must change along with the
    // number of entries.
    const struct
    {
        int Size;
        TFontStyles Style;
    } fonts[] = {{8, {}}, {10, fsBold}, {12, fsBold}};
    for (int slot = 0; slot < 3; ++slot) {
        report->FontName[slot] = QStringLiteral("Arial");
        report->FontSize[slot] = fonts[slot].Size;
        report->FontStyle[slot] = fonts[slot].Style;
        report->FontColor[slot] = clBlack;
    }
    report->FontCount = 3;
    TProductionSummary summary;
    // Gather must come before Print, which lays out the rows, period and date that Gather stored.
    summary.Gather(*FileForm->Tran, *FileForm->Code, period, Today());
    summary.Print(*report, FileForm->Firm->FieldByName(QStringLiteral("NAME")).AsString().trimmed());
    if (guard)
        report->EndReport();
    close();
}

// The dialog is shown before it is moved, so its size is settled when the centre is worked out. On
// an available area of 1920 by 1040 at the origin, a 400 by 300 dialog goes to (959 - 199, 519 -
// 149), that is (760, 370).
TProductionReport *OpenProductionReport()
{
    TProductionReport *dialog = nullptr;
    CreateLocalisedForm(dialog, QApplication::activeWindow());
    dialog->FormSetup();
    dialog->show();
    if (const QScreen *screen = dialog->screen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    return dialog;
}
