#include "emr/imagespanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"
#include "framework/autofill.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/localisedform.h"
#include "framework/namedwidgets.h"
#include "framework/runnotice.h"
#include "framework/systemroutines.h"
#include "framework/windowplacement.h"
#include "patients/imageactions.h"
#include "patients/imagefilter.h"
#include "patients/imagerules.h"
#include "patients/selimageform.h"
#include "shell/scanform.h"
#include "shell/standingforms.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace EMRFormDetail;

constexpr int ThumbnailCell = 80;

} // namespace

TImagesPanel::TImagesPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelImages")
{
    TableImage = OwnTable(this, "TableImage");
    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Patient Images"), panel));
    DBCtrlGrid1 = RowGrid(panel, "DBCtrlGrid1",
                          {QString(), QStringLiteral("Category"), QStringLiteral("Date"),
                           QStringLiteral("Notes")});
    DBCtrlGrid1->verticalHeader()->setDefaultSectionSize(ThumbnailCell);
    DBCtrlGrid1->setIconSize(QSize(ThumbnailCell - 3, ThumbnailCell - 3));
    DBCtrlGrid1->setColumnWidth(0, ThumbnailCell);
    DBCtrlGrid1->setStyleSheet(
        QStringLiteral("QTableWidget::item:selected { background: #C0DCC0; color: black; }"));
    layout->addWidget(DBCtrlGrid1, 1);

    auto *detail = new QHBoxLayout;
    detail->addWidget(new QLabel(QStringLiteral("Category"), panel));
    DBEditImageCategory = Named<QLineEdit>(panel, "DBEditImageCategory");
    detail->addWidget(DBEditImageCategory);
    CatBtn = NamedToolButton(panel, "CatBtn", QStringLiteral("..."),
                             QStringLiteral("List all image categories [F5]"));
    detail->addWidget(CatBtn);
    detail->addWidget(new QLabel(QStringLiteral("Date"), panel));
    DBEditImageDate = Named<QLineEdit>(panel, "DBEditImageDate");
    detail->addWidget(DBEditImageDate);
    detail->addWidget(new QLabel(QStringLiteral("Notes"), panel));
    DBMemoImage = Named<QPlainTextEdit>(panel, "DBMemoImage");
    DBMemoImage->setMaximumHeight(48);
    detail->addWidget(DBMemoImage, 1);
    layout->addLayout(detail);
    DSImage = new TFieldBinder(TableImage, this);
    DSImage->Bind(DBEditImageCategory, QStringLiteral("CATEGORY"));
    DSImage->Bind(DBEditImageDate, QStringLiteral("DATE"));
    DSImage->Bind(DBMemoImage, QStringLiteral("NOTES"));

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Image Category:"), panel));
    MaskEditImageCategory = Named<QLineEdit>(panel, "MaskEditImageCategory");
    filters->addWidget(MaskEditImageCategory);
    QToolButton *categoryList =
        NamedToolButton(panel, "SpeedButtonImageCategory", QStringLiteral("..."),
                        QStringLiteral("List all image categories [F5]"));
    filters->addWidget(categoryList);
    filters->addWidget(new QLabel(QStringLiteral("Dates From:"), panel));
    MaskEditImageDate1 = Named<QLineEdit>(panel, "MaskEditImageDate1");
    filters->addWidget(MaskEditImageDate1);
    QToolButton *previousDay = NamedToolButton(panel, "SpinButtonImageDate1Down",
                                               QStringLiteral("-"),
                                               QStringLiteral("Select previous date"));
    filters->addWidget(previousDay);
    QToolButton *calendar1 = NamedToolButton(panel, "SpeedButtonImageDate1",
                                             QStringLiteral("..."), QStringLiteral("Calendar"));
    filters->addWidget(calendar1);
    filters->addWidget(new QLabel(QStringLiteral("To:"), panel));
    MaskEditImageDate2 = Named<QLineEdit>(panel, "MaskEditImageDate2");
    filters->addWidget(MaskEditImageDate2);
    QToolButton *calendar2 = NamedToolButton(panel, "SpeedButtonImageDate2",
                                             QStringLiteral("..."), QStringLiteral("Calendar"));
    filters->addWidget(calendar2);
    const auto pickCategory = [this] {
        PostImageEdit();
        if (const std::optional<QString> code = PickLookupCode(QStringLiteral("21")))
            MaskEditImageCategory->setText(code->trimmed());
    };
    connect(categoryList, &QToolButton::clicked, this, pickCategory);
    CodeTypeAhead(MaskEditImageCategory, QStringLiteral("21"), pickCategory);
    connect(previousDay, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditImageDate1); });
    for (const auto &[button, edit] : {std::pair{calendar1, MaskEditImageDate1},
                                       std::pair{calendar2, MaskEditImageDate2}}) {
        QLineEdit *dateEdit = edit;
        connect(button, &QToolButton::clicked, this, [dateEdit] {
            QString text = dateEdit->text();
            PickDate(text);
            dateEdit->setText(text);
        });
    }
    CheckBoxThumbnail = Named<QCheckBox>(panel, "CheckBoxThumbnail");
    CheckBoxThumbnail->setText(QStringLiteral("View Thumbnails"));
    filters->addWidget(CheckBoxThumbnail);
    layout->addLayout(filters);

    layout->addLayout(PanelButtonRow(
        panel, {{&BitBtnImage, "BitBtnImage", "&Image...", [this] { BitBtnImageClick(); }},
                {&BitBtnImageZoom, "BitBtnImageZoom", "&Zoom",
                 [this] { BitBtnImageZoomClick(); }},
                {&BitBtnImagePrint, "BitBtnImagePrint", "&Print",
                 [this] { BitBtnImagePrintClick(); }},
                {&BitBtnSpellImage, "BitBtnSpellImage", "&Spelling",
                 [this] { BitBtnSpellImageClick(); }}}));

    PopupMenuImage = new QMenu(this);
    PopupMenuImage->setObjectName(QStringLiteral("PopupMenuImage"));
    const QList<std::tuple<const char *, const char *, std::function<void()>>> items{
        {"AcquireImageMenu", "&Acquire Image", [this] { AcquireImageMenuClick(); }},
        {"SourceImageMenu", "&Select Source...", [this] { SourceImageMenuClick(); }},
        {"CopyImage1", "&Copy Selected Image", [this] { CopyImage1Click(); }},
        {"PasteImagefromClipboard1", "&Paste New Image",
         [this] { PasteImagefromClipboard1Click(); }},
        {"DeleteImageMenu", "&Delete Image and Notes", [this] { DeleteImageMenuClick(); }},
        {"ImportImageMenu", "&Import Image from File", [this] { ImportImageMenuClick(); }},
        {"ExportImageMenu", "E&xport Image to File", [this] { ExportImageMenuClick(); }},
        {"UseStockImage1", "&Use Stock Image", [this] { UseStockImage1Click(); }}};
    for (const auto &[name, caption, action] : items) {
        QAction *item = PopupMenuImage->addAction(QLatin1String(caption));
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, action);
    }

    connect(CatBtn, &QToolButton::clicked, this, [this] { CatBtnClick(); });
    connect(DBEditImageCategory, &QLineEdit::textEdited, this, [this] {
        if (DBEditImageCategory->hasFocus())
            AutoFillLookup(DBEditImageCategory, PracticeData().Lookup, QStringLiteral("21"),
                           afRight, Form.CodeAutoFill());
    });
    connect(DBEditImageCategory, &QLineEdit::editingFinished, this, [this] {
        if (Editing(*TableImage))
            AutoFillAcceptField(*TableImage, QStringLiteral("CATEGORY"),
                                Form.CodeAutoFill().PanelAutoFill);
    });
    auto *categoryKey = new QShortcut(QKeySequence(Qt::Key_F5), DBEditImageCategory);
    categoryKey->setContext(Qt::WidgetShortcut);
    connect(categoryKey, &QShortcut::activated, this, [this] { CatBtnClick(); });
    connect(CheckBoxThumbnail, &QCheckBox::clicked, this, [this] { CheckBoxThumbnailClick(); });
    for (QLineEdit *edit : {MaskEditImageCategory, MaskEditImageDate1, MaskEditImageDate2})
        connect(edit, &QLineEdit::textChanged, this, [this] { MaskEditImageFilterChange(); });
    connect(DBCtrlGrid1, &QTableWidget::currentCellChanged, this,
            [this](int r) { ImageGridSelect(r); });
    TableImage->OnFilterRecord = [this](TTable &t) { return TableImageFilterRecord(t); };
}

