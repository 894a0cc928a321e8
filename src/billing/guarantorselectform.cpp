/*
 * Lets the user pick who is responsible for an account or an insurance and writes the choice
 * straight into the caller's record. Bind names the record and its two fields, FormShow remembers
 * their old values, and the radio buttons, the code box and the lists then change the fields as
 * the user works. Cancel writes the old values back; OK either accepts the fields or, for the
 * account party, checks the party and moves the account. The caller learns the outcome from
 * ResultCode, which has to be set before the dialog is closed with it.
 */
#include "billing/guarantorselectform.h"

#include "billing/accountmove.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "patients/guarantorform.h"
#include "patients/patientform.h"
#include "patients/patientinsurancepage.h"
#include "patients/patientlist.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char *text) { return TranslateText(QLatin1String(text)); }

// Insert counts as well, so a record just being added is not put into edit a second time. A null
// table answers false.
bool InEdit(const TTable *table)
{
    return table
           && (table->State() == TDataSetState::Edit || table->State() == TDataSetState::Insert);
}

// Tied to a scope so the normal cursor comes back on every way out, including an early return or
// an exception.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TGuarantorSelectForm::TGuarantorSelectForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GuarantorSelectForm"));
    setWindowTitle(Tr("Select Responsible Party"));
    auto *layout = new QVBoxLayout(this);
    DBRadioGroup1 = new QGroupBox(Tr("Responsible Party"), this);
    DBRadioGroup1->setObjectName(QStringLiteral("DBRadioGroup1"));
    auto *kinds = new QVBoxLayout(DBRadioGroup1);
    const auto radio = [&](QRadioButton *&button, const char *name, const char *caption,
                           const char *kind) {
        button = new QRadioButton(Tr(caption), DBRadioGroup1);
        button->setObjectName(QLatin1String(name));
        kinds->addWidget(button);
        // clicked answers the user and not setChecked, so ShowKind can tick the buttons from the
        // record without writing to it again.
        connect(button, &QRadioButton::clicked, this,
                [this, kind = QString::fromLatin1(kind)] { RadioGroupClick(kind); });
    };
    radio(RadioSelf, "RadioSelf", "Self", "S");
    radio(RadioPatient, "RadioPatient", "Another Patient", "P");
    radio(RadioGuarantor, "RadioGuarantor", "Guarantor", "G");
    layout->addWidget(DBRadioGroup1);
    auto *codeRow = new QHBoxLayout;
    LabelCode = new QLabel(Tr("Patient Code"), this);
    LabelCode->setObjectName(QStringLiteral("LabelCode"));
    DBEdit1 = new QLineEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setMaxLength(10);
    SpeedButtonList = new QPushButton(QStringLiteral("..."), this);
    SpeedButtonList->setObjectName(QStringLiteral("SpeedButtonList"));
    SpeedButtonList->setToolTip(Tr("List all clients [F5]"));
    // Push buttons in a dialog are auto-default unless told otherwise; this one would take Enter
    // away from OK while it has the focus.
    SpeedButtonList->setAutoDefault(false);
    codeRow->addWidget(LabelCode);
    codeRow->addWidget(DBEdit1, 1);
    codeRow->addWidget(SpeedButtonList);
    layout->addLayout(codeRow);
    auto *buttons = new QHBoxLayout;
    const auto button = [&](QPushButton *&target, const char *name, const char *caption) {
        target = new QPushButton(Tr(caption), this);
        target->setObjectName(QLatin1String(name));
        target->setAutoDefault(false);
        buttons->addWidget(target);
    };
    button(BitBtnOK, "BitBtnOK", "&OK");
    button(BitBtnCancel, "BitBtnCancel", "&Cancel");
    button(BitBtnZoom, "BitBtnZoom", "&Zoom");
    BitBtnOK->setDefault(true);
    // Hidden unless SelectResponsiblePartyWindow is asked to show it.
    BitBtnZoom->hide();
    layout->addLayout(buttons);
    // textEdited reports typing and not setText, so filling the box from the record does not put
    // the record into edit.
    connect(DBEdit1, &QLineEdit::textEdited, this, &TGuarantorSelectForm::DBEdit1Edited);
    connect(SpeedButtonList, &QPushButton::clicked, this,
            &TGuarantorSelectForm::SpeedButtonListClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TGuarantorSelectForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TGuarantorSelectForm::BitBtnCancelClick);
    connect(BitBtnZoom, &QPushButton::clicked, this, &TGuarantorSelectForm::BitBtnZoomClick);
}

void TGuarantorSelectForm::SetCallBack(TCallBack::TDataSetRef dataSet, const QString &fieldName,
                                       std::function<void()> done, TCallBack::TControlRef edit)
{
    CallBack.Clear();
    CallBack.SetTarget(std::move(dataSet), fieldName, std::move(edit));
    CallBack.OnDone = std::move(done);
}

