/*
 * Builds a read-only dialog with one tab per insurance slot and fills its labels from the row on
 * which the shared Patient table stands. The constructor creates the widgets and then reads the
 * row once; showEvent only completes the title and picks the starting tab. InsuranceSlotView
 * decides what the labels say, and this code copies its texts. The patient's name passes from
 * FillFrom to showEvent in m_patientName.
 */
#include "patients/insurancepopup.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/messagedlg.h"
#include "patients/insurancerules.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TInsurancePopUp::TInsurancePopUp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InsurancePopUp"));
    setWindowTitle(QStringLiteral("Insurance Information"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    const char *pageNames[] = {"TabSheetPrimary", "TabSheetSecondary", "TabSheetTertiary"};
    const char *captions[] = {"&Primary Insurance", "&Secondary Insurance",
                              "&Tertiary Insurance"};
    // The members' addresses let one loop build the three pages alike and still leave each page in
    // its own named pointer.
    QWidget **pages[] = {&TabSheetPrimary, &TabSheetSecondary, &TabSheetTertiary};
    for (int i = 0; i < 3; ++i) {
        QWidget *page = new QWidget(PageControl1);
        page->setObjectName(QLatin1String(pageNames[i]));
        *pages[i] = page;
        const auto label = [page](const QString &name) {
            auto *l = new QLabel(page);
            l->setObjectName(name);
            return l;
        };
        // Slots count from 1 in the rules and object names, the label arrays from 0: i = 1 makes
        // LabelIns2Company for the secondary insurance.
        const int slot = i + 1;
        LabelCompany[i] = label(QStringLiteral("LabelIns%1Company").arg(slot));
        LabelInsured[i] = label(QStringLiteral("LabelIns%1Insured").arg(slot));
        LabelRelation[i] = label(QStringLiteral("LabelIns%1Relation").arg(slot));
        auto *form = new QFormLayout(page);
        form->addRow(QStringLiteral("Insurance Company"), LabelCompany[i]);
        form->addRow(QStringLiteral("Insured"), LabelInsured[i]);
        form->addRow(QStringLiteral("Relationship"), LabelRelation[i]);
        if (i == 0) {
            LabelCoPay = label(QStringLiteral("LabelCoPay"));
            form->addRow(QStringLiteral("Co-Pay per Visit"), LabelCoPay);
        }
        PageControl1->addTab(page, QLatin1String(captions[i]));
    }
    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    // Must come last, because FillFrom writes to the labels created above.
    FillFromPatient();
}

void TInsurancePopUp::FillFromPatient()
{
    // With no open table or no current record the labels keep what they hold, which right after
    // construction is blank.
    if (FileForm && FileForm->Patient && FileForm->Patient->Active()
        && FileForm->Patient->HasRecord())
        FillFrom(*FileForm->Patient);
}

void TInsurancePopUp::FillFrom(TTable &patient)
{
    m_patientName = patient.FieldByName(QStringLiteral("FULLNAME")).AsString().trimmed();
    for (int i = 0; i < 3; ++i) {
        const TInsuranceSlotView view = InsuranceSlotView(patient, i + 1);
        LabelCompany[i]->setText(view.Company);
        LabelInsured[i]->setText(view.Insured);
        LabelRelation[i]->setText(view.Relationship);
        if (i == 0)
            LabelCoPay->setText(view.CoPay);
    }
}

void TInsurancePopUp::showEvent(QShowEvent *event)
{
    // Composed at each show, since FillFrom may have run again for another patient after
    // construction.
    setWindowTitle(TranslateText(QStringLiteral("Insurance Information")) + QStringLiteral(" - ")
                   + m_patientName);
    PageControl1->setCurrentIndex(0);
    QDialog::showEvent(event);
}
