#pragma once

#include "emr/emrpanel.h"

#include <QList>

#include <functional>

class QCheckBox;
class QImage;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TFieldBinder;
class TTable;

// The patient's pictures from inside the visit: scanned, pasted, imported or taken from the
// stock, each with its category, date and notes, filtered by category and dates. The row
// shown takes typing at once; it is posted on leaving it or the panel.
class TImagesPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TImagesPanel(TEMRVisitContext &form);

    void OpenTables() override;
    QList<TTable *> OwnTables() const override;
    TTable *TableImage; // owned

    // Posts the image row being typed in; false keeps the panel.
    bool Save() override;

    void ShowImagesPanel();
    void LoadImageGrid();
    void ImageGridSelect(int row);
    void BitBtnImageClick();
    void AcquireImageMenuClick();
    void SourceImageMenuClick();
    void CopyImage1Click();
    void PasteImagefromClipboard1Click();
    void DeleteImageMenuClick();
    void ImportImageMenuClick();
    // Adds the file's bytes, unchanged, as a new image.
    bool ImportImageFile(const QString &fileName);
    void ExportImageMenuClick();
    bool ExportImageFile(const QString &fileName);
    void UseStockImage1Click();
    // Adds a copy of the stock image (an Images row of patient "0") of the record number.
    void AddStockImage(qint64 stockRecordNumber);
    // The scan window's page handler: each scanned page becomes an image of its own.
    void ScanPageReceived(const QImage &page);
    void BitBtnImageZoomClick();
    void BitBtnImagePrintClick();
    void BitBtnSpellImageClick();
    void CheckBoxThumbnailClick();
    void CatBtnClick();
    void MaskEditImageFilterChange();
    bool TableImageFilterRecord(TTable &table);
    // A new image row of the patient with the picture, posted; false when none was added.
    bool AddImage(const QByteArray &picture, const std::function<void(TTable &)> &more = {});
    bool PostImageEdit();

    QTableWidget *DBCtrlGrid1; // the patient's images: picture, category, date, notes
    QLineEdit *DBEditImageCategory;
    QLineEdit *DBEditImageDate;
    QPlainTextEdit *DBMemoImage;
    QToolButton *CatBtn;
    QCheckBox *CheckBoxThumbnail;
    QPushButton *BitBtnImage;
    QPushButton *BitBtnImageZoom;
    QPushButton *BitBtnImagePrint;
    QPushButton *BitBtnSpellImage;
    QLineEdit *MaskEditImageCategory;
    QLineEdit *MaskEditImageDate1;
    QLineEdit *MaskEditImageDate2;
    QMenu *PopupMenuImage;
    TFieldBinder *DSImage;

private:
    QList<qint64> m_imageGridRecnos;
    bool m_loadingImageGrid = false;
};
