/*
 * Shows a modal dialog in which the user ticks documents from the HIPAA folder, may enter a
 * patient code, and prints or previews the choice. OpenHipaaForm builds the dialog, has FormShow
 * fill the tree and then runs it. Both output buttons end in PrintForms, which positions the
 * shared Patient table, sets up a report window and passes it the ticked documents.
 */
#include "patients/hipaaform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/hipaapatientedit.h"
#include "reports/documenttree.h"
#include "reports/reportform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <utility>

// Optional hook, empty unless someone assigns it. It runs after the margins, font scale and
// preview flag are set, so it can override them before the report starts.
std::function<void(TReportForm &)> THipaaForm::PrepareReport;

THipaaForm::THipaaForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HipaaForm"));
    setWindowTitle(QStringLiteral("Print HIPAA Forms"));
    AutoFill = CreateAutoFillPanel(this);
    // The patient edit is given the auto-fill panel, so the panel has to be created first.
    const THipaaPatientEdit patient = THipaaPatientEdit::Create(this, AutoFill);
    MaskEditPatient = patient.Edit;
    SpeedButtonPatient = patient.Button;
    LabelOptional = new QLabel(QStringLiteral("(Optional depending of form(s) selected)"), this);
    LabelOptional->setObjectName(QStringLiteral("LabelOptional"));
    JvgCheckTree1 = new QTreeWidget(this);
    JvgCheckTree1->setObjectName(QStringLiteral("JvgCheckTree1"));
    JvgCheckTree1->setHeaderHidden(true);
    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", QStringLiteral("Previe&w"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { PrintForms(false); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { PrintForms(true); });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(BitBtnHelp);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Patient Code:"), this));
    top->addWidget(MaskEditPatient);
    top->addWidget(SpeedButtonPatient);
    top->addWidget(LabelOptional);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnHelp);
    buttons->addStretch();
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(BitBtnPreview);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(JvgCheckTree1, 1);
    layout->addLayout(buttons);
    resize(460, 380);
}

THipaaForm::~THipaaForm()
{
    // Runs while the tree still exists, since Qt deletes child widgets only after this body, in
    // the base destructor.
    FreeDocumentTree(JvgCheckTree1);
}

void THipaaForm::FormShow()
{
    // No separator is added between the two parts, so DataRoot must already end with one.
    LoadDocumentTree(JvgCheckTree1, DataRoot + QStringLiteral("HIPAA/"));
}

void THipaaForm::PrintForms(bool preview)
{
    // Stays null whenever there is no report for the error handler to discard.
    TReportForm *report = nullptr;
    try {
        if (FileForm) {
            // Typing " ab12 " searches for "AB12".
            const QString code = MaskEditPatient->text().trimmed().toUpper();
            TTable &patient = *FileForm->Patient;
            patient.SetIndexName(QStringLiteral("CODE"));
            patient.FindKey({code});
        }
        CreateLocalisedForm(report);
        report->InitReport();
        report->SetMargins(0.5, 0.5, 0.5, 0.5);
        report->FontScale = 0.9;
        report->Preview = preview;
        if (PrepareReport)
            PrepareReport(*report);
        if (!report->StartReport()) {
            // The pointer is cleared before the call, so an error raised inside it cannot lead to
            // a second discard below. The dialog still closes as accepted.
            DiscardWindow(std::exchange(report, nullptr));
            accept();
            return;
        }
        PrintCheckedDocuments(JvgCheckTree1, *report);
        // From here the report is no longer discarded by this method, even if EndReport throws.
        std::exchange(report, nullptr)->EndReport();
    } catch (const EDatabaseError &error) {
        if (report)
            DiscardWindow(report);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    accept();
}

void OpenHipaaForm()
{
    THipaaForm *form = nullptr;
    CreateLocalisedForm(form);
    std::unique_ptr<THipaaForm> owner(form);
    // The constructor leaves the tree empty, so this call has to come before the dialog runs.
    form->FormShow();
    ExecModalDialog(*form);
}