void TGuarantorSelectForm::Bind(TTable *dataSource, const QString &typeField, bool pickOnly,
                                TTable *patientTable, const QString &codeField)
{
    DataSource = dataSource;
    TypeField = typeField;
    CodeField = codeField;
    PickOnly = pickOnly;
    PatientTable = patientTable;
}

int TGuarantorSelectForm::SelectGuarantor(TTable *dataSource, const QString &typeField,
                                          bool pickOnly, TTable *patientTable,
                                          const QString &codeField)
{
    Bind(dataSource, typeField, pickOnly, patientTable, codeField);
    // Must follow Bind, whose fields it reads, and come before the modal loop, since Cancel and
    // the account move depend on the old values it saves.
    FormShow();
    ExecModalDialog(*this);
    return ResultCode;
}

void TGuarantorSelectForm::FormShow()
{
    ResultCode = 0;
    if (!DataSource)
        return;
    OldType = DataSource->FieldByName(TypeField).AsString();
    OldCode = DataSource->FieldByName(CodeField).AsString();
    // For the account party, kind S means the patient himself, so his own code is the old party
    // whatever CLIENT holds. Both the account move and Cancel use this value.
    if (CodeField == u"CLIENT" && OldType.trimmed() == u"S" && PatientTable)
        OldCode = PatientTable->FieldByName(QStringLiteral("CODE")).AsString();
    DBEdit1->setText(DataSource->FieldByName(CodeField).AsString().trimmed());
    ShowKind();
}

QString TGuarantorSelectForm::Kind() const
{
    return DataSource ? DataSource->FieldByName(TypeField).AsString().trimmed() : QString();
}

