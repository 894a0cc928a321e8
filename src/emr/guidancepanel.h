#pragma once

#include "emr/emrpanel.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class TTable;
class QTableWidget;

// Anticipatory guidance: the topics of the visit's age group, two to a row under their
// category, each marked reviewed or not; a reviewed topic is a Guidance row of the visit.
class TGuidancePanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TGuidancePanel(TEMRVisitContext &form);

    void OpenTables() override;
    QList<TTable *> OwnTables() const override;
    TTable *TableGuidance; // owned
    TTable *TableGuide; // owned

    // Opens the panel on the patient's age group.
    void ButtonAGuideClick();
    void ComboBoxAGAgeChange();
    // A click on the grid's cell.
    void StringGrid1MouseDown(int row, int column);
    void Button10Click();
    void Button11Click();
    bool Save() override;

    quint16 GuidanceAge = 0;
    QComboBox *ComboBoxAGAge;
    QTableWidget *StringGrid1; // the age group's topics, marked Yes or No
    QPushButton *Button10; // "All Yes"
    QPushButton *Button11; // "All No"
    QPushButton *ButtonAGOK;
    QPlainTextEdit *DBMemoAGNotes;

private:
    // Every topic's reviewed cell of the grid set to the text.
    void MarkAll(const QString &text);

    // The visit whose guidance marks the grid shows (0: none).
    qint64 m_guidanceVisit = 0;
};
