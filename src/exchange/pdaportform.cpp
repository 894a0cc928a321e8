/*
 * Lets the user choose a destination, five filter rows and the extra notes, then runs the patient
 * export behind a progress window. The mode flags are set first and FormSetup then fits the window
 * to them and loads the remembered options. OK saves the options and, in patient mode, goes on to
 * ExportPatients. That method copies the controls through SetFilterRow into m_filters and from
 * there into a TPatientCsvExport. The mode also picks the option set, so it must not change
 * between FormSetup and OK.
 */
#include "exchange/pdaportform.h"

#include "data/engine/errors.h"
#include "exchange/patientcsvexport.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/formoptions.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/tableviews.h"
#include "reports/reportprocessform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPDAPortForm *PDAPortForm = nullptr;

namespace {

// The empty first entry stands for an unused filter row, as RecordMatches skips a row whose file
// is not the patient file.
const QStringList kFiles{QString(), QStringLiteral("Appointment"), QStringLiteral("Patient"),
                         QStringLiteral("Provider"), QStringLiteral("Procedure")};
// The position in this list is the operator number handed to the export: "contains" is entry 4 and
// case 4 in TextMatches. A new operator belongs at the end, or the numbers shift.
const QStringList kOperators{QStringLiteral("equal to"),    QStringLiteral("not equal to"),
                             QStringLiteral("less than"),   QStringLiteral("greater than"),
                             QStringLiteral("contains"),    QStringLiteral("contains whole word")};

QCheckBox *Check(QWidget *parent, const char *name, const char *text)
{
    auto *box = Named<QCheckBox>(parent, name);
    box->setText(QLatin1String(text));
    return box;
}

} // namespace

