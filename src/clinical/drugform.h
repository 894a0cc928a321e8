#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TDrugDatabase;
class TTable;

// "Drug Interactions": checks the names of MemoIn (a patient's medications and habits, one
// a line) against the interaction database and writes the interactions found into
// MemoOut, ending with the content provider's credit line. The window is created whether
// or not the interaction tables are installed: a missing table is noted at creation, and
// both checks then answer in MemoOut that interactions were not checked (the silent one
// answering false).
class TDrugForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDrugForm(QWidget *parent = nullptr);
    ~TDrugForm() override;

    // The patient's age in years; the EMR sets it before its checks.
    int PatientAge = 0;
    // Reset by the EMR after every change to the patient's medications.
    bool CheckedFlag = false;
    void ClearCheckedFlag() { CheckedFlag = false; }

    // The silent check: true when the report holds at least one interaction.
    bool CheckInteractions();
    // "&Test Interactions": the check that asks about unknown names.
    void ButtonTestClick();
    // "&Print Results...".
    void ButtonPrintClick();

    // Fills MemoClass from MemoIn; the names the database does not know.
    QStringList ResolveDrugClasses();
    // Appends the interactions of two classes, if any, to the report.
    void TestDrugPair(const QString &first, const QString &second);
    bool LookupDrug(TTable &table, const QString &fieldName, const QString &name,
                    QString &drugText);
    bool IsDrugIgnored(const QString &name);
    void ClearDrugIgnored(const QString &name);

    // MemoIn's lines, and the report as MemoOut holds it (line breaks CR LF).
    QStringList InputLines() const;
    void SetInputLines(const QStringList &lines);
    const QString &ReportText() const { return m_report; }
    QStringList ClassLines() const { return m_classes; }

    TDrugDatabase &Database() { return *m_database; }

    QPlainTextEdit *MemoIn;
    QPlainTextEdit *MemoOut;
    QPlainTextEdit *MemoClass;
    QPlainTextEdit *MemoPrint;
    QCheckBox *CheckBoxComments;
    QCheckBox *CheckBoxReferences;
    QPushButton *ButtonTest;
    QPushButton *ButtonPrint;
    QPushButton *ButtonCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetReport(const QString &text);
    void TestAllPairs();
    bool OpenLookup();

    std::unique_ptr<TDrugDatabase> m_database;
    std::unique_ptr<TTable> m_lookup;
    QString m_report;
    QStringList m_classes;
    bool m_shown = false;
};