void TGuarantorSelectForm::ShowKind()
{
    const QString kind = Kind();
    RadioSelf->setChecked(kind == u"S");
    RadioPatient->setChecked(kind == u"P");
    RadioGuarantor->setChecked(kind == u"G");
    if (kind != u"S" && kind != u"P" && kind != u"G") {
        // No kind chosen yet: none of the three is ticked.
        for (QRadioButton *button : {RadioSelf, RadioPatient, RadioGuarantor}) {
            // Qt keeps one button of an exclusive group ticked and ignores a request to untick it,
            // so exclusivity is lifted for the moment it takes to clear the button.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    // With no kind chosen yet the code row is visible too, labelled as a patient code.
    const bool code = kind != u"S";
    LabelCode->setVisible(code);
    DBEdit1->setVisible(code);
    SpeedButtonList->setVisible(code);
    LabelCode->setText(kind == u"G" ? Tr("Guarantor Code") : Tr("Patient Code"));
}

// Called right before a field is set, so a user who opens the window and leaves it without a
// change never puts the record into edit.
void TGuarantorSelectForm::PutInEdit()
{
    if (DataSource && !InEdit(DataSource))
        DataSource->Edit();
}

void TGuarantorSelectForm::RadioGroupClick(const QString &kind)
{
    try {
        PutInEdit();
        DataSource->FieldByName(TypeField).SetAsString(kind);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // The click has already moved the tick. If the record could not be changed, this sets the
    // buttons back to the kind it still holds.
    ShowKind();
}

void TGuarantorSelectForm::DBEdit1Edited(const QString &text)
{
    try {
        PutInEdit();
        // The field follows the box at each keystroke, so it can hold half a code; for an account
        // party the check waits until OK.
        DataSource->FieldByName(CodeField).SetAsString(text.trimmed());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TGuarantorSelectForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && DBEdit1->hasFocus()) {
        SpeedButtonListClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TGuarantorSelectForm::SpeedButtonListClick()
{
    if (!DataSource)
        return;
    const bool patient = Kind() == u"P";
    const int flags = PickOnly ? 12 : 4;
    TFileForm &files = PracticeData();
    int result = 0;
    qint64 recno = 0;
    if (patient) {
        result = ShowPatientList(DBEdit1->text().trimmed(), flags);
        // The list leaves the chosen patient as the current record of the shared patient table,
        // which is where the code is read from.
        if (result == PickAccepted) {
            PutInEdit();
            DataSource->FieldByName(CodeField)
                .SetAsString(files.Patient->FieldByName(QStringLiteral("CODE")).AsString());
        }
        recno = files.Patient->RecNo();
        files.Patient->SetIndexName(QStringLiteral("CODE"));
    } else {
        auto list = FreshLocalisedWindow<TContactList>();
        list->AssignCallBack(CallBack);
        result = list->PickContact(QString(), 1, flags);
        // Taken before Reset, which destroys the list and its RecordNumber with it.
        if (result == PickEditRecord)
            recno = list->RecordNumber;
        list.Reset();
        if (result == PickAccepted) {
            PutInEdit();
            DataSource->FieldByName(CodeField)
                .SetAsString(files.Contact->FieldByName(QStringLiteral("CODE")).AsString());
        }
        // When the list gave no number, the position of the shared contact table stands for the
        // record.
        if (!recno)
            recno = files.Contact->RecNo();
        files.Contact->SetIndexName(QStringLiteral("CODE"));
    }
    // Shows what the record now holds, which is the unchanged code if nothing was picked.
    DBEdit1->setText(DataSource->FieldByName(CodeField).AsString().trimmed());
    if (result == PickNewRecord || result == PickEditRecord)
        OpenPartyWindow(patient, result, recno);
}

void TGuarantorSelectForm::OpenPartyWindow(bool patient, int listResult, qint64 recno)
{
    // Paints this window at once, as opening the party window keeps the event loop busy.
    repaint();
    {
        TWaitCursor wait;
        if (patient) {
            EnsureRegisteredForm(69);
            if (PatientForm) {
                PatientForm->FormSetup();
                // The target is copied because this dialog closes before the party is saved; the
                // opened window then hands the code over without it.
                CallBack.CopyTo(PatientForm->CallBack);
                if (listResult == PickNewRecord)
                    PatientForm->BitBtnNewClick();
                else
                    GotoRecordNumber(*PatientForm->TablePatient, recno);
            }
        } else {
            TGuarantorForm *window = nullptr;
            CreateLocalisedForm(window);
            window->ReleaseOnClose = true;
            window->FormSetup();
            CallBack.CopyTo(window->CallBack);
            if (listResult == PickNewRecord)
                window->BitBtnNewClick();
            else
                GotoRecordNumber(*window->TableContact, recno);
            ShowMDIChild(window);
        }
        ResultCode = 113;
    }
    // Puts the old kind and code back and closes the dialog with the 113 set above. The party from
    // the opened window reaches the caller through the call-back instead.
    BitBtnCancelClick();
    ResultCode = 113;
}

void TGuarantorSelectForm::BitBtnCancelClick()
{
    try {
        // The fields are restored but the record is neither posted nor cancelled; a record that
        // was put into edit stays so for the caller to finish.
        if (InEdit(DataSource)) {
            DataSource->FieldByName(TypeField).SetAsString(OldType);
            DataSource->FieldByName(CodeField).SetAsString(OldCode);
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    done(ResultCode);
}

void TGuarantorSelectForm::BitBtnZoomClick()
{
    ResultCode = ResultZoom;
    done(ResultCode);
}

void TGuarantorSelectForm::BitBtnOKClick()
{
    if (!DataSource)
        return;
    // An insured, such as the pair INS1_GTYPE and INS1_GUAR, is just two fields: no party check
    // and no account move. For kind S the code box is hidden, so the patient's own code is filled
    // in here.
    if (CodeField != u"CLIENT") {
        try {
            if (Kind() == u"S" && PatientTable) {
                PutInEdit();
                DataSource->FieldByName(CodeField)
                    .SetAsString(PatientTable->FieldByName(QStringLiteral("CODE")).AsString());
            }
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
        ResultCode = 13;
        done(ResultCode);
        return;
    }
    // An account party that is on no file would take the family totals nowhere.
    const QString refusal =
        TAccountMove::CheckParty(Kind(), DataSource->FieldByName(CodeField).AsString());
    if (!refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        DBEdit1->setFocus();
        return;
    }
    // Without a separate patient table the bound record is itself the patient.
    TTable &patient = PatientTable ? *PatientTable : *DataSource;
    QString failure;
    {
        TWaitCursor wait;
        try {
            TAccountMove(patient, OldType, OldCode).Run();
        } catch (const EAbort &) {
            // An abort shows no message and leaves the window open, with ResultCode as it was.
            return;
        } catch (const EDatabaseError &error) {
            // Kept until the block ends, so the message appears after the wait cursor is gone.
            failure = error.Message();
        }
    }
    if (!failure.isEmpty()) {
        TranslatedMessageDlg(failure, mtError, mbOK);
        return;
    }
    ResultCode = 13;
    done(ResultCode);
}

int SelectResponsiblePartyWindow(const TResponsiblePartyRequest &request)
{
    TGuarantorSelectForm *window = nullptr;
    CreateLocalisedForm(window);
    // Frees the window on every return; the result is read before that happens.
    std::unique_ptr<TGuarantorSelectForm> owner(window);
    window->BitBtnZoom->setVisible(request.ShowZoom);
    if (request.TargetDataSet || request.TargetValue) {
        window->SetCallBack(request.TargetDataSet, request.TargetField, request.TargetDone, {});
        // Set after SetCallBack, which starts by clearing the call-back.
        window->CallBack.OnValue = request.TargetValue;
    }
    window->Bind(request.Record, request.TypeField, request.PickOnly, request.Patient,
                 request.CodeField);
    // Comes before the presets, so the old values are those of the record and Cancel undoes a
    // preset as well.
    window->FormShow();
    if (!request.PresetType.isEmpty() && request.Record) {
        window->RadioGroupClick(request.PresetType);
        window->DBEdit1->setText(request.PresetCode.trimmed());
        // Called by hand, because setText alone would fill the box and leave the field unchanged.
        window->DBEdit1Edited(request.PresetCode);
    }
    ExecModalDialog(*window);
    return window->ResultCode;
}
