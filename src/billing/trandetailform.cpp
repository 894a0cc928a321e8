/*
 * Edits the details of one transaction line together with the four diagnoses of its bill. Two
 * TRecordControls do the field traffic: m_line for DSTran and m_bill for DSInvoice, and user
 * changes go into those records' buffers as they are made. The event filter adds the rules for
 * leaving an edit: diagnoses rebuild the line's pointer, and anesthesia times and base recompute
 * the units. FormShow must run first, since it loads the controls and remembers the diagnoses that
 * Cancel puts back. OK checks the codes and the pointer and then posts the line; the bill is left
 * unposted in either case.
 */
#include "billing/trandetailform.h"

#include "billing/diagnosisform.h"
#include "billing/itemdetailrules.h"
#include "billing/recordcontrols.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/autofill.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/messagedlg.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char *text) { return TranslateText(QLatin1String(text)); }

// A null table counts as not being in edit, so callers need no test of their own before Post or
// Cancel.
bool InEdit(const TTable *table)
{
    return table
           && (table->State() == TDataSetState::Edit || table->State() == TDataSetState::Insert);
}

// The text comes back with its padding; callers that compare it trim it themselves.
QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

const QString InvalidMinutes = QStringLiteral("Invalid minutes format.  Must be '00:00:00'");

} // namespace

