#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class TDataGrid;
class TFieldBinder;
class TTable;
class TTableModel;

// "Immunization Schedule": one vaccine code with its schedule: the doses of a series in a
// grid, or the one row of a repeating or unscheduled vaccine in its panel. Changes are
// written as each row is posted; OK posts what is pending, makes sure the vaccine has a
// schedule row and reloads the engine's schedule. The editor releases itself when it
// closes.
class TImmSchedForm : public QDialog
{
    Q_OBJECT

public:
    // Columns of the series grid.
    enum TGridColumn {
        ColSeqNum,
        ColDueAge,
        ColDateFact,
        ColYounger,
        ColYfFact,
        ColInterval,
        ColIntervalFact,
        ColRequired,
    };

    explicit TImmSchedForm(QWidget *parent = nullptr);
    ~TImmSchedForm() override;

    // Highest dose number of the vaccine.
    int LastDose = 0;

    void NewSchedule();
    void EditSchedule(const QString &code);

    void FormShow();
    void ComboBoxTypeChange();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnRemoveLastDoseClick();
    // Entering the series grid: a vaccine without a schedule row gets one at once.
    void DBGridScheduleEnter();
    // The series grid's keys in the unit and REQUIRED columns; true when the key was taken.
    bool DBGridScheduleKeyPress(QKeyEvent *key);
    // Writes a typed value into a cell of the series grid's row (the row put into edit).
    bool SetGridCell(int row, int column, const QString &text);

    // The editor's own clones of ImmLookup and ImmSchedule; the schedule follows the
    // vaccine's CODE.
    TTable &LookupTable() { return *m_lookup; }
    TTable &ScheduleTable() { return *m_schedule; }
    TTableModel *ScheduleModel() const { return m_model; }

    QLineEdit *EditCode;
    QLabel *LabelCode;
    QLineEdit *DBEditName;
    QComboBox *ComboBoxSex;
    QCheckBox *DBCheckBoxCert;
    QPlainTextEdit *DBMemoNotes;
    QComboBox *ComboBoxType;
    QLabel *LabelType;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QPushButton *BitBtnRemoveLastDose;
    QStackedWidget *Panels;
    QWidget *PanelSeries;
    QWidget *PanelRepeating;
    QWidget *PanelNoSchedule;
    TDataGrid *DBGridSchedule;
    QLineEdit *DBEditMinAge;
    QComboBox *ComboBoxMinAgeFact;
    QLineEdit *DBEditFrequency;
    QComboBox *ComboBoxIntervalFact;
    QLineEdit *DBEditMinInterval;
    QComboBox *ComboBoxMinIntervalFact;
    QComboBox *ComboBoxFrom;
    QLineEdit *DBEditNSMinAge;
    QComboBox *ComboBoxNSMinAgeFact;
    QLineEdit *DBEditNSMinInterval;
    QComboBox *ComboBoxNSMinIntervalFact;

public slots:
    void reject() override { BitBtnCancelClick(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A combo box that shows words for the codes its field stores.
    struct TCodeCombo
    {
        QComboBox *Box = nullptr;
        TTable *Table = nullptr; // not owned
        QString Field;
        QStringList Codes;
    };

    void Prepare();
    void Run();
    void ShowPanel(int typeItem);
    void SetSourcesEnabled(bool on);
    void FollowLookup();
    void EnsureLookupEdit();
    void EnsureScheduleEdit();
    void AppendScheduleRow();
    bool PostScheduleRow();
    bool MoveScheduleTo(int row);
    void LoadCombos();
    void WriteCombo(const TCodeCombo &combo);
    bool IsSeries();
    QString VaccineCode();
    int HighestDose();
    bool CheckNewCode();
    void ShowError(const QString &message);

    std::unique_ptr<TTable> m_lookup;
    std::unique_ptr<TTable> m_schedule;
    TTableModel *m_model = nullptr;               // owned by the window
    TFieldBinder *m_lookupBinder = nullptr;       // owned by the window
    TFieldBinder *m_scheduleBinder = nullptr;     // owned by the window
    QList<TCodeCombo> m_combos;
    QString m_followedCode; // the vaccine code the schedule rows are narrowed to
    bool m_isNew = false;
    bool m_moving = false;
};
