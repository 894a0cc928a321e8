#pragma once

#include "patients/patientpage.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// The "Documen&ts" tab of the patient file: references to the patient's letters, reports
// and spreadsheets on disk, narrowed by category; new numbered documents, attached files.
class TPatientDocumentPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientDocumentPage(QWidget *parent = nullptr);
    ~TPatientDocumentPage() override;

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;

    void BitBtnDocumentNewClick();
    void BitBtnDocumentEditClick();
    void AttachDocumentFile(const QString &fileName);
    void BitBtnDocumentDeleteClick();
    void BitBtnDocDetailClick();
    void PickCategory();

    TTable *TableDocument; // owned, a cursor over Document
    TTableModel *DSDocument;
    TDBGrid *DBGridDocuments;
    QLabel *LabelPath;
    QLineEdit *MaskEditDocCategory;
    QPushButton *BitBtnDocCategory;
    QPushButton *BitBtnDocumentNew;
    QPushButton *BitBtnDocumentEdit;
    QPushButton *BitBtnDocumentAttach;
    QPushButton *BitBtnDocumentDelete;
    QPushButton *BitBtnDocDetail;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString PatientCode() const;
    bool HasDocument() const;
    void ShowCurrent();
    void SyncTableToGrid();
    void SyncGridToTable();
    void SizeColumns();

    QPointer<TTable> m_patient; // not owned
    bool m_syncing = false;
};
