/*
 * Shows the evaluation-and-management window, where the clinician states what was done and gets a
 * recommended code. PickEMCode drives it: it builds the window, hands over the visit, resets it
 * through FormShow, shows it and returns the code. Inside, a preview collects the boxes into a
 * TEMInputs, lets TEMCalculator judge it and keeps the result in EMCode; posting only marks that
 * result as wanted. The combo boxes pass on item positions, not texts, so the order of their items
 * is part of the calculation.
 */
#include "emr/emform.h"

#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

QComboBox *Box(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = Named<QComboBox>(parent, name);
    box->addItems(items);
    return box;
}

QCheckBox *Check(QWidget *parent, const char *name, const QString &text)
{
    auto *box = Named<QCheckBox>(parent, name);
    box->setText(text);
    return box;
}

// The blank first item makes index and time agree: index 1 is 5 minutes and index 22 is 110, so
// the calculator can multiply the index by 5. The end at 110 also covers the longest threshold in
// its tables, that of 99255.
QStringList TimeItems()
{
    QStringList items{QStringLiteral(" ")};
    for (int minutes = 5; minutes <= 110; minutes += 5)
        items << QStringLiteral("%1 Minutes").arg(minutes);
    return items;
}

} // namespace

// Builds the window once; the starting state of the boxes comes from FormShow, as Qt selects the
// first item by itself when items are added to an empty combo box.
TEMForm::TEMForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EMForm"));
    setWindowTitle(QStringLiteral("Evaluation & Management"));
    const QString required = QStringLiteral("Number of Required Elements Documented");

    auto *layout = new QVBoxLayout(this);
    auto *history = new QGridLayout;
    // Items may be reworded, but inserting or moving one shifts the grades: the calculator takes
    // index 1 as the least and 2 as the full history of present illness.
    ComboBoxHPI = Box(this, "ComboBoxHPI",
                      {QStringLiteral("None"), QStringLiteral("1 to 3"), QStringLiteral("4 or more")});
    // Index 3 is needed for the top history grade and is the only one a preventive visit accepts.
    ComboBoxROS = Box(this, "ComboBoxROS",
                      {QStringLiteral("None"), QStringLiteral("1 "), QStringLiteral("2 to 9"),
                       QStringLiteral("10 or more")});
    // The index is the exam grade itself, 0 to 4; a preventive visit requires 4.
    ComboBoxExam = Box(this, "ComboBoxExam",
                       {QStringLiteral("None"), QStringLiteral("1 to 5 elements"),
                        QStringLiteral("6 to 11 elements"),
                        QStringLiteral("12 elements or 6 systems"), QStringLiteral("9 systems")});
    int row = 0;
    for (const auto &[caption, box] :
         {std::pair{QStringLiteral("History of Present Illness"), ComboBoxHPI},
          std::pair{QStringLiteral("Review of Systems"), ComboBoxROS},
          std::pair{QStringLiteral("Physical Exam"), ComboBoxExam}}) {
        history->addWidget(new QLabel(caption, this), row, 0);
        history->addWidget(new QLabel(required, this), row, 1);
        history->addWidget(box, row, 2);
        ++row;
    }
    layout->addLayout(history);

    auto *taken = new QGroupBox(QStringLiteral("History Taken/Reviewed"), this);
    {
        auto *box = new QHBoxLayout(taken);
        CheckBoxMedical = Check(taken, "CheckBoxMedical", QStringLiteral("Medical"));
        CheckBoxFamily = Check(taken, "CheckBoxFamily", QStringLiteral("Family"));
        CheckBoxSocial = Check(taken, "CheckBoxSocial", QStringLiteral("Social"));
        CheckBoxGuidance = Check(taken, "CheckBoxGuidance", QStringLiteral("Anticipatory Guidance"));
        for (QCheckBox *check : {CheckBoxMedical, CheckBoxFamily, CheckBoxSocial, CheckBoxGuidance})
            box->addWidget(check);
    }
    layout->addWidget(taken);

    auto *decision = new QGroupBox(QStringLiteral("Complexity of Medical Decision"), this);
    {
        auto *grid = new QGridLayout(decision);
        // The three decision boxes are compared by index, so their items must stay graded alike:
        // Multiple, Moderate and Moderate all stand at 3 and agree.
        ComboBoxDx = Box(decision, "ComboBoxDx",
                         {QStringLiteral(" "), QStringLiteral("Minimal"), QStringLiteral("Limited"),
                          QStringLiteral("Multiple"), QStringLiteral("Extensive")});
        ComboBoxData = Box(decision, "ComboBoxData",
                           {QStringLiteral(" "), QStringLiteral("Minimal or None"),
                            QStringLiteral("Limited"), QStringLiteral("Moderate"),
                            QStringLiteral("Extensive")});
        ComboBoxRisk = Box(decision, "ComboBoxRisk",
                           {QStringLiteral(" "), QStringLiteral("Minimal"), QStringLiteral("Low"),
                            QStringLiteral("Moderate"), QStringLiteral("High")});
        int line = 0;
        for (const auto &[caption, box] :
             {std::pair{QStringLiteral("Possible Number of Diagnoses"), ComboBoxDx},
              std::pair{QStringLiteral("Complexity of Data Reviewed"), ComboBoxData},
              std::pair{QStringLiteral("Risk of Complications/Morbidity/Mortality"),
                        ComboBoxRisk}}) {
            grid->addWidget(new QLabel(caption, decision), line, 0);
            grid->addWidget(box, line, 1);
            ++line;
        }
    }
    layout->addWidget(decision);

    auto *visit = new QGridLayout;
    // The position of each item is its TVisitType value, from 0 for the blank to 13 for the
    // preventive visit. A type added here needs the same place in that enum and a case in Preview.
    ComboBoxVisitType = Box(
        this, "ComboBoxVisitType",
        {QStringLiteral(" "), QStringLiteral("Outpatient Visit"), QStringLiteral("Emergency Services"),
         QStringLiteral("Consultation Services"), QStringLiteral("Consultation Inpatient Initial"),
         QStringLiteral("Consultation Inpatient Subsequent"),
         QStringLiteral("Consultation Confirmatory"), QStringLiteral("Hospital Care - Initial"),
         QStringLiteral("Hospital Care - Subsequent"),
         QStringLiteral("Hospital Care - Observation"),
         QStringLiteral("Nursing Facility - Initial"),
         QStringLiteral("Nursing Facility - Subsequent"), QStringLiteral("Home Services"),
         QStringLiteral("Preventative - Comprehensive")});
    CheckBoxNewPatient = Check(this, "CheckBoxNewPatient", QStringLiteral("New Patient"));
    ComboBoxPhysicianTime = Box(this, "ComboBoxPhysicianTime", TimeItems());
    ComboBoxStaffTime = Box(this, "ComboBoxStaffTime", TimeItems());
    CheckBoxTime = Check(this, "CheckBoxTime",
                         QStringLiteral("Counseling/Coordination of Care  (more than 50% of visit)"));
    // Positions 1 to 7 are what AgeIndexFor returns, and the position also becomes the last digit
    // of a preventive code.
    ComboBoxAge = Box(this, "ComboBoxAge",
                      {QStringLiteral(" "), QStringLiteral("< 1 year"), QStringLiteral("1 - 4 years"),
                       QStringLiteral("5 - 11 years"), QStringLiteral("12 - 17 years"),
                       QStringLiteral("18 - 39 years"), QStringLiteral("40 - 64 years"),
                       QStringLiteral("> 64 years")});
    visit->addWidget(new QLabel(QStringLiteral("Visit Type"), this), 0, 0);
    visit->addWidget(ComboBoxVisitType, 0, 1);
    visit->addWidget(CheckBoxNewPatient, 0, 2);
    visit->addWidget(new QLabel(QStringLiteral("Age"), this), 1, 0);
    visit->addWidget(ComboBoxAge, 1, 1);
    visit->addWidget(CheckBoxTime, 2, 0, 1, 3);
    visit->addWidget(new QLabel(QStringLiteral("Physician"), this), 3, 0);
    visit->addWidget(ComboBoxPhysicianTime, 3, 1);
    visit->addWidget(new QLabel(QStringLiteral("Staff"), this), 4, 0);
    visit->addWidget(ComboBoxStaffTime, 4, 1);
    layout->addLayout(visit);

    auto *result = new QHBoxLayout;
    result->addWidget(new QLabel(QStringLiteral("Recommended* E/M Code"), this));
    // Only shows the outcome, which may be a message instead of a code; what gets posted is read
    // from EMCode.
    LabelCPT = Named<QLabel>(this, "LabelCPT");
    result->addWidget(LabelCPT, 1);
    layout->addLayout(result);
    layout->addWidget(
        new QLabel(QStringLiteral("* Please consult individual payors for specific E/M guidelines."),
                   this));

    auto *buttons = new QHBoxLayout;
    ButtonPreview = NamedButton(this, "ButtonPreview", QStringLiteral("&Preview E/M Code"));
    ButtonPost = NamedButton(this, "ButtonPost", QStringLiteral("&Post &E/M Code"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    buttons->addStretch(1);
    for (QPushButton *button : {ButtonPreview, ButtonPost, ButtonCancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    // Preview leaves the window open, so the boxes can be changed and tried again; the other two
    // close it.
    connect(ButtonPreview, &QPushButton::clicked, this, [this] { ButtonPreviewClick(); });
    connect(ButtonPost, &QPushButton::clicked, this, [this] { ButtonPostClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

// Expects VisitNumber and PatientAge to be set already, since the age band is chosen from them.
void TEMForm::FormShow()
{
    // Cleared on each showing, so that only a post made this time counts in PickEMCode.
    PostResult = 0;
    // The search goes down through the group boxes too, so the decision boxes are reset with the
    // rest. -1 is no selection, which the calculator tells apart from a real item.
    for (QComboBox *box : findChildren<QComboBox *>())
        box->setCurrentIndex(-1);
    for (QCheckBox *check : findChildren<QCheckBox *>())
        check->setChecked(false);
    LabelCPT->clear();
    EMCode.clear();
    // Has to follow the loop above, which would wipe the selection again. Without a visit number
    // the age stays open for the user to choose.
    if (VisitNumber >= 1)
        ComboBoxAge->setCurrentIndex(TEMCalculator::AgeIndexFor(PatientAge));
}

// The current indexes go over unchanged, -1 included; the calculator deals with boxes left
// unselected.
TEMInputs TEMForm::Inputs() const
{
    TEMInputs in;
    in.HPI = ComboBoxHPI->currentIndex();
    in.ROS = ComboBoxROS->currentIndex();
    in.Exam = ComboBoxExam->currentIndex();
    in.Medical = CheckBoxMedical->isChecked();
    in.Family = CheckBoxFamily->isChecked();
    in.Social = CheckBoxSocial->isChecked();
    in.Guidance = CheckBoxGuidance->isChecked();
    in.Dx = ComboBoxDx->currentIndex();
    in.Data = ComboBoxData->currentIndex();
    in.Risk = ComboBoxRisk->currentIndex();
    in.VisitType = ComboBoxVisitType->currentIndex();
    in.NewPatient = CheckBoxNewPatient->isChecked();
    in.PhysicianTime = ComboBoxPhysicianTime->currentIndex();
    in.StaffTime = ComboBoxStaffTime->currentIndex();
    in.Counseling = CheckBoxTime->isChecked();
    in.Age = ComboBoxAge->currentIndex();
    return in;
}

void TEMForm::ButtonPreviewClick()
{
    // Emptied before anything is judged, so a preview that fails cannot leave an earlier code to
    // be posted.
    EMCode.clear();
    const TEMInputs in = Inputs();
    const TEMOutcome outcome = TEMCalculator(in).Preview();
    if (outcome.Error) {
        // A failed preventive check leaves the label as it was; no visit type clears it.
        if (in.VisitType != TEMCalculator::VisitPreventive)
            LabelCPT->clear();
        TranslatedMessageDlg(outcome.Message, mtError, mbOK);
        return;
    }
    // Empty when the minimum requirements are not met; the label then shows that message, and
    // posting hands back a blank code.
    EMCode = outcome.Code;
    LabelCPT->setText(outcome.Message);
    if (in.VisitType == TEMCalculator::VisitPreventive)
        ComboBoxAge->setFocus();
}

// Calculates nothing: 13 is the mark PickEMCode looks for, and the code is the one the last
// preview stored.
void TEMForm::ButtonPostClick()
{
    PostResult = 13;
    accept();
}

// PostResult stays 0 from FormShow, so PickEMCode returns an empty string.
void TEMForm::ButtonCancelClick()
{
    reject();
}

QString PickEMCode(QWidget *parent, qint64 visit, const QString &patient, int age,
                   const std::function<int(QDialog &)> &show)
{
    TEMForm *form = nullptr;
    CreateLocalisedForm(form, parent);
    // Deletes the window on return, even though it has a parent that would otherwise keep it until
    // its own end.
    const std::unique_ptr<TEMForm> owned(form);
    form->VisitNumber = visit;
    form->PatientCode = patient;
    form->PatientAge = age;
    // Called after the three assignments above, as it reads two of them.
    form->FormShow();
    // The answer of show is not used; PostResult alone decides, so closing the window in any way
    // but posting gives an empty string.
    show(*form);
    return form->PostResult == 13 ? form->EMCode.trimmed() : QString();
}