void TImagesPanel::OpenTables()
{
    TFileForm &data = PracticeData();
    ReopenCursor(*TableImage, *data.Images, "KEY");
}

QList<TTable *> TImagesPanel::OwnTables() const
{
    return {TableImage};
}

bool TImagesPanel::Save()
{
    return PostImageEdit();
}

void TImagesPanel::ShowImagesPanel()
{
    if (Form.PanelSetupRunning() || !Form.IsPatientSelected())
        return;
    Form.SetNavButtonDown(24, true);
    const QString patient = Form.PatientCode().trimmed();
    TableImage->SetRange({patient}, {patient});
    TableImage->SetFiltered(true);
    TableImage->First();
    if (!Form.ShowPanel(this))
        return;
    bool thumbnails = DemoMode;
    TPracticeOptionSet options;
    if (!thumbnails && options.Load())
        thumbnails = options.GetFlag(83);
    CheckBoxThumbnail->setChecked(thumbnails);
    LoadImageGrid();
}

bool TImagesPanel::TableImageFilterRecord(TTable &table)
{
    return ImagePassesFilter(Text(table, "PATIENT"), Form.PatientCode(), Text(table, "CATEGORY"),
                             Field(table, "DATE").AsDate(), MaskEditImageCategory->text(),
                             MaskEditImageDate1->text(), MaskEditImageDate2->text());
}