// The lambdas read DSTran and DSInvoice at each use, so the tables can be set after the window is
// built, as long as they are in place before FormShow loads the controls.
TTranDetailForm::TTranDetailForm(QWidget *parent)
    : QDialog(parent),
      m_line(new TRecordControls([this] { return DSTran; })),
      m_bill(new TRecordControls([this] { return DSInvoice; }))
{
    setObjectName(QStringLiteral("TranDetailForm"));
    setWindowTitle(Tr("Item Detail Options"));
    const auto error = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };
    m_line->OnError = error;
    m_bill->OnError = error;
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);

    auto *diagnoses = new QGroupBox(Tr("Diagnosis for this Bill"), this);
    auto *diagLayout = new QFormLayout(diagnoses);
    for (int i = 0; i < 4; ++i) {
        // The array counts from 0, the names and fields from 1: DBEditDiag[0] edits DIAG1 of the
        // bill. The line's own DIAG, edited by DBEditPointer below, is the pointer to these four.
        DBEditDiag[i] = m_bill->Text(diagnoses, QStringLiteral("DBEditDiag%1").arg(i + 1),
                                     QStringLiteral("DIAG%1").arg(i + 1), 10);
        // The filter gives the edit its F5 list and the rule that runs when it is left.
        DBEditDiag[i]->installEventFilter(this);
        diagLayout->addRow(QStringLiteral("%1.").arg(i + 1), DBEditDiag[i]);
    }
    top->addWidget(diagnoses);

    auto *claim = new QFormLayout;
    top->addLayout(claim);
    DBEditPointer = m_line->Text(this, QStringLiteral("DBEditPointer"), QStringLiteral("DIAG"), 10);
    DBEditPointer->installEventFilter(this);
    claim->addRow(Tr("Diagnosis for this Item (1-4)"), DBEditPointer);
    DBEditTos = m_line->Text(this, QStringLiteral("DBEditTos"), QStringLiteral("MED_TOS"), 10);
    DBEditTos->installEventFilter(this);
    claim->addRow(Tr("Type of Service"), DBEditTos);
    claim->addRow(Tr("EPSDT"), m_line->Text(this, QStringLiteral("DBEditEpsdt"),
                                            QStringLiteral("EPSDT"), 3));
    claim->addRow(Tr("COB"), m_line->Text(this, QStringLiteral("DBEditCob"),
                                          QStringLiteral("COB"), 3));
    claim->addRow(Tr("Local Use"), m_line->Text(this, QStringLiteral("DBEditLocal"),
                                                QStringLiteral("LOCAL"), 10));

    auto *units = new QFormLayout;
    top->addLayout(units);
    DBEditUnits = m_line->Text(this, QStringLiteral("DBEditUnits"), QStringLiteral("UNITS"));
    DBEditAnestStart = m_line->Text(this, QStringLiteral("DBEditAnestStart"),
                                    QStringLiteral("ANESTTIME1"), 10);
    DBEditAnestEnd = m_line->Text(this, QStringLiteral("DBEditAnestEnd"),
                                  QStringLiteral("ANESTTIME2"), 10);
    DBEditAnestBase = m_line->Text(this, QStringLiteral("DBEditAnestBase"),
                                   QStringLiteral("ANEST_BASE"));
    units->addRow(Tr("Total Units"), DBEditUnits);
    units->addRow(Tr("Anesthesia Start Time"), DBEditAnestStart);
    units->addRow(Tr("Anesthesia End Time"), DBEditAnestEnd);
    units->addRow(Tr("Base Units"), DBEditAnestBase);
    for (QLineEdit *edit : {DBEditUnits, DBEditAnestStart, DBEditAnestEnd, DBEditAnestBase})
        edit->installEventFilter(this);

    auto *switches = new QGridLayout;
    layout->addLayout(switches);
    DBCheckBoxBillPat = m_line->Check(this, QStringLiteral("DBCheckBoxBillPat"),
                                      Tr("Bill Patient Only"), QStringLiteral("BILL_PAT"));
    DBCheckBoxBillIns = m_line->Check(this, QStringLiteral("DBCheckBoxBillIns"),
                                      Tr("Bill Insurance Only"), QStringLiteral("BILL_INS"));
    switches->addWidget(DBCheckBoxBillPat, 0, 0);
    switches->addWidget(DBCheckBoxBillIns, 0, 1);
    const struct
    {
        const char *name, *caption, *field;
    } checks[] = {{"DBCheckBoxNever", "Never Bill", "BILL_NEVER"},
                  {"DBCheckBoxDeduct", "Consider Deductible", "DEDUCT"},
                  {"DBCheckBoxTaxable", "Taxable", "TAXABLE"},
                  {"DBCheckBoxNoteStmt", "Note on Statement", "NOTE_STMT"},
                  {"DBCheckBoxNoteIns", "Note on Insurance", "NOTE_INS"}};
    // Cells 0 and 1 hold the two bill switches. Cell 2 is row 1, column 0; the five boxes end at
    // cell 6, in row 3, column 0, and Emergency takes cell 7 beside it.
    int cell = 2;
    for (const auto &check : checks) {
        switches->addWidget(m_line->Check(this, QLatin1String(check.name), Tr(check.caption),
                                          QLatin1String(check.field)),
                            cell / 2, cell % 2);
        ++cell;
    }
    // EMG holds the text Y or N and not a boolean, so this box is not one of m_line's: FormShow
    // sets it and EmergencyClick stores it.
    CheckBoxEmergency = new QCheckBox(Tr("Emergency"), this);
    CheckBoxEmergency->setObjectName(QStringLiteral("CheckBoxEmergency"));
    switches->addWidget(CheckBoxEmergency, cell / 2, cell % 2);
    connect(CheckBoxEmergency, &QCheckBox::clicked, this, &TTranDetailForm::EmergencyClick);
    // Runs after the clicked box has been stored, so only the opposite switch is left to deal
    // with.
    m_line->OnChanged = [this](const QString &field) {
        if (field == u"BILL_PAT")
            BillSwitchClick(DBCheckBoxBillPat);
        else if (field == u"BILL_INS")
            BillSwitchClick(DBCheckBoxBillIns);
    };

    // The focus buttons carry the shortcuts; their edits' labels give theirs up, since one
    // key cannot serve both.
    const auto label = [](const char *caption) { return Tr(caption).remove(u'&'); };
    auto *amounts = new QFormLayout;
    layout->addLayout(amounts);
    DBEditPatResp = m_line->Text(this, QStringLiteral("DBEditPatResp"), QStringLiteral("PAT_RESP"));
    amounts->addRow(label("Patient &Responsibility"), DBEditPatResp);
    DBEditAgeDate = m_line->Date(this, QStringLiteral("DBEditAgeDate"), QStringLiteral("AGE_DATE"));
    amounts->addRow(label("Patient &Aging Date"), m_line->DateRow(DBEditAgeDate));
    amounts->addRow(Tr("Adjudicated On"),
                    m_line->DateRow(m_line->Date(this, QStringLiteral("DBEditAdjDate"),
                                                 QStringLiteral("ADJ_DATE"))));
    DBEditPriAllow =
        m_line->Text(this, QStringLiteral("DBEditPriAllow"), QStringLiteral("PRI_ALLOW"));
    amounts->addRow(label("Allowed by &Primary Ins."), DBEditPriAllow);
    DBEditSecAllow =
        m_line->Text(this, QStringLiteral("DBEditSecAllow"), QStringLiteral("SEC_ALLOW"));
    amounts->addRow(label("Allowed by &Secondary"), DBEditSecAllow);
    for (int i = 1; i <= 5; ++i)
        amounts->addRow(Tr("Local %1").arg(i),
                        m_line->Text(this, QStringLiteral("DBEditLocal%1").arg(i),
                                     QStringLiteral("LOCAL%1").arg(i), 20));
    // The empty first entry lets the user take a group away again; an empty code is then stored.
    amounts->addRow(Tr("Adjustment Group"),
                    m_line->Coded(this, QStringLiteral("DBComboBoxAdjGroup"),
                                  QStringLiteral("ADJ_GROUP"),
                                  {{QString(), QString()},
                                   {QStringLiteral("CO"), Tr("Contractual Obligations")},
                                   {QStringLiteral("PR"), Tr("Patient Responsibility")},
                                   {QStringLiteral("CR"), Tr("Correction and Reversals")},
                                   {QStringLiteral("OA"), Tr("Other Adjustments")},
                                   {QStringLiteral("PI"), Tr("Payor Initiated Reductions")}}));
    DBEditAdjRsn = m_line->Text(this, QStringLiteral("DBEditAdjRsn"), QStringLiteral("ADJ_RSN"), 10);
    DBEditAdjRsn->installEventFilter(this);
    amounts->addRow(Tr("Adjustment Reason Code"), DBEditAdjRsn);

    // One panel serves all six type-ahead edits, so there is at most one offer at a time.
    const TAutoFillPanel autoFill = CreateAutoFillPanel(this);
    // The lookup table is asked for at each key typed; without a FileForm the lookup gets null and
    // offers nothing.
    for (QLineEdit *edit : DBEditDiag)
        m_bill->TypeAhead(edit, [] { return FileForm ? PracticeData().Diagnosis : nullptr; },
                          QString(), autoFill);
    m_line->TypeAhead(DBEditTos, [] { return FileForm ? PracticeData().Lookup : nullptr; },
                      QStringLiteral("3"), autoFill);
    m_line->TypeAhead(DBEditAdjRsn, [] {
        if (!FileForm)
            return static_cast<TTable *>(nullptr);
        // The reasons table is opened at the first lookup that needs it. A failure to open is
        // caught in TypeAhead, which hides the panel.
        TTable *reasons = PracticeData().AdjustmentLookup;
        if (!reasons->Active())
            reasons->Open();
        return reasons;
    }, QStringLiteral("27"), autoFill);

    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [&](QPushButton *&target, const char *name, const char *caption) {
        target = new QPushButton(Tr(caption), this);
        target->setObjectName(QLatin1String(name));
        // In a dialog, Enter in an edit would otherwise press an auto-default button.
        target->setAutoDefault(false);
        buttons->addWidget(target);
    };
    const auto focusButton = [&](QPushButton *&target, const char *name, const char *caption,
                                 QLineEdit *edit) {
        button(target, name, caption);
        connect(target, &QPushButton::clicked, edit, [edit] {
            if (edit->isVisible())
                edit->setFocus(Qt::ShortcutFocusReason);
        });
    };
    focusButton(BitBtnPatResp, "BitBtnPatResp", "Pat. &Resp.", DBEditPatResp);
    focusButton(BitBtnPriAllow, "BitBtnPriAllow", "&Pri. Allow", DBEditPriAllow);
    focusButton(BitBtnSecAllow, "BitBtnSecAllow", "&Sec. Allow", DBEditSecAllow);
    focusButton(BitBtnAgeDate, "BitBtnAgeDate", "&Aging Date", DBEditAgeDate);
    buttons->addStretch();
    button(BitBtnOK, "BitBtnOK", "&OK");
    button(BitBtnCancel, "BitBtnCancel", "&Cancel");
    button(BitBtnDefault, "BitBtnDefault", "&Make  Default Diagnosis");
    if (LanguageName.isEmpty())
        BitBtnDefault->setToolTip(
            Tr("Make the diagnosis for this bill the patient's default diagnosis."));
    connect(BitBtnOK, &QPushButton::clicked, this, &TTranDetailForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TTranDetailForm::BitBtnCancelClick);
    connect(BitBtnDefault, &QPushButton::clicked, this, &TTranDetailForm::BitBtnDefaultClick);
}