// Builds the controls in code, wires their signals and marks those whose contents are remembered.
// What depends on the mode is left to FormSetup.
TPDAPortForm::TPDAPortForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PDAPortForm"));
    Label1 = Named<QLabel>(this, "Label1");
    Label1->setText(QStringLiteral("Destination"));
    EditDest = Named<QLineEdit>(this, "EditDest");
    auto *layout = new QVBoxLayout(this);
    auto *dest = new QHBoxLayout;
    dest->addWidget(Label1);
    dest->addWidget(EditDest);
    layout->addLayout(dest);
    auto *rows = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        // Control names count from 1 and the arrays from 0, so row 0 is ComboBoxFile1.
        const QByteArray n = QByteArray::number(i + 1);
        ComboBoxFile[i] = Named<QComboBox>(this, ("ComboBoxFile" + n).constData());
        ComboBoxFile[i]->addItems(kFiles);
        ComboBoxField[i] = Named<QComboBox>(this, ("ComboBoxField" + n).constData());
        // A field name may be typed as well as picked, which is why the export reads this box by
        // its text and not by its index.
        ComboBoxField[i]->setEditable(true);
        ComboBoxOp[i] = Named<QComboBox>(this, ("ComboBoxOp" + n).constData());
        ComboBoxOp[i]->addItems(kOperators);
        EditData[i] = Named<QLineEdit>(this, ("EditData" + n).constData());
        rows->addWidget(ComboBoxFile[i], i, 0);
        rows->addWidget(ComboBoxField[i], i, 1);
        rows->addWidget(ComboBoxOp[i], i, 2);
        rows->addWidget(EditData[i], i, 3);
        // Connected after addItems, which moves the index from -1 to 0 and would otherwise call
        // FileChanged before the row's field box exists. The row number is captured by value, so
        // each handler keeps its own.
        connect(ComboBoxFile[i], &QComboBox::currentIndexChanged, this,
                [this, i] { FileChanged(i); });
    }
    layout->addLayout(rows);

    GroupBoxPatient = Named<QGroupBox>(this, "GroupBoxPatient");
    CheckBoxIns = Check(GroupBoxPatient, "CheckBoxIns", "Insurance Information");
    CheckBoxPharm = Check(GroupBoxPatient, "CheckBoxPharm", "Pharmacy");
    CheckBoxDx = Check(GroupBoxPatient, "CheckBoxDx", "Permanent Diagnosis");
    CheckBoxProb = Check(GroupBoxPatient, "CheckBoxProb", "Problem List");
    CheckBoxMed = Check(GroupBoxPatient, "CheckBoxMed", "Chronic Medications");
    auto *patient = new QVBoxLayout(GroupBoxPatient);
    for (QCheckBox *box : {CheckBoxIns, CheckBoxPharm, CheckBoxDx, CheckBoxProb, CheckBoxMed})
        patient->addWidget(box);

    GroupBoxCal = Named<QGroupBox>(this, "GroupBoxCal");
    CheckBoxContactInfo = Check(GroupBoxCal, "CheckBoxContactInfo", "Contact Information");
    CheckBoxReason = Check(GroupBoxCal, "CheckBoxReason", "Reason for Visit");
    CheckBoxProcedure = Check(GroupBoxCal, "CheckBoxProcedure", "Procedure");
    CheckBoxNotes = Check(GroupBoxCal, "CheckBoxNotes", "Notes");
    CheckBoxDiagnosis = Check(GroupBoxCal, "CheckBoxDiagnosis", "Permanent Diagnosis");
    CheckBoxProblem = Check(GroupBoxCal, "CheckBoxProblem", "Problem List");
    CheckBoxMedication = Check(GroupBoxCal, "CheckBoxMedication", "Chronic Medications");
    MaskEditDate1 = Named<QLineEdit>(GroupBoxCal, "MaskEditDate1");
    MaskEditDate1->setInputMask(QStringLiteral("99/99/9999;_"));
    MaskEditDate2 = Named<QLineEdit>(GroupBoxCal, "MaskEditDate2");
    MaskEditDate2->setInputMask(QStringLiteral("99/99/9999;_"));
    AttachDateEditKeys(MaskEditDate1);
    AttachDateEditKeys(MaskEditDate2);
    auto *cal = new QGridLayout(GroupBoxCal);
    int line = 0;
    // The seven check boxes span both columns of rows 0 to 6, which leaves rows 7 and 8 for the
    // two dates with their labels.
    for (QCheckBox *box : {CheckBoxContactInfo, CheckBoxReason, CheckBoxProcedure, CheckBoxNotes,
                           CheckBoxDiagnosis, CheckBoxProblem, CheckBoxMedication})
        cal->addWidget(box, line++, 0, 1, 2);
    cal->addWidget(new QLabel(QStringLiteral("Start Date"), GroupBoxCal), line, 0);
    cal->addWidget(MaskEditDate1, line++, 1);
    cal->addWidget(new QLabel(QStringLiteral("End Date"), GroupBoxCal), line, 0);
    cal->addWidget(MaskEditDate2, line, 1);
    layout->addWidget(GroupBoxPatient);
    layout->addWidget(GroupBoxCal);

    ButtonOK = NamedButton(this, "ButtonOK", QStringLiteral("&OK"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    // The options remembered per provider: every check box, both dates, the first field.
    for (QWidget *control : std::initializer_list<QWidget *>{
             CheckBoxIns, CheckBoxPharm, CheckBoxDx, CheckBoxProb, CheckBoxMed,
             CheckBoxContactInfo, CheckBoxReason, CheckBoxProcedure, CheckBoxNotes,
             CheckBoxDiagnosis, CheckBoxProblem, CheckBoxMedication, MaskEditDate1,
             MaskEditDate2, ComboBoxField[0]})
        SetComponentTag(control, 1);
    connect(ButtonOK, &QPushButton::clicked, this, &TPDAPortForm::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPDAPortForm::FormSetup()
{
    setWindowTitle(PatientMode ? QStringLiteral("Export Patients to CVS File")
                               : QStringLiteral("Export Appointents to CVS File"));
    GroupBoxPatient->setVisible(PatientMode);
    GroupBoxCal->setVisible(!PatientMode);
    // The choice is kept across the refill. If the new list lacks it, as the patient list lacks
    // "Provider", setCurrentText changes nothing and the empty first entry stays selected.
    const QString file = ComboBoxFile[0]->currentText();
    ComboBoxFile[0]->clear();
    ComboBoxFile[0]->addItems(PatientMode ? QStringList{QString(), QStringLiteral("Patient")}
                                          : kFiles);
    ComboBoxFile[0]->setCurrentText(file);
    // The default name fills an empty box only, so a path entered earlier survives the next
    // showing.
    if (PatientMode && EditDest->text().trimmed().isEmpty())
        EditDest->setText(QStringLiteral("Patients.CSV"));
    // Loaded last, because refilling the first file box fires FileChanged, which fills the first
    // field box again, and that box is among the remembered controls.
    LoadFormOptions(this, OptionSet(), DefaultProvider);
}

// Loading and saving both take the key from here, so the two modes keep separate options.
QString TPDAPortForm::OptionSet() const
{
    return PatientMode ? QStringLiteral("PATIENT_CSV") : QStringLiteral("VCAL");
}

// Runs for changes made in code as well as by the user, such as the refill in FormSetup.
void TPDAPortForm::FileChanged(int row)
{
    FillFieldList(ComboBoxField[row], ComboBoxFile[row]->currentText(),
                  ComboBoxField[row]->currentText());
}

void TPDAPortForm::SetFilterRow(int row, const QString &file, const QString &value, int op,
                                const QString &field)
{
    // A row outside 0 to 4 is ignored without a message.
    if (row < 0 || row >= int(m_filters.size()))
        return;
    m_filters[row].File = file;
    m_filters[row].Field = field.trimmed().left(20);
    if (op > 0)
        m_filters[row].Operator = op;
    // Trimming comes before the cut to 20 characters, so leading blanks use up none of them.
    // RecordMatches shapes the value in the same way, and doing it twice does no harm.
    m_filters[row].Value = value.trimmed().toUpper().left(20);
}

void TPDAPortForm::ButtonOKClick()
{
    try {
        // A failure to save the options is reported but does not stop the export that follows.
        SaveFormOptions(this, OptionSet(), DefaultProvider, 1, QString());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
    if (PatientMode)
        ExportPatients();
}

void TPDAPortForm::ExportPatients()
{
    const QString path = EditDest->text().trimmed();
    // Without a destination the dialog stays open with the cursor in the box to fill.
    if (path.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No file name selected as destination."), mtError,
                             {mbOK});
        EditDest->setFocus();
        return;
    }
    TPatientCsvExport run;
    // All five rows are passed on, blank ones included; RecordMatches skips those without the
    // patient file or a field.
    for (int i = 0; i < 5; ++i) {
        SetFilterRow(i, ComboBoxFile[i]->currentText(), EditData[i]->text(),
                     ComboBoxOp[i]->currentIndex(), ComboBoxField[i]->currentText());
        run.Filters << TCsvFilterRow{m_filters[i].File, m_filters[i].Field,
                                     m_filters[i].Operator, m_filters[i].Value};
    }
    // The values are matched to TPatientCsvOptions by position. All are bool, so a changed order
    // would still compile and switch on the wrong notes.
    run.Options = {CheckBoxIns->isChecked(), CheckBoxPharm->isChecked(),
                   CheckBoxDx->isChecked(), CheckBoxProb->isChecked(), CheckBoxMed->isChecked()};
    TReportProcessForm progress(this);
    progress.setWindowTitle(QStringLiteral("Exporting Records"));
    progress.show();
    // The export below holds the event loop, so the window needs this turn to be drawn before the
    // work starts.
    QApplication::processEvents();
    // Export calls this before each patient. Running the waiting events lets a click on the
    // progress window arrive, and the flag is read after them.
    run.Cancelled = [&progress] {
        QApplication::processEvents();
        return progress.Cancelled;
    };
    int count = 0;
    try {
        // On an error the dialog is not accepted, so the user can correct the destination and
        // press OK again.
        count = run.Export(path);
    } catch (const EDatabaseError &error) {
        progress.close();
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    accept();
    // A cancelled run closes the dialog too but shows no count; the lines already written stay in
    // the file.
    if (progress.Cancelled)
        return;
    progress.close();
    TranslatedMessageDlg(QStringLiteral("%1 records exported.").arg(count), mtInformation, {mbOK});
}
