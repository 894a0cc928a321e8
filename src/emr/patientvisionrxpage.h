#pragma once

#include "patients/patientpage.h"

#include <QList>
#include <QPointer>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QTableWidget;
class TCustomPrintForm;
class TPatientForm;
class TTable;
struct TVisionRxRequest;

// The "Vision R&X" tab of the patient file (vision practices): the patient's spectacle and
// contact-lens prescriptions, opened in the prescription windows, and the eye-exam form.
class TPatientVisionRxPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientVisionRxPage(TPatientForm *form, QWidget *parent = nullptr);
    ~TPatientVisionRxPage() override;

    // The EMR's "Vision RX": a patient file of its own on the patient's prescriptions, without
    // the visits tab, released when closed; Cancel closes it. Null without access feature 6.
    static TPatientForm *OpenPatientFile(qint64 patientRecordNumber);

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;
    void PatientFormClosing() override;

    void CheckBoxNonDispensedClick();
    void BitBtnRxEditClick();
    void BitBtnRxCurrentClick();
    void NewLensRxItemClick();
    void NewContactRxItemClick();
    void CopyLensRx1Click();
    // The print window opened on the exam table; null when the table could not be made.
    void DeleteRx1Click();
    // The prescription's own form: "CONTACTRX" for a contact-lens one, else "VISIONRX".
    TCustomPrintForm *PrintRx1Click();
    TCustomPrintForm *PrintExamForm1Click();
    // Where "R&x..." pops its menu up: the button's left edge, above its top by 17 pixels a
    // menu item and 6 more.
    QPoint MenuPosition() const;

    TTable *TableRx; // owned, a cursor over Rx
    QTableWidget *DBRxGrid;
    QCheckBox *CheckBoxNonDispensed;
    QPushButton *BitBtnRxEdit;
    QPushButton *BitBtnRxCurrent;
    QMenu *PopupMenuOpto;
    QAction *NewLensRxItem;
    QAction *CopyLensRx1;
    QAction *NewContactRxItem;
    QAction *DeleteRx1;
    QAction *PrintRx1;
    QAction *PrintExamForm1;

private:
    QString PatientCode() const;
    void OpenRxWindow(const TVisionRxRequest &request);
    void LoadGrid();
    bool HasRow() const;

    TPatientForm *m_form; // not owned
    QPointer<TTable> m_patient; // not owned
    QList<qint64> m_recnos;
    bool m_loading = false;
};
