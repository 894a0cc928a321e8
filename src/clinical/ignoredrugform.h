#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TDrugDatabase;
class TTable;

// "Drug Not Found": asks what to do with a name the interaction database does not know:
// ignore it in later checks (its medication row marked) or replace it by a similar name of
// the database (in the medication row after a confirmation, and in the input list).
class TIgnoreDrugForm : public QDialog
{
    Q_OBJECT

public:
    explicit TIgnoreDrugForm(QWidget *parent = nullptr);
    ~TIgnoreDrugForm() override;

    // Shows the dialog about one unknown name; inputs are the check's input lines, of which
    // the first equal to the name is replaced when an alternative was chosen. True when the
    // dialog was closed with OK.
    bool Execute(TDrugDatabase &database, QStringList &inputs, const QString &name);

    // Whether "Select an alternative" is chosen with an alternative selected.
    bool AlternativeChosen() const;
    QString SelectedAlternative() const;

    void FormShow();
    void RadioButtonChange();
    void BitBtnOKClick();

    QString DrugName;

    QLabel *LabelDrug;
    QRadioButton *RadioButtonIgnore;
    QRadioButton *RadioButtonAlternative;
    QListWidget *ListBoxAlternatives;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

private:
    TDrugDatabase *m_database = nullptr; // not owned
    std::unique_ptr<TTable> m_lookup;
    bool m_hasAlternatives = false;
};