// The two control sets are not QObject children, so the window deletes them itself. The edits they
// made belong to the window and go after them.
TTranDetailForm::~TTranDetailForm()
{
    delete m_line;
    delete m_bill;
}

// Loads both records and prepares the state for Cancel. It has to run at each showing, because the
// remembered diagnoses and m_closing belong to one showing only.
void TTranDetailForm::FormShow()
{
    CenterForm(this);
    m_line->Load();
    m_bill->Load();
    // From here on, focus changes run the exit rules again, even if the window was closed before.
    m_closing = false;
    const bool haveBill = DSInvoice && DSInvoice->Active() && DSInvoice->HasRecord();
    // RestoreDiagnoses compares with these texts, so they are kept exactly as the fields give
    // them, padding included. Without a bill record they are empty.
    for (int i = 0; i < 4; ++i)
        m_diagnosesOnShow[i] =
            haveBill ? DSInvoice->FieldByName(QStringLiteral("DIAG%1").arg(i + 1)).AsString()
                     : QString();
    if (DSTran && DSTran->HasRecord())
        CheckBoxEmergency->setChecked(Text(*DSTran, "EMG").trimmed() == u"Y");
    // The first diagnosis gets the focus unless StartField names another edit: DIAG3 selects
    // DBEditDiag[2]. A name not matched here keeps the first.
    QWidget *start = DBEditDiag[0];
    for (int i = 0; i < 4; ++i)
        if (StartField == QStringLiteral("DIAG%1").arg(i + 1))
            start = DBEditDiag[i];
    if (StartField == u"PAT_RESP")
        start = DBEditPatResp;
    start->setFocus();
}

