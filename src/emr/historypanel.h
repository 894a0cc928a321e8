#pragma once

#include "emr/emrpanel.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDrawnListBox;
class TFieldBinder;
class TTable;

// The medical history of the patient, one MedicalRecord row, on the panel of the patient's
// age: through 5 years, 6 to 18 and adult. The three panels edit the one row through the
// frame's history binder (DSEMR), so a field typed on one is written whichever is left; each
// has its yes/no items, the templates of the exam panel and an OK/Cancel pair.
class THistoryPanel : public TEMRPanel
{
    Q_OBJECT

public:
    // One yes/no item: its logical field (blank when neither box is ticked) and the boxes,
    // named CheckBox<panel><item>Yes and ...No.
    struct TYesNoRow
    {
        QString Field;
        QCheckBox *Yes;
        QCheckBox *No;
    };

    // Shows the row and puts it into edit.
    void Prepare() override;
    void Shown() override;
    // Writes what was typed and ticked into the row; it is posted by the frame.
    bool Save() override;

    // OK posts the row, Cancel drops what was typed; either goes on as the bar's current
    // visit button does, and a history panel still shown takes the row into edit again.
    void ButtonMHOKClick();
    void ButtonMHCancelClick();
    void FamilyHistoryClick();
    void SocialHistoryClick();
    void WellPatientHistoryClick();

    QList<TYesNoRow> Rows;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    // name is the panel's object name; the caption heads it.
    THistoryPanel(TEMRVisitContext &form, const char *name, const QString &caption);

    // What the panel shows of the row before it is put into edit.
    virtual void Load() = 0;
    // Puts the history row into edit, so the controls take input; a row held elsewhere stays
    // as it is.
    virtual void EditRows();

    // The items of the right column; each pair is a caption and the item's name.
    void BuildYesNoRows(const QString &panelName, const QList<std::pair<QString, QString>> &rows);
    // The OK/Cancel pair and the exam panel's templates, at the end of the button row after
    // the panel's own buttons. prefix names the Family and Social buttons.
    void FinishButtons(const char *okName, const char *cancelName, const char *wellName,
                       const char *prefix);
    // The packs-per-day list, bound by hand: it shows "10" stored as "T". Any entry but the
    // blank one, "0" included, ticks the smoker item smokerField.
    void BuildPacksCombo(TDrawnListBox *combo, const char *field, const char *smokerField);
    void LoadPacks();
    void ReadRows();
    bool HistoryWritable() const;

    TFieldBinder &Binder; // the frame's DSEMR, not owned
    QGridLayout *Left;
    QGridLayout *Right;
    QHBoxLayout *ButtonRow;
    QWidget *FirstControl = nullptr; // focused when the panel shows

private:
    void DBComboBoxPacksChange();

    TDrawnListBox *m_packs = nullptr;
    QString m_smokerField;
    bool m_loadingPacks = false;
};

// Through 5 years: the birth, its measures with their percentiles at age 0, and nutrition.
class TInfantHistoryPanel : public THistoryPanel
{
    Q_OBJECT

public:
    explicit TInfantHistoryPanel(TEMRVisitContext &form);

    void Prepare() override;
    void CloseCursors();

    void DBEditMH5FormulaChange();
    void SpeedButtonMH5FormulaClick();
    void SpeedButtonMH5DayClick();
    // The birth measures: their growth percentiles.
    void DBEditMH5_LENChange();
    void DBEditMH5_HCChange();
    void DBComboBoxMH5_LbsChange();

    TDrawnListBox *DBComboBoxMH5Delivery;
    QComboBox *DBComboBoxMH5Gest;
    QComboBox *DBComboBoxMH5Ap1;
    QComboBox *DBComboBoxMH5Ap5;
    QLineEdit *DBEditMH5Len;
    QLineEdit *DBEditMH5Circ;
    QComboBox *DBComboBoxMH5_Lbs;
    QComboBox *DBComboBoxMH5_Oz;
    QCheckBox *DBCheckBoxMH5Breast;
    QLineEdit *DBEditMH5Formula;
    QToolButton *SpeedButtonMH5Formula;
    QLabel *LabelFormula;
    QLabel *LabelMH5_Len;
    QLabel *LabelMH5_HC;
    QLabel *LabelMH5_Lbs;
    QToolButton *SpeedButtonMH5Day; // the day-care item's list: the patient's school page

protected:
    void Load() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<TTable> m_lookupCodes; // the formula's description
};

// 6 to 18 years: school, sports, activity, nutrition and tobacco.
class TYouthHistoryPanel : public THistoryPanel
{
    Q_OBJECT

public:
    explicit TYouthHistoryPanel(TEMRVisitContext &form);

    // The school as well.
    bool Save() override;
    void CloseCursors();

    void DBEditMHYSchoolChange();
    void SpeedButtonSchoolClick();
    // Sport 1 to 3.
    void DBEditMHYSportsChange(int number);
    void SpeedButtonMHYSportsClick(int number);

    QLineEdit *DBEditMHYSchool;
    QToolButton *SpeedButtonSchool;
    QLabel *LabelMHYSchool;
    QComboBox *DBComboBoxMHYGrade;
    TDrawnListBox *DBComboBoxMHYLevel;
    std::array<QLineEdit *, 3> DBEditMHYSports{};
    std::array<QToolButton *, 3> SpeedButtonMHYSports{};
    TDrawnListBox *DBComboBoxMHYActive;
    TDrawnListBox *DBComboBoxMHYNutrition;
    TDrawnListBox *DBComboBoxMHYPacks;

protected:
    void Load() override;
    // The patient row too: its school is typed here.
    void EditRows() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Writes a changed school into the patient row at once; false when the row is held.
    bool SaveSchool();

    std::unique_ptr<TTable> m_schools; // the school's name
};

// Adult: marital status, children, activity, nutrition and tobacco.
class TAdultHistoryPanel : public THistoryPanel
{
    Q_OBJECT

public:
    explicit TAdultHistoryPanel(TEMRVisitContext &form);

    TDrawnListBox *DBComboBoxMHYMarital; // the adult's marital status, named as it always was
    QComboBox *DBComboBoxMHAChildren;
    TDrawnListBox *DBComboBoxMHAActive;
    TDrawnListBox *DBComboBoxMHANutrition;
    TDrawnListBox *DBComboBoxMHASmoke;
    QCheckBox *DBCheckBoxMHASexHist;

protected:
    void Load() override;
};
