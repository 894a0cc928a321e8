#pragma once

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;
class TDrawnListBox;
class TFieldBinder;
class TTable;

// "Blood Pressure": the twelve readings of a visit, row 1 on BP_SYST ... BP_LOC and rows 2
// to 12 on BP2_ ... BP12_, entered into the visit row the EMR screen holds in edit.
class TBPForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int Readings = 12;

    explicit TBPForm(QWidget *parent = nullptr);

    // Binds the rows to the visit table (not owned).
    void SetVisitTable(TTable *visit);
    // The field of a reading (1 to 12): "SYST", "DIAS", "METH" or "LOC".
    static QString FieldName(int reading, const char *part);

    void ButtonOKClick();
    void ButtonCancelClick();

    TFieldBinder *DataSource1 = nullptr; // made by SetVisitTable
    std::array<QLineEdit *, Readings> EditSystolic{};
    std::array<QLineEdit *, Readings> EditDiastolic{};
    std::array<TDrawnListBox *, Readings> ComboPosition{};
    std::array<TDrawnListBox *, Readings> ComboLocation{};
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

public slots:
    void reject() override { ButtonCancelClick(); }
};

// The words drawn for the position and location codes of a blood-pressure reading.
QString BPPositionText(const QString &code);
QString BPLocationText(const QString &code);