int TTranDetailForm::ShowModal()
{
    FormShow();
    return ExecModalDialog(*this);
}

bool TTranDetailForm::LineInEdit()
{
    return m_line->PutInEdit();
}

// Works the line's pointer out again from the bill's four codes. It runs when a diagnosis edit is
// left, changed or not, so a pointer typed by hand is replaced then.
void TTranDetailForm::DiagnosisExit()
{
    if (!DSInvoice || !LineInEdit())
        return;
    DSTran->FieldByName(QStringLiteral("DIAG"))
        .SetAsString(DiagnosisPointer(Text(*DSInvoice, "DIAG1"), Text(*DSInvoice, "DIAG2"),
                                      Text(*DSInvoice, "DIAG3"), Text(*DSInvoice, "DIAG4")));
    m_line->LoadField(QStringLiteral("DIAG"));
}

// Reads both times and recomputes the units. The result is false only for a time that cannot be
// read, which is told and gets the focus; a line that cannot be edited gives true.
bool TTranDetailForm::AnesthesiaExit(QLineEdit *edit)
{
    if (!LineInEdit())
        return true;
    int seconds[2] = {0, 0};
    QLineEdit *times[2] = {DBEditAnestStart, DBEditAnestEnd};
    for (int i = 0; i < 2; ++i) {
        const std::optional<int> value = AnesthesiaSeconds(times[i]->text());
        if (!value) {
            TranslatedMessageDlg(InvalidMinutes, mtError, mbOK);
            times[i]->setFocus();
            return false;
        }
        // A text of nothing but colons and blanks counts as no time: the edit is emptied and the
        // field cleared. A typed 00:00:00 also gives 0 but has digits left, so it stays. clear()
        // fires no textEdited, so the field must be cleared separately.
        if (*value == 0 && !times[i]->text().trimmed().isEmpty()
            && times[i]->text().remove(u':').trimmed().isEmpty()) {
            times[i]->clear();
            DSTran->FieldByName(i == 0 ? QStringLiteral("ANESTTIME1")
                                       : QStringLiteral("ANESTTIME2"))
                .Clear();
        }
        seconds[i] = *value;
    }
    Q_UNUSED(edit);
    // Without a result the units stay as they are, so a total typed by hand is not wiped.
    if (const std::optional<double> units =
            AnesthesiaUnits(seconds[0], seconds[1], DBEditAnestBase->text())) {
        DSTran->FieldByName(QStringLiteral("UNITS")).SetAsFloat(*units);
        m_line->LoadField(QStringLiteral("UNITS"));
    }
    return true;
}

