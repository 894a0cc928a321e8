/*
 * Shows and edits one lab order or result, either as the full detail window or as its
 * administration page alone. An opener finds or appends a row in TableLabs, FormSetup makes sure
 * it can be edited and LoadRow copies it to the widgets. OKClick carries the input back through
 * StoreRow, posts it, announces the change and, for a new order, files a task. Until then changes
 * stay in the widgets and in m_attachment, except for the review fields, which go to the pending
 * row at once; closing without OK cancels that row. Lookups use the window's own tables, while the
 * pick lists hand over their choice through the shared FileForm tables.
 */
#include "clinical/formlabdetail.h"

#include "billing/diagnosisform.h"

#include "clinical/labchanges.h"
#include "clinical/labconnectionlist.h"
#include "clinical/laborderrules.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/confirmpasswordform.h"
#include "framework/contactlist.h"
#include "framework/datebuttons.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/rtfdocument.h"
#include "framework/systemroutines.h"
#include "patients/patientlist.h"
#include "platform/privatetempfolder.h"
#include "shell/standingforms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The contact list's view "Labs Only".
constexpr int LabsOnlyView = 11;

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Trimmed, so a field holding only blanks counts as empty in the callers' isEmpty tests. Fields
// whose spacing matters, such as the notes, are read through Field instead.
QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

using TWords = QList<std::pair<const char *, const char *>>;

// Each pair is the code stored in the row and the word shown for it. NewLab starts an order with
// N, which appears as Requested.
const TWords StatusWords{{"N", "Requested"}, {"!", "Ready to Order"}, {"A", "Ordered"},
                         {"X", "Canceled"},  {"I", "Incomplete"},     {"P", "Preliminary"},
                         {"F", "Final"},     {"C", "Correction"},     {"S", "Partial Result"}};
const TWords CategoryWords{{"C", "Chemistry"},   {"H", "Hematology"}, {"M", "Microbiology"},
                           {"P", "Pathology"},   {"R", "Radiology"},  {"O", "Other Labs"},
                           {"L", "Consultant Reports"}};
const TWords BillingWords{{"PR", "Practice Bills"},
                          {"LP", "Lab Bills Patient"},
                          {"LI", "Lab Bills Insurance"}};

// The word is what the user sees and the code travels as the item's data, so ShowCode and
// ChosenCode work whether or not the words are translated.
QComboBox *WordList(QWidget *parent, const char *name, const TWords &words, bool translate)
{
    auto *combo = Named<QComboBox>(parent, name);
    for (const auto &[code, word] : words)
        combo->addItem(translate ? TranslateText(QString::fromLatin1(word))
                                 : QString::fromLatin1(word),
                       QString::fromLatin1(code));
    return combo;
}

// A code that is not in the list gives index -1, which leaves nothing selected; ChosenCode then
// returns an empty string.
void ShowCode(QComboBox *combo, const QString &code)
{
    combo->setCurrentIndex(combo->findData(code));
}

QString ChosenCode(const QComboBox *combo)
{
    return combo->currentData().toString();
}

// Writes 5 March 2024 as 03/05/2024 and an invalid date as nothing. StoreRow parses the date box
// with this same pattern, so the two must change together.
QString DateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

} // namespace

// Builds the printed text line by line, without touching any widget. A known patient, a reviewed
// lab and notes of two lines give ten lines: four for the patient with its blank, one for the
// date, two for the review, one blank and the two notes lines.
QStringList LabReportLines(const TLabReportInput &input)
{
    QStringList lines;
    // A table of its own keeps the search from moving the shared Patient table, whose current
    // record others read.
    TTable patient;
    CloneTableSettings(patient, *FileForm->Patient);
    patient.Open();
    patient.SetIndexName(QStringLiteral("CODE"));
    // An empty or unknown patient code leaves the whole patient block out, and the report starts
    // with the lab date.
    if (!input.Patient.isEmpty() && patient.FindKey({input.Patient})) {
        lines << TranslateText(QStringLiteral("Patient Name: ")) + Text(patient, "FULLNAME")
              << TranslateText(QStringLiteral("DOB: "))
                     + DateText(Field(patient, "BIRTHDATE").AsDate())
              << TranslateText(QStringLiteral("Sex: ")) + Text(patient, "SEX") << QString();
    }
    lines << TranslateText(QStringLiteral("Lab Date: ")) + DateText(input.LabDate);
    if (input.Reviewed) {
        lines << TranslateText(QStringLiteral("Reviewed By: ")) + input.Reviewer
              << TranslateText(QStringLiteral("Reviewed On: ")) + DateText(input.ReviewDate);
    } else {
        lines << TranslateText(QStringLiteral("Unreviewed"));
    }
    lines << QString();
    // Empty notes still add one empty line, since splitting an empty string yields one empty part.
    lines << input.Notes.split(u'\n');
    return lines;
}

// Asks for the printer first; cancelling the dialog returns before any report text is built.
void PrintLabReport(const TLabReportInput &input, QWidget *owner)
{
    QPrinter printer;
    QPrintDialog dialog(&printer, owner);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSize(12);
    document.setDefaultFont(font);
    document.setPlainText(LabReportLines(input).join(u'\n'));
    printer.setDocName(QStringLiteral("Notes"));
    document.print(&printer);
}

