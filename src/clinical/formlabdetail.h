#pragma once

#include "clinical/labnumbering.h"
#include "data/engine/table.h"

#include <QByteArray>
#include <QHash>
#include <QDate>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;
class TMaskEdit;

// What the lab printout needs of a lab.
struct TLabReportInput
{
    QString Notes; // plain text
    QString Patient;
    bool Reviewed = false;
    QDate ReviewDate;
    QString Reviewer;
    QDate LabDate;
};

// The lines of the lab printout: the patient's heading when the patient is on file, the
// lab and review lines, then the notes.
QStringList LabReportLines(const TLabReportInput &input);
// Asks for the printer and prints the lab report at 12 points as the job "Notes"; nothing
// happens when the printer dialog is cancelled.
void PrintLabReport(const TLabReportInput &input, QWidget *owner = nullptr);

// Writes the PDF into the user's private temporary folder, under a name made of the
// signed-on employee and the patient (no folder of theirs), and opens it with the desktop's
// viewer. False when nothing could be written or handed over.
bool ViewLabAttachment(const QByteArray &pdf, const QString &patient);

// One lab or diagnostic order with its result. The row is held in edit (locked against the
// other workstations) from set-up until OK or Cancel; a new order gets its LAB as OK posts
// it. The window frees itself when it closes and calls OnClosed once.
class TFormLabDetail : public QWidget
{
    Q_OBJECT

public:
    explicit TFormLabDetail(QWidget *parent = nullptr);
    ~TFormLabDetail() override;

    // Creates the window; every opening call goes through a fresh one.
    static TFormLabDetail *Create();

    // A fresh window in administration mode on the Labs row at recordNumber; when the row
    // cannot be held (another workstation has it) the window goes and the error passes on.
    static TFormLabDetail *OpenAdministration(qint64 recordNumber);

    void FormCreate();
    void ShowLab(const QString &caption, qint64 recordNumber);
    // Opens a new order; answers -1, the row having no record number until OK posts it.
    qint64 NewLab(const QString &patient, const QString &orderBy, qint64 visit,
                  const QString &caption, const QString &category);
    void ShowAdministration(qint64 recordNumber);
    void FormSetup();
    void ShowDetail(const QString &caption);
    void LoadProcedureAlternatives(const QString &procedure);

    void OKClick();
    void CancelClick();
    void PrintClick();
    void ReviewedClick();
    void VariantChosen();
    void LabLeft(QLineEdit *edit);
    void ProcedureLeft();
    void StepTime(int minutes);
    // The collection date typed, or none for an empty box; false, with the reason shown and
    // the box focused, for a text that is not a date.
    bool ReadCollectionDate(QDate &date);
    // The time edit's four digits (the colon is the mask's).
    QString TimeDigits() const;
    // The list of the field's edit ([F5] or its button); a chosen code goes into the edit.
    void PickInto(QLineEdit *edit);
    // The "Attachment..." menu: the file dialog, then AttachPDF; ViewPDF; DeleteAttachment.
    void AttachClick();
    void AttachPDF(const QString &fileName);
    void ViewPDF();
    void DeleteAttachment();

    bool NewOrder = false;
    // Called with the procedure's ORD_STAT once a new order from the EMR is saved.
    std::function<void(const QString &orderStatus)> EMRLink;
    std::function<void()> OnClosed;
    // The record number OK posted, -1 until then.
    qint64 SavedRecordNumber = -1;

    TTable TableLabs;
    TTable TableTask;

    QTabWidget *PageControl;
    QWidget *TabDiagnostic;
    QWidget *TabOrder;
    QWidget *TabAdmin;
    QLineEdit *DBEditPatient;
    QLabel *LabelPatientName;
    QLineEdit *DBEditDate;
    QCheckBox *DBCheckBoxReviewed;
    QLabel *LabelReviewer;
    QComboBox *ComboStatus;
    QCheckBox *DBCheckBoxAbnormal;
    QComboBox *ComboCategory;
    QLineEdit *DBEditRecorded;
    QLineEdit *DBEditDiag;
    QLineEdit *DBEditRequestedBy; // ORDERBY, as DBEditOrderBy on the order page
    QLabel *LabelRequestedBy;     // the requesting employee's title
    QLineEdit *DBEditOrderBy;
    QLineEdit *DBEditCPT;
    QLabel *LabelCPTDesc;
    QLineEdit *DBEditAdmin;
    QLineEdit *DBEditFacility;
    QPlainTextEdit *DBMemoOrdNotes;
    QLabel *LabelAdminPatient;
    QComboBox *ComboProcedure;
    QLineEdit *DBEditAdminFacility;
    QLineEdit *DBEditConnect;
    QComboBox *ComboAdminStatus;
    QComboBox *ComboBilling;
    QLineEdit *DBEditSpecID;
    TMaskEdit *DBEditColDate;        // COLDATE
    QToolButton *SpeedButtonColDate; // its calendar
    QLineEdit *EditTime;
    QComboBox *ComboAmPm;
    QToolButton *SpinTimeUp;
    QToolButton *SpinTimeDown;
    QTextEdit *DBRichEditNotes;
    QCheckBox *CheckBoxWordWrap;
    QLabel *LabelAttachment;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnPrint;
    QPushButton *BitBtnAttachment;
    QAction *ActionAttach;
    QAction *ActionView;
    QAction *ActionDelete;
    // The list buttons, by the edit they fill.
    QHash<QLineEdit *, QToolButton *> ListButtons;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void LoadRow();
    void StoreRow(const QDate &collectedOn);
    void ApplyReviewRule();
    void SetCollectionTime(int hhmm);
    void FillDescriptions();
    void UpdateAttachment();

    TTable m_code;
    TTable m_employee;
    TTable m_patient;
    TTable m_connections;
    TLabNumbering m_numbering;
    qint64 m_recordNumber = -1;
    bool m_gotoRecord = false;
    bool m_closed = false;
    QByteArray m_attachment;
    QString m_notesShown;
};