// Remembers the total at entry, so that UnitsExit can tell a typed change from a mere pass through
// the edit.
void TTranDetailForm::UnitsEnter()
{
    m_unitsOnEntry = TextToFloat(DBEditUnits->text());
}

// A total typed by hand takes the place of the computed one, so the times and base it no longer
// follows from are cleared.
void TTranDetailForm::UnitsExit()
{
    if (!UnitsChangedByHand(m_unitsOnEntry, TextToFloat(DBEditUnits->text())) || !LineInEdit())
        return;
    for (const char *field : {"ANESTTIME1", "ANESTTIME2", "ANEST_BASE"}) {
        DSTran->FieldByName(QLatin1String(field)).Clear();
        m_line->LoadField(QLatin1String(field));
    }
    // The new total becomes the reference, so a further exit with the same number clears nothing.
    m_unitsOnEntry = TextToFloat(DBEditUnits->text());
}

// Keeps the two switches from both being on. Checking one switches the other off; unchecking
// leaves the other alone, so both may be off.
void TTranDetailForm::BillSwitchClick(QCheckBox *box)
{
    if (!box->isChecked() || !LineInEdit())
        return;
    QCheckBox *other = box == DBCheckBoxBillPat ? DBCheckBoxBillIns : DBCheckBoxBillPat;
    // setChecked fires no clicked, so m_line does not write the change and the field is set here.
    // With Patient Only checked, BILL_INS becomes false.
    other->setChecked(false);
    DSTran->FieldByName(other == DBCheckBoxBillPat ? QStringLiteral("BILL_PAT")
                                                   : QStringLiteral("BILL_INS"))
        .SetAsBoolean(false);
}