// Creates the widgets, pages and connections but reads no data; FormCreate opens the tables.
// DBEditDiag has to exist before the first WithListButton call, because that helper compares each
// box with it.
TFormLabDetail::TFormLabDetail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormLabDetail"));
    setWindowTitle(TranslateText(QStringLiteral("Lab Detail")));

    PageControl = Named<QTabWidget>(this, "PageControl");
    TabDiagnostic = Named<QWidget>(PageControl, "TabDiagnostic");
    TabOrder = Named<QWidget>(PageControl, "TabOrder");
    TabAdmin = Named<QWidget>(PageControl, "TabAdmin");

    // Each code field with its list button beside it.
    const auto WithListButton = [this](QLineEdit *edit) {
        // Drops the six letters of DBEdit from the box's name, so DBEditPatient gets the button
        // SpeedButtonPatient.
        const QByteArray name = "SpeedButton" + edit->objectName().mid(6).toLatin1();
        QToolButton *button =
            NamedToolButton(edit->parentWidget(), name.constData(), QStringLiteral("..."), QString());
        // The map lets LoadRow and ApplyReviewRule reach the button from its box, and eventFilter
        // uses it to know which boxes have a list.
        ListButtons.insert(edit, button);
        connect(button, &QToolButton::clicked, this, [this, edit] { PickInto(edit); });
        // The diagnosis list opens from its button only.
        if (edit != DBEditDiag)
            edit->installEventFilter(this);
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(button);
        return row;
    };

    DBEditPatient = Named<QLineEdit>(TabDiagnostic, "DBEditPatient");
    LabelPatientName = Named<QLabel>(TabDiagnostic, "LabelPatientName");
    QFont bold = LabelPatientName->font();
    bold.setBold(true);
    LabelPatientName->setFont(bold);
    LabelPatientName->hide();
    DBEditDate = Named<QLineEdit>(TabDiagnostic, "DBEditDate");
    DBCheckBoxReviewed = Named<QCheckBox>(TabDiagnostic, "DBCheckBoxReviewed");
    DBCheckBoxReviewed->setText(QStringLiteral("Reviewed"));
    LabelReviewer = Named<QLabel>(TabDiagnostic, "LabelReviewer");
    ComboStatus = WordList(TabDiagnostic, "ComboStatus", StatusWords, false);
    DBCheckBoxAbnormal = Named<QCheckBox>(TabDiagnostic, "DBCheckBoxAbnormal");
    DBCheckBoxAbnormal->setText(QStringLiteral("Abnormal"));
    ComboCategory = WordList(TabDiagnostic, "ComboCategory", CategoryWords, false);
    DBEditRecorded = Named<QLineEdit>(TabDiagnostic, "DBEditRecorded");
    DBEditDiag = Named<QLineEdit>(TabDiagnostic, "DBEditDiag");
    DBEditRequestedBy = Named<QLineEdit>(TabDiagnostic, "DBEditRequestedBy");
    LabelRequestedBy = Named<QLabel>(TabDiagnostic, "LabelRequestedBy");
    auto *diagnostic = new QFormLayout(TabDiagnostic);
    auto *patientRow = new QHBoxLayout;
    patientRow->addLayout(WithListButton(DBEditPatient));
    patientRow->addWidget(LabelPatientName);
    diagnostic->addRow(QStringLiteral("Patient"), patientRow);
    diagnostic->addRow(QStringLiteral("Date"), DBEditDate);
    auto *reviewRow = new QHBoxLayout;
    reviewRow->addWidget(DBCheckBoxReviewed);
    reviewRow->addWidget(LabelReviewer);
    diagnostic->addRow(QString(), reviewRow);
    diagnostic->addRow(QStringLiteral("Status"), ComboStatus);
    diagnostic->addRow(QString(), DBCheckBoxAbnormal);
    diagnostic->addRow(QStringLiteral("Category"), ComboCategory);
    diagnostic->addRow(QStringLiteral("Recorded By"), WithListButton(DBEditRecorded));
    diagnostic->addRow(QStringLiteral("Diagnosis"), WithListButton(DBEditDiag));
    auto *requestedRow = WithListButton(DBEditRequestedBy);
    requestedRow->addWidget(LabelRequestedBy);
    // Index 0 is the edit box, which takes the spare width ahead of its button and the title
    // label.
    requestedRow->setStretch(0, 1);
    diagnostic->addRow(QStringLiteral("Requested By"), requestedRow);

    DBEditOrderBy = Named<QLineEdit>(TabOrder, "DBEditOrderBy");
    DBEditCPT = Named<QLineEdit>(TabOrder, "DBEditCPT");
    LabelCPTDesc = Named<QLabel>(TabOrder, "LabelCPTDesc");
    DBEditAdmin = Named<QLineEdit>(TabOrder, "DBEditAdmin");
    DBEditFacility = Named<QLineEdit>(TabOrder, "DBEditFacility");
    DBMemoOrdNotes = Named<QPlainTextEdit>(TabOrder, "DBMemoOrdNotes");
    auto *order = new QFormLayout(TabOrder);
    order->addRow(QStringLiteral("Ordering Provider"), WithListButton(DBEditOrderBy));
    order->addRow(QStringLiteral("Procedure"), WithListButton(DBEditCPT));
    order->addRow(QString(), LabelCPTDesc);
    order->addRow(QStringLiteral("Administration"), WithListButton(DBEditAdmin));
    order->addRow(QStringLiteral("Lab"), WithListButton(DBEditFacility));
    order->addRow(QStringLiteral("Instructions"), DBMemoOrdNotes);

    LabelAdminPatient = Named<QLabel>(TabAdmin, "LabelAdminPatient");
    ComboProcedure = Named<QComboBox>(TabAdmin, "ComboProcedure");
    DBEditAdminFacility = Named<QLineEdit>(TabAdmin, "DBEditAdminFacility");
    DBEditConnect = Named<QLineEdit>(TabAdmin, "DBEditConnect");
    // Status and lab each have a second widget on this page, loaded from the same fields as those
    // on the other pages; StoreRow decides which of them is stored.
    ComboAdminStatus = WordList(TabAdmin, "ComboAdminStatus", StatusWords, false);
    ComboBilling = WordList(TabAdmin, "ComboBilling", BillingWords, true);
    DBEditSpecID = Named<QLineEdit>(TabAdmin, "DBEditSpecID");
    DBEditSpecID->setMaxLength(20);
    DBEditColDate = Named<TMaskEdit>(TabAdmin, "DBEditColDate");
    DBEditColDate->SetEditMask(DateEditMask);
    AttachDateEditKeys(DBEditColDate);
    QWidget *colDateRow = DateEditWithButtons(DBEditColDate);
    // The date buttons get their names here, so this must come before the findChild call that
    // looks one of them up by name.
    NameDateButtons(colDateRow, DBEditColDate, QStringLiteral("SpeedButtonColDate"),
                    QStringLiteral("SpinColDate"));
    SpeedButtonColDate = colDateRow->findChild<QToolButton *>(QStringLiteral("SpeedButtonColDate"));
    EditTime = Named<QLineEdit>(TabAdmin, "EditTime");
    // The mask takes two digits, a colon and two digits, with underscores for the places still
    // open. TimeDigits removes these marks again.
    EditTime->setInputMask(QStringLiteral("99:99;_"));
    ComboAmPm = Named<QComboBox>(TabAdmin, "ComboAmPm");
    ComboAmPm->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
    SpinTimeUp = NamedToolButton(TabAdmin, "SpinTimeUp", QStringLiteral("+"), QString());
    SpinTimeDown = NamedToolButton(TabAdmin, "SpinTimeDown", QStringLiteral("-"), QString());
    auto *admin = new QFormLayout(TabAdmin);
    admin->addRow(QStringLiteral("Patient"), LabelAdminPatient);
    admin->addRow(QStringLiteral("Procedure"), ComboProcedure);
    admin->addRow(QStringLiteral("Lab"), WithListButton(DBEditAdminFacility));
    admin->addRow(QStringLiteral("Connection"), WithListButton(DBEditConnect));
    admin->addRow(QStringLiteral("Status"), ComboAdminStatus);
    admin->addRow(QStringLiteral("Billing"), ComboBilling);
    admin->addRow(QStringLiteral("ID"), DBEditSpecID);
    admin->addRow(QStringLiteral("Date"), colDateRow);
    auto *timeRow = new QHBoxLayout;
    for (QWidget *widget : std::initializer_list<QWidget *>{EditTime, ComboAmPm, SpinTimeDown,
                                                            SpinTimeUp})
        timeRow->addWidget(widget);
    admin->addRow(QStringLiteral("Time"), timeRow);

    PageControl->addTab(TabDiagnostic, QStringLiteral("Diagnostic Detail"));
    PageControl->addTab(TabOrder, QStringLiteral("Order Detail"));
    PageControl->addTab(TabAdmin, QStringLiteral("Administration Detail"));

    DBRichEditNotes = Named<QTextEdit>(this, "DBRichEditNotes");
    CheckBoxWordWrap = Named<QCheckBox>(this, "CheckBoxWordWrap");
    CheckBoxWordWrap->setText(QStringLiteral("Word Wrap"));
    LabelAttachment = Named<QLabel>(this, "LabelAttachment");
    LabelAttachment->setText(QStringLiteral("* Has Attachment *"));
    LabelAttachment->hide();
    BitBtnAttachment = NamedButton(this, "BitBtnAttachment", QStringLiteral("Attachment..."));
    auto *attachmentMenu = new QMenu(BitBtnAttachment);
    ActionAttach = attachmentMenu->addAction(QStringLiteral("Attach PDF"));
    ActionView = attachmentMenu->addAction(QStringLiteral("View PDF"));
    ActionDelete = attachmentMenu->addAction(QStringLiteral("Delete Attachment"));
    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxWordWrap);
    buttons->addWidget(LabelAttachment);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnAttachment, BitBtnPrint, BitBtnOK, BitBtnCancel})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addWidget(DBRichEditNotes, 1);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &TFormLabDetail::OKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TFormLabDetail::CancelClick);
    connect(BitBtnPrint, &QPushButton::clicked, this, &TFormLabDetail::PrintClick);
    // The menu opens upwards: its height is taken from the top edge of the button, so with the
    // button at 700 and a menu 90 high it starts at 610.
    connect(BitBtnAttachment, &QPushButton::clicked, this, [this, attachmentMenu] {
        // Just above the button.
        const QPoint corner = BitBtnAttachment->mapToGlobal(QPoint(0, 0));
        attachmentMenu->popup(corner - QPoint(0, attachmentMenu->sizeHint().height()));
    });
    connect(ActionAttach, &QAction::triggered, this, &TFormLabDetail::AttachClick);
    connect(ActionView, &QAction::triggered, this, &TFormLabDetail::ViewPDF);
    connect(ActionDelete, &QAction::triggered, this, &TFormLabDetail::DeleteAttachment);
    // Connected to clicked, which setChecked does not emit, so loading a row or taking back a
    // refused tick never asks for the PIN.
    connect(DBCheckBoxReviewed, &QCheckBox::clicked, this, &TFormLabDetail::ReviewedClick);
    // The activated signal comes from the user's choice only; filling the list in
    // LoadProcedureAlternatives does not change the lab.
    connect(ComboProcedure, &QComboBox::activated, this, &TFormLabDetail::VariantChosen);
    // These signals come when the user presses Enter or leaves the box, not from setText, so code
    // that fills one of these boxes must call the handler itself, as PickInto does.
    connect(DBEditCPT, &QLineEdit::editingFinished, this, &TFormLabDetail::ProcedureLeft);
    connect(DBEditFacility, &QLineEdit::editingFinished, this,
            [this] { LabLeft(DBEditFacility); });
    connect(DBEditAdminFacility, &QLineEdit::editingFinished, this,
            [this] { LabLeft(DBEditAdminFacility); });
    // Requested By and Ordering Provider are the one ORDERBY of the order, on two pages.
    for (auto [from, to] : {std::pair{DBEditRequestedBy, DBEditOrderBy},
                            std::pair{DBEditOrderBy, DBEditRequestedBy}})
        connect(from, &QLineEdit::textChanged, this, [this, to = to](const QString &text) {
            // Setting the other box fires its own handler, which finds both texts equal and stops
            // there. Without the test the echo would set the box being typed in and move its
            // cursor to the end.
            if (to->text() != text)
                to->setText(text);
            FillDescriptions();
        });
    connect(SpinTimeUp, &QToolButton::clicked, this, [this] { StepTime(1); });
    connect(SpinTimeDown, &QToolButton::clicked, this, [this] { StepTime(-1); });
    // Wrapping affects only how the notes are shown; the text itself is not changed.
    connect(CheckBoxWordWrap, &QCheckBox::toggled, this, [this](bool wrap) {
        DBRichEditNotes->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
}

TFormLabDetail::~TFormLabDetail() = default;

TFormLabDetail *TFormLabDetail::Create()
{
    TFormLabDetail *form = nullptr;
    return CreateLocalisedForm(form);
}

// Lets the failure of a missing record reach the caller, but only after the half-built window has
// been discarded.
TFormLabDetail *TFormLabDetail::OpenAdministration(qint64 recordNumber)
{
    TFormLabDetail *form = Create();
    try {
        form->ShowAdministration(recordNumber);
    } catch (...) {
        // Marking the form as closed makes closeEvent do no more than accept, so OnClosed is not
        // called for a window that never opened.
        form->m_closed = true;
        DiscardWindow(form);
        throw;
    }
    return form;
}

// Must run before a row is opened or appended, because it opens the tables the other methods work
// on. Each takes its settings from a shared FileForm table but keeps its own position, so searches
// made here do not move the shared ones.
void TFormLabDetail::FormCreate()
{
    CloneTableSettings(TableLabs, *FileForm->Labs);
    TableLabs.Open();
    CloneTableSettings(TableTask, *FileForm->Task);
    TableTask.Open();
    const std::pair<TTable *, TTable *> lookups[] = {{&m_code, FileForm->Code},
                                                    {&m_employee, FileForm->Employee},
                                                    {&m_patient, FileForm->Patient},
                                                    {&m_connections, FileForm->LabConnection}};
    for (const auto &[own, shared] : lookups) {
        CloneTableSettings(*own, *shared);
        own->Open();
    }
    // OKClick needs the numbering to post a new row.
    m_numbering.Open();
    TPracticeOptionSet options;
    if (options.Load())
        CheckBoxWordWrap->setChecked(options.GetFlag(82));
}

// Opens an existing lab with its detail pages. Throws EDatabaseError through FormSetup when the
// record number is not found.
void TFormLabDetail::ShowLab(const QString &caption, qint64 recordNumber)
{
    m_recordNumber = recordNumber;
    m_gotoRecord = true;
    FormSetup();
    ShowDetail(caption);
}

// Appends a row with the starting values of an order and shows it. The row has no number until OK
// posts it, so the result is always -1; the record number appears later in SavedRecordNumber.
qint64 TFormLabDetail::NewLab(const QString &patient, const QString &orderBy, qint64 visit,
                              const QString &caption, const QString &category)
{
    TableLabs.Append();
    Field(TableLabs, "REVIEWED").SetAsBoolean(false);
    Field(TableLabs, "STATUS").SetAsString(QStringLiteral("N"));
    Field(TableLabs, "ABNORMAL").SetAsBoolean(false);
    Field(TableLabs, "PATIENT").SetAsString(patient);
    Field(TableLabs, "ORDERBY").SetAsString(orderBy);
    Field(TableLabs, "TYPE").SetAsString(category);
    Field(TableLabs, "DATE").SetAsDate(LabNow().date());
    Field(TableLabs, "VISIT").SetAsInteger(visit);
    // Here m_gotoRecord is not set, so FormSetup stays on the appended row instead of searching
    // for a record.
    FormSetup();
    ShowDetail(caption);
    // Tells OKClick to file a task for this order; labs opened through ShowLab or
    // ShowAdministration get none.
    NewOrder = true;
    return -1;
}

// Shows the administration page alone. Hiding page 0 is more than looks: StoreRow tests that page
// to decide which widgets are written back.
void TFormLabDetail::ShowAdministration(qint64 recordNumber)
{
    PageControl->setTabVisible(0, false);
    PageControl->setTabVisible(1, false);
    PageControl->setCurrentWidget(TabAdmin);
    m_recordNumber = recordNumber;
    m_gotoRecord = true;
    FormSetup();
    LoadProcedureAlternatives(Text(TableLabs, "CPT"));
    setWindowTitle(TranslateText(QStringLiteral("Lab Administration")));
    ShowMDIChild(this);
}

// Brings the row into a state that accepts changes and fills the widgets from it.
void TFormLabDetail::FormSetup()
{
    if (m_gotoRecord && !GotoRecordNumber(TableLabs, m_recordNumber))
        throw EDatabaseError(TranslateText(QStringLiteral("Record not found.")));
    // Only a browsed row is switched to Edit. An appended row must stay in Insert, because OKClick
    // tests that state to decide whether a lab number is needed.
    if (TableLabs.State() == TDataSetState::Browse)
        TableLabs.Edit();
    LoadRow();
}

// Expects LoadRow to have run, since the procedure list is built from the text of the CPT box.
void TFormLabDetail::ShowDetail(const QString &caption)
{
    PageControl->setTabVisible(1, true);
    PageControl->setTabVisible(2, true);
    PageControl->setCurrentWidget(TabDiagnostic);
    setWindowTitle(caption);
    LoadProcedureAlternatives(DBEditCPT->text().trimmed());
    ShowMDIChild(this);
}

// Copies the row to the widgets without changing the row. Later steps depend on earlier ones: the
// descriptions are looked up from the filled boxes, and the review rule reads the tick.
void TFormLabDetail::LoadRow()
{
    const QString patient = Text(TableLabs, "PATIENT");
    DBEditPatient->setText(patient);
    m_patient.SetIndexName(QStringLiteral("CODE"));
    // A known patient is shown by name and can no longer be changed here; an empty or unknown code
    // leaves the box and its list button open for entry.
    const bool known = !patient.isEmpty() && m_patient.FindKey({patient});
    DBEditPatient->setVisible(!known);
    ListButtons.value(DBEditPatient)->setVisible(!known);
    LabelPatientName->setVisible(known);
    LabelPatientName->setText(known ? Text(m_patient, "FULLNAME") : QString());
    LabelAdminPatient->setText(LabelPatientName->text());
    DBEditDate->setText(DateText(Field(TableLabs, "DATE").AsDate()));
    DBCheckBoxReviewed->setChecked(Field(TableLabs, "REVIEWED").AsBoolean());
    LabelReviewer->setText(TLabOrderRules::ReviewerName(m_employee, Text(TableLabs, "REV_DR")));
    ShowCode(ComboStatus, Text(TableLabs, "STATUS"));
    ShowCode(ComboAdminStatus, Text(TableLabs, "STATUS"));
    DBCheckBoxAbnormal->setChecked(Field(TableLabs, "ABNORMAL").AsBoolean());
    ShowCode(ComboCategory, Text(TableLabs, "TYPE"));
    ShowCode(ComboBilling, Text(TableLabs, "BILLING"));
    DBEditRecorded->setText(Text(TableLabs, "RECORDED"));
    DBEditDiag->setText(Text(TableLabs, "DIAG"));
    // Setting this box also fills DBEditRequestedBy through their shared textChanged handler, so
    // that one is not loaded separately.
    DBEditOrderBy->setText(Text(TableLabs, "ORDERBY"));
    DBEditCPT->setText(Text(TableLabs, "CPT"));
    DBEditAdmin->setText(Text(TableLabs, "ADMIN"));
    DBEditFacility->setText(Text(TableLabs, "FACILITY"));
    DBEditAdminFacility->setText(Text(TableLabs, "FACILITY"));
    DBEditConnect->setText(Text(TableLabs, "CONNECT"));
    DBMemoOrdNotes->setPlainText(Field(TableLabs, "ORD_NOTES").AsString());
    DBEditSpecID->setText(Text(TableLabs, "SPECID"));
    const QDate collected = Field(TableLabs, "COLDATE").AsDate();
    // A row without a collection date leaves the box empty rather than showing an invalid date.
    DBEditColDate->setText(collected.isValid() ? DateToShortText(collected) : QString());
    SetCollectionTime(int(Field(TableLabs, "COLTIME").AsInteger()));
    // The notes are kept as rich text (the import writes them so); they are shown as their
    // text and written back only when changed, so untouched notes keep their formatting.
    QString notes = Field(TableLabs, "NOTES").AsString();
    // Only text that starts with the RTF marker is converted; anything else is shown as it stands.
    if (notes.startsWith(QStringLiteral("{\\rtf"))) {
        notes = TRtfDocument::FromRtf(notes.toLatin1()).PlainText();
        // One line end at the close of the converted text is dropped, so the box does not show an
        // extra empty line.
        if (notes.endsWith(u'\n'))
            notes.chop(1);
    }
    DBRichEditNotes->setPlainText(notes);
    // Read back from the widget rather than copied from notes, so StoreRow later compares two
    // texts that went through the same widget and sees only real edits.
    m_notesShown = DBRichEditNotes->toPlainText();
    // The PDF is held here while the window is open; attaching or deleting changes this copy, and
    // the row gets it in StoreRow.
    m_attachment = Field(TableLabs, "ATTACHMENT").AsBytes();
    FillDescriptions();
    UpdateAttachment();
    ApplyReviewRule();
}

// Looks up the words for the codes now in the boxes. It runs on each change of the provider, so a
// title can come and go while a code is being typed.
void TFormLabDetail::FillDescriptions()
{
    LabelRequestedBy->setText(TLabOrderRules::EmployeeTitle(
        m_employee, DBEditRequestedBy->text().trimmed().toUpper()));
    LabelCPTDesc->setText(
        TLabOrderRules::CodeField(m_code, DBEditCPT->text().trimmed(), QStringLiteral("DESC")));
}

// Follows m_attachment, not the stored field, so the label and menu also reflect a PDF that was
// attached or deleted but not yet saved.
void TFormLabDetail::UpdateAttachment()
{
    LabelAttachment->setVisible(!m_attachment.isEmpty());
    ActionAttach->setText(m_attachment.isEmpty() ? QStringLiteral("Attach PDF")
                                                 : QStringLiteral("Replace PDF"));
    ActionView->setEnabled(!m_attachment.isEmpty());
}

// Moves the widgets' values to the pending row but does not post it. The table must already be in
// Edit or Insert state, and collectedOn must come from ReadCollectionDate.
void TFormLabDetail::StoreRow(const QDate &collectedOn)
{
    const auto set = [this](const char *name, const QString &value) {
        Field(TableLabs, name).SetAsString(value);
    };
    // The box also counts when neither widget is visible, as when another page is in front.
    // LoadRow puts the stored code in the box even while it is hidden, so the patient is not lost.
    if (DBEditPatient->isVisible() || !LabelPatientName->isVisible())
        set("PATIENT", DBEditPatient->text().trimmed().toUpper());
    // A text that is no date, such as 02/30/2024, leaves the stored lab date as it was.
    const QDate date = QDate::fromString(DBEditDate->text(), QStringLiteral("MM/dd/yyyy"));
    if (date.isValid())
        Field(TableLabs, "DATE").SetAsDate(date);
    // ShowAdministration hides page 0, so its visibility tells which set of status and lab widgets
    // the user was working with.
    const bool adminOnly = !PageControl->isTabVisible(0);
    if (!adminOnly) {
        set("STATUS", ChosenCode(ComboStatus));
        Field(TableLabs, "ABNORMAL").SetAsBoolean(DBCheckBoxAbnormal->isChecked());
        set("TYPE", ChosenCode(ComboCategory));
        set("RECORDED", DBEditRecorded->text().trimmed().toUpper());
        set("DIAG", DBEditDiag->text().trimmed());
        set("ORDERBY", DBEditOrderBy->text().trimmed().toUpper());
        set("CPT", DBEditCPT->text().trimmed().toUpper());
        set("ADMIN", DBEditAdmin->text().trimmed().toUpper());
        set("FACILITY", DBEditFacility->text().trimmed().toUpper());
        set("ORD_NOTES", DBMemoOrdNotes->toPlainText());
        // Changed notes are written as new RTF built from the plain text, and emptied notes as an
        // empty string.
        if (DBRichEditNotes->toPlainText() != m_notesShown) {
            TRtfDocument notes;
            if (!DBRichEditNotes->toPlainText().isEmpty())
                notes.AddParagraph(DBRichEditNotes->toPlainText());
            set("NOTES", notes.IsEmpty() ? QString() : QString::fromLatin1(notes.ToRtf()));
        }
    } else {
        set("STATUS", ChosenCode(ComboAdminStatus));
        set("FACILITY", DBEditAdminFacility->text().trimmed().toUpper());
    }
    set("CONNECT", DBEditConnect->text().trimmed().toUpper());
    set("BILLING", ChosenCode(ComboBilling));
    set("SPECID", DBEditSpecID->text().trimmed());
    // The order file's request date (OBR-7) is the collection date: an emptied box empties it.
    if (collectedOn.isValid())
        Field(TableLabs, "COLDATE").SetAsDate(collectedOn);
    else
        Field(TableLabs, "COLDATE").Clear();
    // An empty m_attachment is stored as well, which is how a deleted PDF leaves the row.
    Field(TableLabs, "ATTACHMENT").SetValue(m_attachment);
    // Comes after ADMIN has been stored from its box, so the current employee is only the fallback
    // for an empty one. OKClick takes the task's ADMIN from this field.
    if (Text(TableLabs, "ADMIN").isEmpty())
        set("ADMIN", CurrentEmployee);
    set("ORDCODE", ComboProcedure->currentText().trimmed());
}

// Fills the list with the alternatives of procedure and selects the code already ordered, or
// procedure itself when ORDCODE is empty.
void TFormLabDetail::LoadProcedureAlternatives(const QString &procedure)
{
    ComboProcedure->clear();
    ComboProcedure->addItems(TLabOrderRules::ProcedureAlternatives(m_code, procedure));
    const QString ordered = Text(TableLabs, "ORDCODE");
    const QString shown = ordered.isEmpty() ? procedure : ordered;
    int index = ComboProcedure->findText(shown);
    // A code missing from the alternatives is added at the end so it can still be shown and
    // stored: with A1 and A2 in the list and B7 ordered, the count becomes 3 and index 2 is
    // selected.
    if (index < 0) {
        ComboProcedure->addItem(shown);
        index = ComboProcedure->count() - 1;
    }
    ComboProcedure->setCurrentIndex(index);
}

// A changed procedure needs a new list of alternatives as well as a new description.
void TFormLabDetail::ProcedureLeft()
{
    LoadProcedureAlternatives(DBEditCPT->text().trimmed().toUpper());
    FillDescriptions();
}

// Moves both lab boxes to the lab that the chosen code names in ORD_FAC.
void TFormLabDetail::VariantChosen()
{
    const QString facility = TLabOrderRules::CodeField(m_code, ComboProcedure->currentText(),
                                                       QStringLiteral("ORD_FAC"));
    m_code.SetIndexName(QStringLiteral("CODE"));
    // A code that is not in the code table has no lab to offer, so the boxes keep theirs.
    if (!m_code.FindKey({ComboProcedure->currentText()}))
        return;
    DBEditAdminFacility->setText(facility);
    DBEditFacility->setText(facility);
}

// Copies the lab to both pages, which keeps the two boxes equal whichever of them StoreRow reads.
void TFormLabDetail::LabLeft(QLineEdit *edit)
{
    const QString facility = edit->text().trimmed().toUpper();
    DBEditFacility->setText(facility);
    DBEditAdminFacility->setText(facility);
    const QString connection = TLabOrderRules::ConnectionOfLab(m_connections, facility);
    // A lab without a connection leaves the connection box as it is, so one entered by hand is not
    // wiped.
    if (!connection.isEmpty())
        DBEditConnect->setText(connection);
}

// Returns false after showing the error and bringing the user to the faulty box. The page is
// switched first because a box on a hidden page cannot take the focus.
bool TFormLabDetail::ReadCollectionDate(QDate &date)
{
    try {
        date = EditTextToDate(DateEditText(DBEditColDate));
    } catch (const EConvertError &error) {
        PageControl->setCurrentWidget(TabAdmin);
        DBEditColDate->setFocus();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

// Splits the digits after the second one, so 0930 is shown as 09:30, with the half of the day in
// its own box.
void TFormLabDetail::SetCollectionTime(int hhmm)
{
    const TCollectionTime shown = TLabOrderRules::ShowCollectionTime(hhmm);
    EditTime->setText(shown.Digits.left(2) + u':' + shown.Digits.mid(2));
    ComboAmPm->setCurrentText(shown.AmPm);
}

// Gives the entered digits alone: 09:30 becomes 0930, and a time that is not filled in gives fewer
// digits or none.
QString TFormLabDetail::TimeDigits() const
{
    QString digits = EditTime->text();
    digits.remove(u':').remove(u'_');
    return digits.trimmed();
}

// Reads the shown time into the same number that OKClick stores in COLTIME, steps it and shows the
// result, so the buttons change the widgets and not the row.
void TFormLabDetail::StepTime(int minutes)
{
    SetCollectionTime(TLabOrderRules::StepCollectionTime(
        TLabOrderRules::ReadCollectionTime(TimeDigits(), ComboAmPm->currentText()),
        minutes));
}

// Writes the review straight to the pending row, which FormSetup has made editable; Cancel still
// drops it with the rest.
void TFormLabDetail::ReviewedClick()
{
    if (DBCheckBoxReviewed->isChecked()) {
        // A reviewer already in the row is kept with the date. Otherwise the PIN must be
        // confirmed, and a refusal takes the tick back before any field has been set.
        if (Text(TableLabs, "REV_DR").isEmpty()) {
            if (!ConfirmSignaturePin()) {
                DBCheckBoxReviewed->setChecked(false);
                ApplyReviewRule();
                return;
            }
            Field(TableLabs, "REV_DR").SetAsString(CurrentEmployee);
            Field(TableLabs, "REV_DATE").SetAsDate(LabNow().date());
        }
        Field(TableLabs, "REVIEWED").SetAsBoolean(true);
    } else {
        // Unticking clears the reviewer and the date too, so the next tick asks for the PIN and
        // records a new review.
        Field(TableLabs, "REVIEWED").SetAsBoolean(false);
        Field(TableLabs, "REV_DR").SetAsString(QString());
        Field(TableLabs, "REV_DATE").SetValue(QVariant());
    }
    LabelReviewer->setText(TLabOrderRules::ReviewerName(m_employee, Text(TableLabs, "REV_DR")));
    ApplyReviewRule();
}

// Locks the listed fields while the lab stands reviewed by somebody other than the current
// employee, and opens them again otherwise. It must be called after each change of the tick or of
// REV_DR.
void TFormLabDetail::ApplyReviewRule()
{
    const bool closed = TLabOrderRules::ReviewedByOther(
        DBCheckBoxReviewed->isChecked(), Text(TableLabs, "REV_DR"), CurrentEmployee);
    for (QLineEdit *edit : {DBEditDate, DBEditOrderBy, DBEditRequestedBy, DBEditRecorded,
                            DBEditFacility, DBEditCPT})
        edit->setReadOnly(closed);
    DBRichEditNotes->setReadOnly(closed);
    // DBEditDate is left out of this loop because it has no entry in ListButtons, and value would
    // return a null button for it.
    for (QLineEdit *edit : {DBEditOrderBy, DBEditRequestedBy, DBEditRecorded, DBEditFacility,
                            DBEditCPT})
        ListButtons.value(edit)->setEnabled(!closed);
    for (QWidget *widget : std::initializer_list<QWidget *>{ComboStatus, ComboCategory,
                                                            DBCheckBoxAbnormal})
        widget->setEnabled(!closed);
}

// Opens the list that belongs to edit and puts the chosen code in the box. The lists leave their
// choice as the current record of a shared FileForm table, so it is read right after the list
// returns; on cancel code stays empty and nothing changes.
void TFormLabDetail::PickInto(QLineEdit *edit)
{
    // Keeps F5 from changing a box that ApplyReviewRule has locked, since a read-only box still
    // receives keys.
    if (edit->isReadOnly())
        return;
    edit->setFocus();
    QString code;
    if (edit == DBEditDiag) {
        TDiagnosisForm *list = nullptr;
        CreateLocalisedForm(list);
        std::unique_ptr<TDiagnosisForm> owner(list);
        if (list->SelectCode(edit->text().trimmed()) == 13)
            code = Field(*FileForm->Diagnosis, "CODE").AsString();
    } else if (edit == DBEditPatient) {
        // Text that starts with an asterisk is not used as a search, and the patient list then
        // opens without one.
        const QString search = edit->text().startsWith(u'*') ? QString() : edit->text();
        if (ShowPatientList(search, 0) == PickAccepted)
            code = Field(*FileForm->Patient, "CODE").AsString();
    } else if (edit == DBEditCPT) {
        if (PickFromRegisteredList(14, edit) == PickAccepted)
            code = Field(*FileForm->Code, "CODE").AsString();
    } else if (edit == DBEditFacility || edit == DBEditAdminFacility) {
        TContactList *list = nullptr;
        CreateLocalisedForm(list);
        std::unique_ptr<TContactList> owner(list);
        if (list->PickContact(edit->text(), LabsOnlyView, 0) == PickAccepted)
            code = Field(*FileForm->Contact, "CODE").AsString();
        // The shared table is set to the CODE index whether or not a contact was picked, and only
        // after the choice has been read.
        FileForm->Contact->SetIndexName(QStringLiteral("CODE"));
    } else if (edit == DBEditConnect) {
        if (TLabConnectionList::Execute(edit->text(), 0) == PickAccepted)
            code = Field(*FileForm->LabConnection, "CODE").AsString();
    } else {
        // The boxes left over, Recorded By, Requested By, Ordering Provider and Administration,
        // all take an employee code.
        if (PickFromRegisteredList(5, edit) == PickAccepted)
            code = Field(*FileForm->Employee, "EMPLOYEE").AsString();
        FileForm->Employee->SetIndexName(QStringLiteral("EMPLOYEE"));
    }
    code = code.trimmed();
    if (code.isEmpty())
        return;
    edit->setText(code);
    // A diagnosis is chosen on the way to naming who asked for the order.
    if (edit == DBEditDiag)
        DBEditRequestedBy->setFocus();
    // The setText call above does not raise editingFinished, so the follow-up work for a procedure
    // or a lab has to be started here.
    if (edit == DBEditCPT)
        ProcedureLeft();
    else if (edit == DBEditFacility || edit == DBEditAdminFacility)
        LabLeft(edit);
    FillDescriptions();
}

bool TFormLabDetail::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        // Only boxes with a list swallow the key; in any other case F5 goes on as usual.
        if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && ListButtons.contains(edit)) {
            PickInto(edit);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormLabDetail::AttachClick()
{
    TFileDialog dialog(this, QString(), DataRoot, QStringLiteral("*.pdf"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // A cancelled dialog and an empty selection both end here, so constFirst below always has a
    // file to return.
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    AttachPDF(dialog.selectedFiles().constFirst());
}

void TFormLabDetail::ViewPDF()
{
    // Shows the PDF held by the window, so one that was just attached can be viewed before it is
    // saved.
    ViewLabAttachment(m_attachment, Text(TableLabs, "PATIENT"));
}

// Writes the PDF to a temporary file and opens it with OpenDocument. Returns false when there is
// no PDF, no folder or the file cannot be opened for writing.
bool ViewLabAttachment(const QByteArray &pdf, const QString &patient)
{
    const QString folder = PrivateTempFolder();
    if (pdf.isEmpty() || folder.isEmpty())
        return false;
    // The folder is the user's own and goes with the program; the name only tells the
    // documents of two patients apart, and no code may lead it out of the folder.
    QString name = CurrentEmployee.trimmed() + patient.trimmed();
    // Both kinds of slash become underscores, so employee JD and patient A/12 give JDA_12.pdf.
    name.replace(u'/', u'_').replace(u'\\', u'_');
    // The name is joined to the folder without a separator, so the folder must end with one.
    // Viewing again for the same patient overwrites the earlier file.
    QFile file(folder + name + QStringLiteral(".pdf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
        return false;
    }
    file.write(pdf);
    // Closing writes out what is still buffered, so the viewer finds the whole document.
    file.close();
    return OpenDocument(file.fileName());
}

// Reads the whole file into m_attachment. With an empty name or a file that cannot be opened, the
// present attachment stays.
void TFormLabDetail::AttachPDF(const QString &fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    m_attachment = file.readAll();
    UpdateAttachment();
}

void TFormLabDetail::DeleteAttachment()
{
    // Anything but Yes, including closing the question, keeps the PDF.
    if (TranslatedMessageDlg(QStringLiteral("Delete attached PDF?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    m_attachment.clear();
    UpdateAttachment();
}

// The notes and the review tick come from the window, while patient, dates and reviewer come from
// the pending row, where ReviewedClick has already put a new review.
void TFormLabDetail::PrintClick()
{
    TLabReportInput input;
    input.Notes = DBRichEditNotes->toPlainText();
    input.Patient = Text(TableLabs, "PATIENT");
    input.Reviewed = DBCheckBoxReviewed->isChecked();
    input.ReviewDate = Field(TableLabs, "REV_DATE").AsDate();
    input.Reviewer = Text(TableLabs, "REV_DR");
    input.LabDate = Field(TableLabs, "DATE").AsDate();
    PrintLabReport(input, this);
}

// Checks, stores and posts the row, then does what depends on a saved lab: the announcement, the
// task and the link. A failing date check comes first, so it leaves the row untouched and the
// window open.
void TFormLabDetail::OKClick()
{
    QDate collectedOn;
    if (!ReadCollectionDate(collectedOn))
        return;
    if (TableLabs.State() == TDataSetState::Browse)
        TableLabs.Edit();
    Field(TableLabs, "COLTIME")
        .SetAsInteger(TLabOrderRules::ReadCollectionTime(TimeDigits(),
                                                          ComboAmPm->currentText()));
    StoreRow(collectedOn);
    qint64 lab = 0;
    if (TableLabs.State() == TDataSetState::Insert) {
        // Only a new row goes through the numbering; an existing one keeps the LAB number it has.
        lab = m_numbering.PostNew(TableLabs);
    } else {
        TableLabs.Post();
        lab = Field(TableLabs, "LAB").AsInteger();
    }
    // Set before close, so an OnClosed handler can already read which record was saved.
    SavedRecordNumber = TableLabs.RecNo();
    // Announced after the post, so that whoever reloads finds the saved row.
    TLabChanges::Announce();
    if (NewOrder) {
        TOrderTask task;
        task.Admin = Text(TableLabs, "ADMIN");
        task.Author = CurrentEmployee;
        task.Procedure = Text(TableLabs, "CPT");
        task.Description = LabelCPTDesc->text();
        task.Instructions = Field(TableLabs, "ORD_NOTES").AsString();
        task.Patient = Text(TableLabs, "PATIENT");
        task.Lab = lab;
        TLabOrderRules::PostOrderTask(TableTask, task);
        m_code.SetIndexName(QStringLiteral("CODE"));
        // The link is called only when one is set and the ordered procedure exists in the code
        // table; it receives that code's ORD_STAT.
        if (EMRLink && !task.Procedure.isEmpty() && m_code.FindKey({task.Procedure}))
            EMRLink(Text(m_code, "ORD_STAT"));
    }
    // Posting has ended the edit, so closeEvent finds nothing to cancel.
    close();
}

void TFormLabDetail::CancelClick()
{
    close();
}

// The one way out for OK, Cancel and the window's own close button. The work is done once, with
// m_closed letting a repeated close pass straight through.
void TFormLabDetail::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    m_closed = true;
    // A row still in Edit or Insert was not saved, so its changes are dropped before OnClosed
    // runs.
    if (TableLabs.Active() && TableLabs.State() != TDataSetState::Browse)
        TableLabs.Cancel();
    event->accept();
    if (OnClosed)
        OnClosed();
    // Freed once the close has run its course; the frame goes with it.
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}
