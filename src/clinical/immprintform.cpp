/*
 * Prints or previews one patient's immunization record with the options ticked in the dialog. Both
 * buttons lead to PrintRecord, which finds PatientCode in a private clone of Patient and hands
 * that cursor, two Immunization cursors and a report form to TImmunizationRecord. The clones are
 * opened when the dialog is shown and closed in done; PrintRecord opens them again if needed.
 */
#include "clinical/immprintform.h"

#include "clinical/immunizationrecord.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/reportform.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

TImmPrintForm::TImmPrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImmPrintForm"));
    setWindowTitle(QStringLiteral("Print Immunization Record"));
    CheckBoxRecord = Named<QCheckBox>(this, "CheckBoxRecord");
    CheckBoxRecord->setText(QStringLiteral("Immunization Record"));
    CheckBoxSchool = Named<QCheckBox>(this, "CheckBoxSchool");
    CheckBoxSchool->setText(QStringLiteral("School Certificate"));
    CheckBoxLogo = Named<QCheckBox>(this, "CheckBoxLogo");
    CheckBoxLogo->setText(QStringLiteral("Include Practice Logo"));
    CheckBoxPending = Named<QCheckBox>(this, "CheckBoxPending");
    CheckBoxPending->setText(QStringLiteral("Include Past-Due and Pending Immunizations"));
    for (QCheckBox *box : {CheckBoxRecord, CheckBoxSchool, CheckBoxLogo, CheckBoxPending})
        box->setChecked(true);
    BitBtnPrint = Named<QPushButton>(this, "BitBtnPrint");
    BitBtnPrint->setText(QStringLiteral("&Print"));
    BitBtnPrint->setDefault(true);
    BitBtnPreview = NamedButton(this, "BitBtnPreview", QStringLiteral("Previe&w"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));

    auto *layout = new QVBoxLayout(this);
    for (QCheckBox *box : {CheckBoxRecord, CheckBoxSchool, CheckBoxLogo, CheckBoxPending})
        layout->addWidget(box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {BitBtnPrint, BitBtnPreview, BitBtnCancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    connect(BitBtnPrint, &QPushButton::clicked, this, &TImmPrintForm::BitBtnPrintClick);
    connect(BitBtnPreview, &QPushButton::clicked, this, &TImmPrintForm::BitBtnPreviewClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TImmPrintForm::~TImmPrintForm() = default;

// A failure to open is reported and the dialog stays up; PrintRecord tries to open the tables
// again.
void TImmPrintForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        OpenTables();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Both accept and reject end here, so the cursors are closed either way. The table objects are
// kept for the next showing.
void TImmPrintForm::done(int result)
{
    CloseTables();
    QDialog::done(result);
}

// May be called repeatedly: clones are made once and only closed ones are opened.
void TImmPrintForm::OpenTables()
{
    TFileForm &files = PracticeData();
    if (!m_patient) {
        m_patient = std::make_unique<TTable>();
        CloneTableSettings(*m_patient, *files.Patient);
        m_patient->SetIndexName(QStringLiteral("CODE"));
    }
    // Two separate cursors over Immunization, so that the record can move one without losing its
    // place in the other.
    for (std::unique_ptr<TTable> *table : {&m_given, &m_open}) {
        if (!*table) {
            *table = std::make_unique<TTable>();
            CloneTableSettings(**table, *files.Immunization);
            (*table)->SetIndexName(QStringLiteral("PATIENT2"));
        }
    }
    for (TTable *table : {m_patient.get(), m_given.get(), m_open.get()})
        if (!table->Active())
            table->Open();
}

void TImmPrintForm::CloseTables()
{
    // A table may still be null when an earlier OpenTables failed part way.
    for (TTable *table : {m_patient.get(), m_given.get(), m_open.get()})
        if (table)
            table->Close();
}

void TImmPrintForm::BitBtnPrintClick()
{
    PrintRecord(false);
}

void TImmPrintForm::BitBtnPreviewClick()
{
    PrintRecord(true);
}

void TImmPrintForm::PrintRecord(bool preview)
{
    TReportForm *report = nullptr;
    try {
        OpenTables();
        const QString code = PatientCode.trimmed();
        // The row found must hold exactly the trimmed code: " A12 " matches "A12", while "a12"
        // does not. A blank code, no match or an unticked record box prints nothing and just
        // closes the dialog.
        if (CheckBoxRecord->isChecked() && !code.isEmpty() && m_patient->FindKey({code})
            && m_patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed() == code) {
            CreateLocalisedForm(report);
            report->InitReport();
            const QScreen *screen = QGuiApplication::primaryScreen();
            // A screen 640 pixels wide gets the 0.9 scale; one of 700 or more keeps the report's
            // own.
            if (screen && screen->geometry().width() < 700)
                report->FontScale = 0.9;
            report->Preview = preview;
            if (!report->StartReport()) {
                // The pointer is emptied as the form is discarded, so the error handler cannot
                // discard it twice.
                DiscardWindow(std::exchange(report, nullptr));
                accept();
                return;
            }
            TImmunizationRecord record;
            record.IncludeLogo = CheckBoxLogo->isChecked();
            record.IncludePending = CheckBoxPending->isChecked();
            record.ConfirmSignature = ConfirmSignature;
            record.Print(*report, *m_patient, *m_given, *m_open);
            // From here the report form is no longer this method's to discard: if EndReport
            // throws, the handler finds a null pointer and only shows the message.
            TReportForm *finished = std::exchange(report, nullptr);
            finished->EndReport();
        }
    } catch (const EDatabaseError &error) {
        if (report)
            DiscardWindow(report);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Reached after an error as well, so the dialog closes once the message is answered.
    accept();
}