void TImagesPanel::MaskEditImageFilterChange()
{
    if (!TableImage->Active())
        return;
    PostImageEdit();
    TableImage->Refresh();
    TableImage->First();
    LoadImageGrid();
}

bool TImagesPanel::PostImageEdit()
{
    if (!TableImage->Active() || !Editing(*TableImage))
        return true;
    if (!DSImage->WriteAll())
        return false;
    TableImage->Post();
    return true;
}

void TImagesPanel::LoadImageGrid()
{
    if (!PostImageEdit())
        return;
    m_loadingImageGrid = true;
    bool thumbnails = CheckBoxThumbnail->isChecked();
    LoadTableRows(DBCtrlGrid1, *TableImage, m_imageGridRecnos, [](TTable &t) {
        return QStringList{QString(), Text(t, "CATEGORY").trimmed(), DateCell(t, "DATE"),
                           Text(t, "NOTES")};
    });
    for (int row = 0; thumbnails && row < m_imageGridRecnos.size(); ++row) {
        if (!TableImage->GotoRecord(m_imageGridRecnos.at(row)))
            continue;
        const QByteArray bytes = Field(*TableImage, "PICTURE").AsBytes();
        if (bytes.isEmpty())
            continue;
        QImage picture;
        if (!picture.loadFromData(bytes, "JPEG") && !picture.loadFromData(bytes)) {
            // A picture that cannot be read switches the thumbnails off for the practice.
            CheckBoxThumbnail->setChecked(false);
            CheckBoxThumbnailClick();
            thumbnails = false;
            TranslatedMessageDlg(TranslateText(QStringLiteral("Not a readable picture"))
                                     + QStringLiteral(" on image #")
                                     + Text(*TableImage, "SEQUENCE").trimmed(),
                                 mtError, mbOK);
            break;
        }
        const QRect target = ThumbnailRect(picture.size());
        if (target.isEmpty())
            continue;
        QPixmap cell(ThumbnailCell - 3, ThumbnailCell - 3);
        cell.fill(Qt::transparent);
        QPainter painter(&cell);
        painter.drawImage(target, picture);
        painter.end();
        if (QTableWidgetItem *item = DBCtrlGrid1->item(row, 0))
            item->setIcon(QIcon(cell));
    }
    if (!thumbnails)
        for (int row = 0; row < DBCtrlGrid1->rowCount(); ++row)
            if (QTableWidgetItem *item = DBCtrlGrid1->item(row, 0))
                item->setIcon(QIcon());
    m_loadingImageGrid = false;
    const int current = DBCtrlGrid1->currentRow();
    ImageGridSelect(current >= 0 ? current : (m_imageGridRecnos.isEmpty() ? -1 : 0));
}

void TImagesPanel::ImageGridSelect(int row)
{
    if (m_loadingImageGrid)
        return;
    PostImageEdit();
    if (row >= 0 && row < m_imageGridRecnos.size())
        TableImage->GotoRecord(m_imageGridRecnos.at(row));
    DSImage->LoadAll();
    // The row takes typing as soon as it is shown, as the grid's own edits would.
    TTable &images = *TableImage;
    if (images.HasRecord() && !images.IsEmpty() && !images.ReadOnly()) {
        try {
            images.Edit();
        } catch (const ERecordLocked &) {
            // Held by another workstation: its edits stay read-only.
        }
    }
}

