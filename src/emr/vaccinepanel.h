#pragma once

#include "emr/emrpanel.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TDrawnListBox;
class TFieldBinder;

// The approved immunizations of the visit, given or not here: each row's billing code, lot,
// site, volume, route and dates are typed into the approved row itself, and leaving the
// panel records the given rows into the visit.
class TVaccinePanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TVaccinePanel(TEMRVisitContext &form);

    void Prepare() override;
    void Shown() override;
    bool Save() override;

    // The approved grid reads the view again.
    void LoadApprovedGrid();

    void ButtonVaccGivenClick();
    void GiveSingleVaccine(const QString &billingCode, const QString &immCode);
    void GiveCombinationVaccine(const QString &billingCode, const QStringList &parts);
    void ButtonVaccNotGivenClick();
    void Button13Click();
    void Button7Click();
    void ButtonVaccOkClick();
    void ButtonVaccCancelClick();
    void SpeedButtonVaccBillCodeClick();

    QTableWidget *DBGridVaccApproved;
    QLineEdit *DBEditVaccBillCode;
    QToolButton *SpeedButtonVaccBillCode;
    QLineEdit *DBEditVaccLot;
    TDrawnListBox *DBComboBoxVaccSite;
    QComboBox *DBComboBoxVaccVolume;
    TDrawnListBox *DBComboBoxVaccRoute;
    QLineEdit *DBEditVaccDate;
    QLineEdit *DBEditDocsProvided;
    QToolButton *SpinButton1Up; // a day later for the vaccine's date
    QToolButton *SpinButton1Down; // a day earlier
    QPlainTextEdit *DBMemoVaccNotes;
    QPushButton *ButtonVaccGiven;
    QPushButton *ButtonVaccNotGiven;
    QPushButton *Button13; // "Refused"
    QPushButton *Button7; // "Had Illness"
    QPushButton *ButtonVaccOk;
    QPushButton *ButtonVaccCancel;
    TFieldBinder *DSVaccEdit;

protected:
    // The common date keys in the two dates, [F5] in the billing code.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Filters the view to the approved and given rows not yet recorded, marking the given
    // ones left from an earlier visit as recorded.
    void EnterVaccinePanel();
    void PutVaccineRowInEdit();
    void AfterVaccineChange();
    QList<qint64> m_approvedGridRecnos;
    bool m_loadingGrid = false;
};
