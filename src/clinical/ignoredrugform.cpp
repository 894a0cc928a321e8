/*
 * Asks what to do about a drug that the interaction database does not know: mark it as ignored or
 * replace it with an alternative. Execute prepares the dialog through FormShow, runs it and
 * afterwards puts a chosen alternative into the caller's input list. BitBtnOKClick writes the
 * decision to the medication's lookup row while the dialog is still open. Both rely on
 * AlternativeChosen, which reads the widgets and m_hasAlternatives, so FormShow must have set them
 * up first.
 */
#include "clinical/ignoredrugform.h"

#include "clinical/druginteractions.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TIgnoreDrugForm::TIgnoreDrugForm(QWidget *parent)
    : QDialog(parent), m_lookup(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("IgnoreDrugForm"));
    setWindowTitle(QStringLiteral("Drug Not Found"));

    LabelDrug = Named<QLabel>(this, "LabelDrug");
    QFont bold = LabelDrug->font();
    bold.setBold(true);
    LabelDrug->setFont(bold);
    RadioButtonIgnore = Named<QRadioButton>(this, "RadioButtonIgnore");
    RadioButtonIgnore->setText(QStringLiteral("Do not show warnings for this drug in the future"));
    RadioButtonAlternative = Named<QRadioButton>(this, "RadioButtonAlternative");
    RadioButtonAlternative->setText(QStringLiteral("Select an alternative"));
    ListBoxAlternatives = Named<QListWidget>(this, "ListBoxAlternatives");
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("Cancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelDrug);
    layout->addWidget(RadioButtonIgnore);
    layout->addWidget(RadioButtonAlternative);
    layout->addWidget(ListBoxAlternatives, 1);
    layout->addLayout(buttons);
    resize(420, 320);

    // The dialog edits through a cursor of its own, so the shared Lookup table does not move.
    // FormShow opens it and Execute closes it.
    CloneTableSettings(*m_lookup, *PracticeData().Lookup);
    m_lookup->SetIndexName(QStringLiteral("DESC"));

    connect(RadioButtonIgnore, &QRadioButton::toggled, this, &TIgnoreDrugForm::RadioButtonChange);
    connect(RadioButtonAlternative, &QRadioButton::toggled, this,
            &TIgnoreDrugForm::RadioButtonChange);
    // OK goes to a handler and not straight to accept, because a failed write has to keep the
    // dialog open.
    connect(BitBtnOK, &QPushButton::clicked, this, &TIgnoreDrugForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TIgnoreDrugForm::~TIgnoreDrugForm() = default;

bool TIgnoreDrugForm::Execute(TDrugDatabase &database, QStringList &inputs, const QString &name)
{
    DrugName = name;
    m_database = &database;
    // Closes the lookup however Execute is left, an exception included.
    const auto close = qScopeGuard([this] {
        if (m_lookup->Active())
            m_lookup->Close();
    });
    // FormShow is no Qt event handler: it has to be called here, after DrugName and m_database are
    // set, since it reads both.
    FormShow();
    const int result = ExecModalDialog(*this);
    if (AlternativeChosen()) {
        // The input list takes the alternative whatever the answer to the confirmation.
        for (QString &line : inputs) {
            // Case and outer spaces do not count, so the name Aspirin matches a line reading
            // ASPIRIN with a trailing space. The first match is replaced and later duplicates stay
            // as they are.
            if (line.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
                line = SelectedAlternative();
                break;
            }
        }
    }
    return result == QDialog::Accepted;
}

void TIgnoreDrugForm::FormShow()
{
    if (!m_lookup->Active())
        m_lookup->Open();
    LabelDrug->setText(DrugName + TranslateText(QStringLiteral(" not found in drug interaction database.")));
    ListBoxAlternatives->clear();
    const QStringList alternatives =
        m_database ? m_database->Alternatives(DrugName) : QStringList();
    // Kept as a flag because the list is never left empty: without alternatives it shows a message
    // line, which must not pass for a drug.
    m_hasAlternatives = !alternatives.isEmpty();
    {
        // Blocked signals keep RadioButtonChange from running while the list is still empty; it is
        // called once at the end instead.
        const QSignalBlocker ignore(RadioButtonIgnore);
        const QSignalBlocker alternative(RadioButtonAlternative);
        RadioButtonIgnore->setChecked(true);
        RadioButtonAlternative->setChecked(false);
    }
    if (m_hasAlternatives) {
        ListBoxAlternatives->addItems(alternatives);
        // A row is selected from the start, as AlternativeChosen needs a current item.
        ListBoxAlternatives->setCurrentRow(0);
    } else {
        ListBoxAlternatives->addItem(TranslateText(QStringLiteral("No alternatives found")));
    }
    RadioButtonAlternative->setEnabled(m_hasAlternatives);
    RadioButtonChange();
}

// Connected to both buttons, so one switch can call it twice; the result is the same, as it is
// worked out afresh from the current state.
void TIgnoreDrugForm::RadioButtonChange()
{
    ListBoxAlternatives->setEnabled(m_hasAlternatives && RadioButtonAlternative->isChecked());
}

// The null check also guards SelectedAlternative, which reads the current item's text only when
// this returns true.
bool TIgnoreDrugForm::AlternativeChosen() const
{
    return m_hasAlternatives && RadioButtonAlternative->isChecked()
           && ListBoxAlternatives->currentItem() != nullptr;
}

QString TIgnoreDrugForm::SelectedAlternative() const
{
    return AlternativeChosen() ? ListBoxAlternatives->currentItem()->text() : QString();
}

void TIgnoreDrugForm::BitBtnOKClick()
{
    try {
        if (!m_lookup->Active())
            m_lookup->Open();
        if (AlternativeChosen()) {
            const QString alternative = SelectedAlternative();
            const QString question =
                DrugName + TranslateText(QStringLiteral(" will be replaced with ")) + alternative
                + TranslateText(QStringLiteral(" in all patient prescriptions")) + u'\n'
                + TranslateText(
                    QStringLiteral("including existing prescriptions. Do you really want to do this?"));
            // The question comes first, so a No leaves the lookup row unsearched and unchanged,
            // while the dialog still closes as accepted. The row must be found before Edit, which
            // works on the current record.
            if (TranslatedMessageDlg(question, mtWarning, mbYes | mbNo) == mrYes
                && FindMedicationRow(*m_lookup, DrugName)) {
                m_lookup->Edit();
                m_lookup->FieldByName(QStringLiteral("DESC1")).SetAsString(alternative);
                m_lookup->FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);
                m_lookup->Post();
            }
        } else {
            if (FindMedicationRow(*m_lookup, DrugName)) {
                m_lookup->Edit();
                m_lookup->FieldByName(QStringLiteral("DESC2")).SetAsString(QStringLiteral("I"));
                m_lookup->FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);
                m_lookup->Post();
            }
            TranslatedMessageDlg(
                DrugName
                    + TranslateText(QStringLiteral(" will be ignored for drug interaction checks "
                                                   "until your next interaction"))
                    + u'\n'
                    + TranslateText(QStringLiteral(
                        "database update at which time it will be automatically re-checked.")),
                mtInformation, mbOK);
        }
    } catch (const EDatabaseError &error) {
        // An edit begun before the error is dropped, so that a further try does not start on a
        // half-changed row. The return skips done, so the dialog stays open and the user can
        // choose again or cancel.
        if (m_lookup->Active() && m_lookup->State() != TDataSetState::Browse)
            m_lookup->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    done(QDialog::Accepted);
}
