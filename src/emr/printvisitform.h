#pragma once

#include "framework/autofill.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QWidget;
class TCustomPrintRun;
class TReportForm;
class TTable;
struct TVisitRecordSections;
struct TEncounterFormSections;

// The 21 section names of the encounter form's print order, in their default order.
const QStringList &DefaultPrintOrder();

// "Print Patient Encounter Form" / "Archive Patient Encounters": the encounter print and
// archive dialog. It keeps the practice's section choices and print order, renders the
// plain-text visit record (to a file in archive mode, or into RecordText for signing) and
// lists the practice's handouts and HIPAA documents. The record itself is written by
// TVisitRecordWriter; this window gathers the choices. Released when it closes.
class TPrintVisitForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPrintVisitForm(QWidget *parent = nullptr);
    ~TPrintVisitForm() override;

    // Set by the caller before FormSetup.
    qint64 VisitNumber = 0;
    QString PatientCode;
    qint64 VisitRecordNo = 0; // 0 or less: the date and provider ranges
    bool WriteToFile = true;  // false: the record goes into RecordText
    QString RecordText;       // every line followed by CR LF

    // The signed print of the dialog's visit (its archived, signed text); true when the
    // pressed button is Preview. Filled in by encounter signing.
    static std::function<void(TPrintVisitForm &form, bool preview)> PrintArchivedEncounterHook;

    void FormCreate();
    void FormSetup();
    void FormShow();

    void BitBtnOKClick();
    void BitBtnPrintClick(QObject *sender);
    void BitBtnPreviewClick();
    bool LocateVisits();
    void PrintArchivedEncounter(QObject *sender);
    // The built-in encounter form of the located visits; Sender the pressed button.
    void PrintBuiltInForm(QObject *sender);
    // The located visits through the practice's own print template of that code.
    void PrintCustomEncounterForm(const QString &formCode, bool preview);
    void SaveSectionDefaults();
    void WriteVisitRecord();
    void WriteLine(const QString &text);

    // The sections the record writes, from the section boxes.
    TVisitRecordSections RecordSections() const;

    // The built-in encounter form: the sections ticked on the dialog.
    TEncounterFormSections FormSections() const;

    void CheckBoxDefaultClick();
    void ButtonTopClick();
    void ButtonUpClick();
    void ButtonDownClick();
    void ButtonBottomClick();
    void ButtonDeleteClick();
    void ButtonResetClick();
    void ButtonSaveClick();
    void SpeedButtonReportClick();
    void ProviderListClick(QLineEdit *edit, QLineEdit *next);
    // Typing into the custom-code and provider edits offers the record found.
    void MaskEditReportChange();
    void ProviderEditChange(QLineEdit *edit);
    // The names of the print-order grid, row by row.
    QStringList PrintOrder() const;

    QTabWidget *PageControl1; // sections and print options
    QWidget *TabSheetSections, *TabSheetPrintOptions, *TabSheetRanges, *TabSheetHandouts,
        *TabSheetHipaa;
    QCheckBox *CheckBoxComplaint, *CheckBoxVitals, *CheckBoxWellHistory, *CheckBoxGuidance,
        *CheckBoxPhysical, *CheckBoxDx, *CheckBoxAssess, *CheckBoxPlan, *CheckBoxCPT,
        *CheckBoxNotes, *CheckBoxLogo, *CheckBoxSig, *CheckBoxSocHist, *CheckBoxFamHist,
        *CheckBoxAllergy, *CheckBoxProblem, *CheckBoxAllNotes, *CheckBoxImm, *CheckBoxImages,
        *CheckBoxCMeds, *CheckBoxMeds, *CheckBoxShowConfMeds, *CheckBoxDS;
    QCheckBox *CheckBoxDefault;
    QLabel *LabelReport;
    QLineEdit *MaskEditReport;
    QToolButton *SpeedButtonReport;
    QGroupBox *GroupBoxOrder;
    QTableWidget *StringGrid1; // the sections in print order
    QPushButton *ButtonTop, *ButtonUp, *ButtonDown, *ButtonBottom, *ButtonDelete,
        *ButtonReset, *ButtonSave;
    QLineEdit *MaskEditDate1, *MaskEditDate2, *MaskEditProvider1, *MaskEditProvider2;
    QTreeWidget *JvgCheckTreeHandouts, *JvgCheckTreeHipaa;
    QComboBox *ComboBoxAGAge;
    TAutoFillPanel AutoFill;
    QPushButton *BitBtnPrint, *BitBtnPreview, *BitBtnCancel, *BitBtnOK, *BitBtnHelp;
    // The dialog's own cursor on the visits, positioned by LocateVisits.
    TTable *TableVisit;

    // Printing through a custom template (printvisitformcustom.cpp): the clones the
    // template's words read, made on first use and handed to the custom print form in the
    // order of EncounterTables; SyncTables puts them (and the shared tables the words read)
    // on the current visit of the shared Visit table. The growth and guidance tables stay
    // closed when the practice lacks them. The six history sections (well history, physical,
    // HPI, review, family, social) read one cursor: a history word finds its row by key on
    // every read, so no section keeps a place of its own in it.
    TTable *TableLocation = nullptr, *TableHistory = nullptr, *TableHistoryCaption = nullptr,
           *TablePhysical = nullptr, *TablePhysicalCaption = nullptr, *TableHPI = nullptr,
           *TableHPICaption = nullptr, *TableReview = nullptr, *TableReviewCaption = nullptr,
           *TableFamily = nullptr, *TableFamilyCaption = nullptr, *TableSocial = nullptr,
           *TableSocialCaption = nullptr, *TableChart = nullptr, *TableProblem = nullptr,
           *TableAllergy = nullptr, *TableGuide = nullptr, *TableGuidance = nullptr,
           *TableMeds = nullptr, *TableMedsAcute = nullptr, *TableVision = nullptr,
           *TableHearing = nullptr;
    QList<TTable *> EncounterTables() const;
    void OpenEncounterTables();
    void CloseEncounterTables();
    void SyncTables();
    // Called with every report form the dialog prints on, before its run starts (tests put
    // a recording device here).
    static std::function<void(TReportForm &report)> PrepareReport;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString Options() const;
    bool ArchiveMode() const;
    void SetOrder(const QStringList &names);
    void MoveRow(int from, int to);
    bool ReadDate(QLineEdit *edit, QDate &date);

    std::unique_ptr<class QFile> m_file;
    bool m_shown = false;
    // The custom print form of the running template print, for SyncTables' marks.
    TCustomPrintRun *m_customPrint = nullptr;
};

// Opens the dialog for a visit (print mode). Without a range date there is no Ranges tab;
// with one (a short date) the tab shows that day, so every visit of the day prints.
void OpenPrintVisitForm(qint64 visitNumber, const QString &patientCode,
                        const QString &rangeDate = QString());
// Opens the dialog in archive mode ("Expor&t Patient Encounters").
void OpenArchiveVisitForm();