// Stores the box as Y or N. When the line cannot be put into edit, nothing is written.
void TTranDetailForm::EmergencyClick()
{
    if (!LineInEdit())
        return;
    DSTran->FieldByName(QStringLiteral("EMG"))
        .SetAsString(CheckBoxEmergency->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
}

// Tests the bill's diagnoses against the diagnosis table. Blank codes pass; the first unknown one
// is told, gets the focus and ends the test. Without a bill there is nothing to test.
bool TTranDetailForm::CloseCheck()
{
    if (!DSInvoice)
        return true;
    // A table object of its own does the search, so the index set here and the record found do not
    // disturb the shared diagnosis table, which the type-ahead and PickDiagnosis use.
    TTable diagnoses;
    CloneTableSettings(diagnoses, *PracticeData().Diagnosis);
    diagnoses.SetIndexName(QStringLiteral("CODE"));
    diagnoses.Open();
    for (int i = 0; i < 4; ++i) {
        const QString code =
            DSInvoice->FieldByName(QStringLiteral("DIAG%1").arg(i + 1)).AsString().trimmed();
        if (code.isEmpty() || diagnoses.FindKey({code}))
            continue;
        TranslatedMessageDlg(QStringLiteral("Invalid diagnosis code entered."), mtError, mbOK);
        DBEditDiag[i]->setFocus();
        return false;
    }
    return true;
}

// Checks the pointer in the line's buffer against the bill's diagnoses. An empty refusal text
// means that it is accepted, and a missing bill or line passes.
bool TTranDetailForm::PointerCheck()
{
    if (!DSInvoice || !DSTran || !DSTran->Active() || !DSTran->HasRecord())
        return true;
    const QString refusal = DiagnosisPointerRefusal(
        Text(*DSTran, "DIAG"), Text(*DSInvoice, "DIAG1"), Text(*DSInvoice, "DIAG2"),
        Text(*DSInvoice, "DIAG3"), Text(*DSInvoice, "DIAG4"));
    if (refusal.isEmpty())
        return true;
    TranslatedMessageDlg(refusal, mtError, mbOK);
    DBEditPointer->setFocus();
    // With the whole pointer selected, the next key typed replaces it.
    DBEditPointer->selectAll();
    return false;
}

// Drops the line's unposted changes. Load is needed afterwards because the controls still show the
// dropped values.
void TTranDetailForm::CancelLine()
{
    if (InEdit(DSTran))
        DSTran->Cancel();
    m_line->Load();
}

// Puts back the diagnoses remembered by FormShow. Only a code that differs puts the bill into
// edit, so an untouched bill stays in browse. The restored codes are in the bill's buffer and are
// not posted here.
void TTranDetailForm::RestoreDiagnoses()
{
    if (!DSInvoice || !DSInvoice->Active() || !DSInvoice->HasRecord())
        return;
    for (int i = 0; i < 4; ++i) {
        const QString field = QStringLiteral("DIAG%1").arg(i + 1);
        const TField diagnosis = DSInvoice->FieldByName(field);
        if (diagnosis.AsString() == m_diagnosesOnShow[i])
            continue;
        if (!m_bill->PutInEdit())
            return;
        diagnosis.SetAsString(m_diagnosesOnShow[i]);
    }
    m_bill->Load();
}

// Undoes the line first and then the bill's diagnoses. A database error is told and not passed on,
// so the window can still close.
void TTranDetailForm::Abandon()
{
    try {
        CancelLine();
        RestoreDiagnoses();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Checks, posts the line if it has changes pending, and closes. Any refusal, from the checks or
// from the post, keeps the window open.
void TTranDetailForm::BitBtnOKClick()
{
    // Checked before the line is posted: a refused OK leaves the line as it is on file, for
    // Cancel to keep.
    if (!CloseCheck() || !PointerCheck())
        return;
    try {
        if (InEdit(DSTran))
            DSTran->Post();
    } catch (const EAbort &) {
        return;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Set before accept(), so that the focus lost while closing runs no exit rule and a close
    // event does not undo what was just posted.
    m_closing = true;
    accept();
}

void TTranDetailForm::BitBtnCancelClick()
{
    // The line and the bill's diagnoses go back to what they were when the window opened;
    // nothing of them is this window's to check then.
    Abandon();
    m_closing = true;
    reject();
}

// Closing by the frame counts as Cancel. After OK or Cancel the flag is already set and nothing is
// undone a second time.
void TTranDetailForm::closeEvent(QCloseEvent *event)
{
    if (!m_closing)
        Abandon();
    m_closing = true;
    QDialog::closeEvent(event);
}

void TTranDetailForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F12) {
        BitBtnOKClick();
        return;
    }
    // The dialog's own Escape would call reject() without Abandon, leaving the changes in the
    // records' buffers, so the key goes through Cancel.
    if (event->key() == Qt::Key_Escape) {
        BitBtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Copies the bill's four diagnoses into the patient record and posts it at once, so a later Cancel
// of this window does not take them back.
void TTranDetailForm::BitBtnDefaultClick()
{
    if (!CloseCheck() || !PatientTable)
        return;
    try {
        // Pending client changes are posted before the patient record is touched. At the end the
        // client record is put into edit again for whoever is editing it.
        if (InEdit(ClientTable))
            ClientTable->Post();
        if (!InEdit(PatientTable))
            PatientTable->Edit();
        for (int i = 1; i <= 4; ++i) {
            const QString field = QStringLiteral("DIAG%1").arg(i);
            PatientTable->FieldByName(field).SetAsString(
                DSInvoice->FieldByName(field).AsString());
        }
        const TField pilot = PatientTable->FieldByName(QStringLiteral("PILOT_STAT"));
        // A status of 2 is kept; any other value, an existing 1 included, is set to 1.
        if (pilot.AsInteger() != 2)
            pilot.SetAsInteger(1);
        PatientTable->Post();
        if (ClientTable && ClientTable->Active() && ClientTable->HasRecord()
            && !InEdit(ClientTable))
            ClientTable->Edit();
    } catch (const EAbort &) {
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Takes a diagnosis from the list into the bill. The number counts from 0: 2 writes DIAG3 and then
// moves on to DBEditDiag[3], while 3 goes on to the Local Use edit.
void TTranDetailForm::PickDiagnosis(int number)
{
    auto list = FreshLocalisedWindow<TDiagnosisForm>();
    const int result = list->SelectCode(DBEditDiag[number]->text().trimmed());
    list.Reset();
    if (result != 13 || !m_bill->PutInEdit())
        return;
    const QString field = QStringLiteral("DIAG%1").arg(number + 1);
    // The chosen code is read from the current record of the shared diagnosis table, so nothing
    // may move that table between the list's end and this line.
    DSInvoice->FieldByName(field).SetAsString(
        PracticeData().Diagnosis->FieldByName(QStringLiteral("CODE")).AsString());
    m_bill->LoadField(field);
    // A code set by the program triggers no edit signal, so the pointer is rebuilt here directly.
    DiagnosisExit();
    if (number < 3)
        DBEditDiag[number + 1]->setFocus();
    else
        findChild<QLineEdit *>(QStringLiteral("DBEditLocal"))->setFocus();
}

// Offers the lookup list of one type and stores the chosen code in the line's field. The caller
// must pass matching edit, field and type, as the filter does for MED_TOS and ADJ_RSN.
void TTranDetailForm::PickLookup(QLineEdit *edit, const QString &field, const QString &lookupType)
{
    // For a reason code the pending line is posted before the list opens. If the post is refused,
    // the exception passes to eventFilter and no list is shown; LineInEdit later puts the line
    // into edit again.
    if (field == u"ADJ_RSN" && InEdit(DSTran))
        DSTran->Post();
    auto list = FreshLocalisedWindow<TLookupList>();
    list->LookupType = lookupType;
    list->SearchText = edit->text().trimmed();
    const int result = list->ShowModal();
    // The code is copied out while the list still exists, since its table is reached through the
    // list.
    QString code;
    if (result == 13 && list->ListTable())
        code = Text(*list->ListTable(), "CODE");
    list.Reset();
    if (result != 13 || !LineInEdit())
        return;
    DSTran->FieldByName(field).SetAsString(code);
    m_line->LoadField(field);
    if (field == u"MED_TOS")
        DBEditPointer->setFocus();
}

// Runs the key and focus rules before the edit itself sees the event. Exceptions from the methods
// called are dealt with here, so none passes into Qt's event handling.
bool TTranDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    try {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Only printable characters are tested, so Backspace, arrows and Tab still reach the
            // pointer edit; a character that DiagnosisPointerKey refuses is swallowed.
            if (watched == DBEditPointer && !key->text().isEmpty() && key->text().at(0).isPrint()
                && !DiagnosisPointerKey(key->text().at(0)))
                return true;
            if (key->key() == Qt::Key_F5) {
                for (int i = 0; i < 4; ++i)
                    if (watched == DBEditDiag[i]) {
                        PickDiagnosis(i);
                        return true;
                    }
                if (watched == DBEditTos) {
                    PickLookup(DBEditTos, QStringLiteral("MED_TOS"), QStringLiteral("3"));
                    return true;
                }
                if (watched == DBEditAdjRsn) {
                    PickLookup(DBEditAdjRsn, QStringLiteral("ADJ_RSN"), QStringLiteral("27"));
                    return true;
                }
            }
        } else if (event->type() == QEvent::FocusIn && watched == DBEditUnits) {
            UnitsEnter();
        } else if (event->type() == QEvent::FocusOut && !m_closing) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Switching to another window or opening a popup takes the focus without the user
            // leaving the edit. Running the rules then would check half-typed entries and bring up
            // messages.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                for (QLineEdit *edit : DBEditDiag)
                    if (watched == edit) {
                        // The offered code is the diagnosis the pointer is worked out from.
                        m_bill->AcceptTypeAhead(edit);
                        DiagnosisExit();
                    }
                if (watched == DBEditAnestStart || watched == DBEditAnestEnd
                    || watched == DBEditAnestBase)
                    AnesthesiaExit(static_cast<QLineEdit *>(watched));
                // Compares with the total taken at FocusIn, so the two events work as a pair.
                if (watched == DBEditUnits)
                    UnitsExit();
            }
        }
    } catch (const EAbort &) {
        // After an abort the event is swallowed without a message; after a database error it is
        // told and still goes on to the edit.
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    return QDialog::eventFilter(watched, event);
}

// One text shared by all callers, returned by reference so that it can be both set and read. It
// starts empty and keeps its value until a caller changes it.
QString &NextDetailStartField()
{
    static QString field;
    return field;
}
