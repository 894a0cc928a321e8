#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;
class TTable;

// "New Document": issues a numbered document from its type's template for a patient, or
// shows and edits the details of a document row of the caller's.
class TNewDocForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNewDocForm(QWidget *parent = nullptr);
    ~TNewDocForm() override;

    // Set before FormSetup: a new document, and the caller's document table (refreshed and
    // moved to a new row; its current row is the one whose details are shown).
    bool NewDocument = false;
    QPointer<TTable> CallerTable;

    // False when no document number could be issued (the message is shown); the dialog is
    // then not to be shown.
    bool FormSetup();

    void accept() override;
    void reject() override;

    QLineEdit *EditDocID;
    QComboBox *ComboBoxType;
    QLineEdit *EditPatient;
    QLineEdit *EditAuthor;
    QLineEdit *EditCategory;
    QLineEdit *EditDescription;
    QLineEdit *EditDate;
    QPushButton *BitBtnPatientList;
    QPushButton *BitBtnAuthorList;
    QPushButton *BitBtnCategoryList;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void PickPatient();
    void PickAuthor();
    void PickCategory();
    bool AcceptNew();
    bool AcceptDetails();
};

// Runs the dialog for a new document of the patient, or for the details of the table's
// current row; true when a document was made or its details stored.
bool RunNewDocForm(QWidget *owner, TTable *callerTable, bool newDocument,
                   const QString &patient = {});
