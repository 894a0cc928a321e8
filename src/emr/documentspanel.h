#pragma once

#include "emr/emrpanel.h"

#include <QList>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TTable;

// The patient's documents from inside the visit: references to files kept elsewhere, listed
// by category, opened by the desktop.
class TDocumentsPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TDocumentsPanel(TEMRVisitContext &form);

    void OpenTables() override;
    QList<TTable *> OwnTables() const override;
    TTable *TableDocument; // owned

    void ShowDocumentsPanel();
    void LoadDocumentGrid();
    void BitBtnDocumentNewClick();
    void BitBtnDocumentEditClick();
    void BitBtnDocDetailClick();
    void BitBtnAttachClick();
    // Adds a reference to the file to the patient's documents.
    void AttachDocument(const QString &fileName);
    void BitBtnDeleteDocClick();
    void MaskEditDocCatChange();
    void SpeedButtonDocCatClick();
    bool TableDocumentFilterRecord(TTable &table);

    QTableWidget *DBGridDoc;
    QPushButton *BitBtnDocumentNew;
    QPushButton *BitBtnDocumentEdit;
    QPushButton *BitBtnDocDetail;
    QPushButton *BitBtnAttach;
    QPushButton *BitBtnDeleteDoc;
    QLineEdit *MaskEditDocCat;
    QToolButton *SpeedButtonDocCat;

private:
    // The grid's current row exists to open, detail or delete.
    bool HasDocumentRow();
    QList<qint64> m_docGridRecnos;
};