bool TImagesPanel::AddImage(const QByteArray &picture, const std::function<void(TTable &)> &more)
{
    if (!TableImage->Active() || TableImage->ReadOnly()
        || Form.PatientCode().trimmed().isEmpty())
        return false;
    if (!PostImageEdit())
        return false;
    try {
        AddPatientImage(*TableImage, Form.PatientCode(), picture, more);
    } catch (const ERecordLocked &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    const qint64 recno = TableImage->RecNo();
    LoadImageGrid();
    const int row = int(m_imageGridRecnos.indexOf(recno));
    if (row >= 0)
        DBCtrlGrid1->setCurrentCell(row, 0);
    return true;
}

void TImagesPanel::BitBtnImageClick()
{
    PopupMenuImage->popup(PointAboveButton(*PopupMenuImage, *BitBtnImage));
}

void TImagesPanel::AcquireImageMenuClick()
{
    AcquireScan(&Form.Window(), [this](int, const QImage &page) { ScanPageReceived(page); });
}

void TImagesPanel::SourceImageMenuClick()
{
    SelectScanSource(&Form.Window());
}

void TImagesPanel::ScanPageReceived(const QImage &page)
{
    if (!page.isNull())
        AddImage(JpegBytes(page));
}

void TImagesPanel::CopyImage1Click()
{
    if (!TableImage->HasRecord())
        return;
    CopyPictureToClipboard(Field(*TableImage, "PICTURE").AsBytes());
}

void TImagesPanel::PasteImagefromClipboard1Click()
{
    TRunNotices notices;
    const QByteArray picture = ClipboardPictureJpeg(notices);
    ShowRunNotices(notices);
    if (!picture.isEmpty())
        AddImage(picture);
}

void TImagesPanel::DeleteImageMenuClick()
{
    if (!TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    if (DeleteImageRow(*TableImage, mbYes | mbNo | mbCancel))
        LoadImageGrid();
}

void TImagesPanel::ImportImageMenuClick()
{
    TFileDialog dialog(&Form.Window(), QString(), DataRoot, QStringLiteral("*.jpg"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ImportImageFile(dialog.selectedFiles().first());
}

bool TImagesPanel::ImportImageFile(const QString &fileName)
{
    QByteArray bytes;
    QString error;
    if (!ReadImportPicture(fileName, bytes, error)) {
        TranslatedMessageDlg(error, mtError, mbOK);
        return false;
    }
    return AddImage(bytes);
}

void TImagesPanel::ExportImageMenuClick()
{
    if (!TableImage->HasRecord())
        return;
    TFileDialog dialog(&Form.Window(), QString(), DataRoot, QStringLiteral("*.jpg"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ExportImageFile(dialog.selectedFiles().first());
}

bool TImagesPanel::ExportImageFile(const QString &fileName)
{
    if (!TableImage->HasRecord())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
        return false;
    }
    const QByteArray bytes = Field(*TableImage, "PICTURE").AsBytes();
    // A full disk must not pass for a finished export.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
        return false;
    }
    return true;
}

void TImagesPanel::UseStockImage1Click()
{
    TSelImageForm picker(&Form.Window());
    picker.LoadStock();
    if (ExecModalDialog(picker) != QDialog::Accepted || picker.ChosenRecord() <= 0)
        return;
    AddStockImage(picker.ChosenRecord());
}

void TImagesPanel::AddStockImage(qint64 stockRecordNumber)
{
    TTable stock;
    CloneTableSettings(stock, *PracticeData().Images);
    stock.Open();
    if (!stock.GotoRecord(stockRecordNumber) || Text(stock, "PATIENT").trimmed() != u"0")
        return;
    const QString category = Text(stock, "CATEGORY");
    AddImage(Field(stock, "PICTURE").AsBytes(), [category](TTable &image) {
        Field(image, "CATEGORY").SetAsString(category);
        Field(image, "DATE").SetAsDate(Today());
    });
}

void TImagesPanel::BitBtnImageZoomClick()
{
    if (!PostImageEdit())
        return;
    TableImage->Refresh();
    ZoomImageRow(*TableImage);
}

void TImagesPanel::BitBtnImagePrintClick()
{
    if (!TableImage->HasRecord() || !PostImageEdit())
        return;
    PrintImageRow(*TableImage);
}

void TImagesPanel::BitBtnSpellImageClick()
{
    if (!TableImage->HasRecord() || !Editing(*TableImage))
        return;
    SpellImageNotes(DBMemoImage);
    DSImage->WriteAll();
}

void TImagesPanel::CheckBoxThumbnailClick()
{
    if (Form.ShownPanel() != this)
        return;
    TPracticeOptionSet options;
    if (options.Load()) {
        options.SetFlag(83, CheckBoxThumbnail->isChecked());
        options.Save();
    }
    if (!m_loadingImageGrid)
        LoadImageGrid();
}

void TImagesPanel::CatBtnClick()
{
    const std::optional<QString> code = PickLookupCode(QStringLiteral("21"));
    if (!code || !TableImage->HasRecord() || TableImage->ReadOnly())
        return;
    if (!Editing(*TableImage))
        TableImage->Edit();
    DSImage->WriteAll();
    Field(*TableImage, "CATEGORY").SetAsString(code->trimmed());
    DSImage->LoadAll();
}
