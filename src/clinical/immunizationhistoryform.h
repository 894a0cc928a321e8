#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>
#include <QStyle>

class QComboBox;
class QModelIndex;
class QPainter;
class QRect;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDBGrid;
class TFieldBinder;
class TMaskEdit;
class TTable;
class TTableModel;

// "Immunization History": enters doses given elsewhere or earlier for one patient, lists
// the patient's given doses and deletes them. The caller sets ImmunizationTable (its own
// cursor over Immunization, narrowed to the patient's given rows on index PATIENT2) and
// PatientCode, shows the window modally and releases it. While it is open the caller's
// table carries Tag 99, by which the EMR's own table skips its refresh of the due list.
class TImmunizationHistoryForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HeldTag = 99;

    explicit TImmunizationHistoryForm(QWidget *parent = nullptr);
    ~TImmunizationHistoryForm() override;

    TTable *ImmunizationTable = nullptr; // not owned
    QString PatientCode;

    void FormShow();
    void ComboBoxTypeChange();
    void BitBtnAddClick();
    void BitBtnDeleteClick();

    QComboBox *ComboBoxType;
    TMaskEdit *MaskEditDate;
    QToolButton *SpeedButtonDate;
    QToolButton *SpinButtonDateUp;
    QToolButton *SpinButtonDateDown;
    QLabel *LabelDescription;
    QLineEdit *EditDescription;
    QPlainTextEdit *DBMemoNotes;
    TDBGrid *DBGrid1; // the patient's immunizations given
    QPushButton *BitBtnAdd;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnClose;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AddEntry();
    void DrawCell(TDBGrid &grid, QPainter &painter, const QRect &rect, QStyle::State state,
                  const QModelIndex &index);

    TTableModel *m_model = nullptr;   // owned by the window
    TFieldBinder *m_binder = nullptr; // owned by the window
    TGridCursorLink m_link;
    bool m_shown = false;
    bool m_adding = false;
};
