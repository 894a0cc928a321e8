/*
 * Shows a patient's stored pictures as a grid of rows with category, date and notes, and lets the
 * user add, edit, filter, print and export them. The page's own table cursor carries the data: it
 * is narrowed to the attached patient, walked once to fill the grid, then moved to whichever row
 * is selected. That row is put into edit at once, so the actions that leave it, refill the grid or
 * hand it on first write the bound edits back and post it. The same cursor can be switched to an
 * archive file, which is shown read-only until the production images are chosen again. The grid
 * rows and the list of record numbers are filled together and must stay in step.
 */
#include "patients/patientimagepage.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/imagearchive.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/runnotice.h"
#include "framework/stringgrid.h"
#include "framework/windowplacement.h"
#include "patients/imageactions.h"
#include "patients/imagefilter.h"
#include "patients/imagerules.h"
#include "patients/lookuppick.h"
#include "patients/selimageform.h"
#include "shell/scanform.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

// Shared by all pages of this type. Dictate passes it the page and a line naming the patient. An
// empty result leaves the notes alone, while a missing hook or a thrown exception ends in the "not
// installed" message.
std::function<std::optional<QString>(QWidget *, const QString &)>
    TPatientImagePage::DictateHook;
// Also shared by all pages. It fills the scratch editor it is given and returns true to have that
// text added to the notes. Without a hook the Template button does nothing.
std::function<bool(QWidget *, QPlainTextEdit *, TTable &)> TPatientImagePage::TemplateHook;

namespace {

// Side of a thumbnail cell in pixels, used for the row height and the width of the picture column.
// The icon itself is 3 pixels smaller each way, so 80 gives a 77 by 77 picture.
constexpr int ThumbnailCell = 80;
// Number of the practice option that remembers the thumbnail check box. LoadPage reads it and
// ThumbnailClick writes it, so both must use the same number.
constexpr int ThumbnailOption = 83;

template <typename T>
T *PageWidget(QWidget *parent, const char *name)
{
    // The parent deletes the widget, which is why the page can hold plain pointers to what it
    // builds here.
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton *NamedButton(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QString FieldText(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

// Lookup type handed to the code picker by both category fields, the row's own and the filter's,
// so the two offer the same list.
constexpr const char *ImageCategoryType = "21";

} // namespace

TPatientImagePage::TPatientImagePage(QWidget *parent) : TPatientPage(parent)
{
    setObjectName(QStringLiteral("PatientImagePage"));
    TableImage = new TTable(nullptr, this);
    TableImage->setObjectName(QStringLiteral("TableImage"));
    DSImage = new TFieldBinder(TableImage, this);

    DBCtrlGrid1 = PageWidget<TStringGrid>(this, "DBCtrlGrid1");
    DBCtrlGrid1->setColumnCount(4);
    DBCtrlGrid1->setHorizontalHeaderLabels({QString(), QStringLiteral("Category"),
                                            QStringLiteral("Date"), QStringLiteral("Notes")});
    DBCtrlGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBCtrlGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBCtrlGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBCtrlGrid1->verticalHeader()->setDefaultSectionSize(ThumbnailCell);
    DBCtrlGrid1->setIconSize(QSize(ThumbnailCell - 3, ThumbnailCell - 3));
    DBCtrlGrid1->setColumnWidth(0, ThumbnailCell);
    DBCtrlGrid1->horizontalHeader()->setStretchLastSection(true);

    DBEditImageCategory = PageWidget<QLineEdit>(this, "DBEditImageCategory");
    DBEditImageCategory->setMaxLength(10);
    DBEditImageDate = PageWidget<QLineEdit>(this, "DBEditImageDate");
    DBMemoImage = PageWidget<QPlainTextEdit>(this, "DBMemoImage");
    DBMemoImage->setMaximumHeight(60);
    DSImage->Bind(DBEditImageCategory, QStringLiteral("CATEGORY"));
    DSImage->Bind(DBEditImageDate, QStringLiteral("DATE"));
    DSImage->Bind(DBMemoImage, QStringLiteral("NOTES"));

    MaskEditImageCategory = PageWidget<QLineEdit>(this, "MaskEditImageCategory");
    // Both date filters are built alike, so the text the record filter later reads from either one
    // has been typed under the same mask.
    const auto dateFilter = [this](const char *name) {
        auto *edit = PageWidget<TMaskEdit>(this, name);
        edit->SetEditMask(DateEditMask);
        return edit;
    };
    MaskEditImageDate1 = dateFilter("MaskEditImageDate1");
    MaskEditImageDate2 = dateFilter("MaskEditImageDate2");
    CheckBoxThumbnail = PageWidget<QCheckBox>(this, "CheckBoxThumbnail");
    CheckBoxThumbnail->setText(QStringLiteral("View Thumbnails"));

    BitBtnImage = NamedButton(this, "BitBtnImage", "&Image...");
    BitBtnImageZoom = NamedButton(this, "BitBtnImageZoom", "&Zoom");
    BitBtnImagePrint = NamedButton(this, "BitBtnImagePrint", "&Print");
    BitBtnDictate = NamedButton(this, "BitBtnDictate", "Voice Dictation");
    BitBtnSpellImage = NamedButton(this, "BitBtnSpellImage", "&Spelling");
    BitBtnImageTemplate = NamedButton(this, "BitBtnImageTemplate", "Template...");
    SpeedButtonImageCategory = NamedButton(this, "SpeedButtonImageCategory", "...");
    SpeedButtonImageCategory->setToolTip(QStringLiteral("List all image categories [F5]"));
    // The button must not take the focus when clicked; the pick method puts it into the category
    // edit itself.
    SpeedButtonImageCategory->setFocusPolicy(Qt::NoFocus);
    SpeedButtonFilterCategory = NamedButton(this, "SpeedButtonFilterCategory", "...");
    SpeedButtonFilterCategory->setToolTip(QStringLiteral("List all image categories [F5]"));
    SpeedButtonFilterCategory->setFocusPolicy(Qt::NoFocus);
    for (QLineEdit *edit : {DBEditImageCategory, MaskEditImageCategory})
        edit->installEventFilter(this);
    for (QLineEdit *edit : {MaskEditImageDate1, MaskEditImageDate2})
        AttachDateEditKeys(edit);
    PopupMenuImage = new QMenu(this);
    PopupMenuImage->setObjectName(QStringLiteral("PopupMenuImage"));

    auto *detail = new QHBoxLayout;
    detail->addWidget(DBEditImageCategory);
    detail->addWidget(SpeedButtonImageCategory);
    detail->addWidget(DBEditImageDate);
    detail->addWidget(DBMemoImage, 1);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Image Category:"), this));
    filters->addWidget(MaskEditImageCategory);
    filters->addWidget(SpeedButtonFilterCategory);
    filters->addWidget(new QLabel(QStringLiteral("Dates From:"), this));
    filters->addWidget(DateEditWithButtons(MaskEditImageDate1));
    filters->addWidget(new QLabel(QStringLiteral("To:"), this));
    filters->addWidget(DateEditWithButtons(MaskEditImageDate2));
    filters->addWidget(CheckBoxThumbnail);
    filters->addStretch();
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {BitBtnImage, BitBtnImageZoom, BitBtnImagePrint, BitBtnDictate, BitBtnSpellImage,
          BitBtnImageTemplate})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBCtrlGrid1, 1);
    layout->addLayout(detail);
    layout->addLayout(filters);
    layout->addLayout(buttons);
    // Shown only while an old archive is converted.
    ProgressArchive = PageWidget<QProgressBar>(this, "ProgressArchive");
    ProgressArchive->hide();
    layout->addWidget(ProgressArchive);

    // The filter reads the edits afresh for each record it tests, so nothing has to be copied when
    // a filter changes. The table does need a Refresh afterwards for the new limits to show.
    TableImage->OnFilterRecord = [this](TTable &t) {
        return ImagePassesFilter(FieldText(t, "PATIENT"), PatientCode(), FieldText(t, "CATEGORY"),
                                 t.FieldByName(QStringLiteral("DATE")).AsDate(),
                                 MaskEditImageCategory->text(), DateEditText(MaskEditImageDate1),
                                 DateEditText(MaskEditImageDate2));
    };
    // This signal also comes when the code sets the text, which is how a category picked from the
    // list takes effect without further calls. The selected row is normally in edit, so it is
    // posted before the refresh moves the cursor off it.
    for (QLineEdit *edit : {MaskEditImageCategory, MaskEditImageDate1, MaskEditImageDate2})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!TableImage->Active())
                return;
            PostImageEdit();
            TableImage->Refresh();
            LoadImageGrid();
        });
    // Connected to clicked rather than toggled: setChecked does not emit clicked, so showing the
    // saved option in LoadPage does not write it back.
    connect(CheckBoxThumbnail, &QCheckBox::clicked, this, [this] { ThumbnailClick(); });
    // The first argument is the new current row. The signal also comes when only the column
    // changes, in which case GridSelect posts the same row and takes it into edit again.
    connect(DBCtrlGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row) { GridSelect(row); });
    connect(BitBtnImage, &QPushButton::clicked, this, [this] {
        // Built anew at each opening, since the captions, the stock item and what is enabled
        // depend on the current patient and on archive mode. It has to be filled before its
        // position is worked out.
        BuildMenu();
        PopupMenuImage->popup(PointAboveButton(*PopupMenuImage, *BitBtnImage));
    });
    connect(BitBtnImageZoom, &QPushButton::clicked, this, [this] { Zoom(); });
    connect(BitBtnImagePrint, &QPushButton::clicked, this, [this] { Print(); });
    connect(BitBtnDictate, &QPushButton::clicked, this, [this] { Dictate(); });
    connect(BitBtnSpellImage, &QPushButton::clicked, this, [this] { Spelling(); });
    connect(BitBtnImageTemplate, &QPushButton::clicked, this, [this] { TemplateClick(); });
    connect(SpeedButtonImageCategory, &QPushButton::clicked, this,
            &TPatientImagePage::PickImageCategory);
    connect(SpeedButtonFilterCategory, &QPushButton::clicked, this,
            &TPatientImagePage::PickFilterCategory);
    BuildMenu();
}

TPatientImagePage::~TPatientImagePage() = default;

// Only the pointer is kept; the page does not own the table, which must stay alive as long as the
// page uses it. Nothing is loaded here: LoadPage has to follow to show the patient's images.
void TPatientImagePage::AttachPatient(TTable *patient)
{
    m_patient = patient;
}

// An empty result stands for no patient: no table attached, a closed one, or one without a current
// record. AddImage and UseStockImage do nothing in that case. The trimmed code is what the range,
// the filter and new images use.
QString TPatientImagePage::PatientCode() const
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return {};
    return m_patient->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

// The object names matter as well as the captions, because archive mode finds the one item it
// leaves enabled by its name. clear() also deletes the old actions the menu owns, so no pointer to
// an action may be kept across a call.
void TPatientImagePage::BuildMenu()
{
    PopupMenuImage->clear();
    const auto item = [this](const char *name, const char *caption,
                             const std::function<void()> &run) {
        QAction *action = PopupMenuImage->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, run);
    };
    item("AcquireImageMenu", "&Acquire Image", [this] { AcquireImages(); });
    item("SourceImageMenu", "&Select Source...", [this] { SelectScanSource(this); });
    item("CopyImage1", "&Copy Selected Image", [this] { CopyImage(); });
    item("PasteImagefromClipboard1", "&Paste New Image", [this] { PasteImage(); });
    item("DeleteImageMenu", "&Delete Image and Notes", [this] { DeleteImage(); });
    // One item serves both directions. The mode is tested again when the item runs, so what it
    // does follows the state at that moment and not the caption it was built with.
    item("ReadArchiveMenu",
         ImageArchiveMode() ? "&Use Production Images" : "&Read Archived Images...", [this] {
             if (ImageArchiveMode()) {
                 UseProductionImages();
                 return;
             }
             TFileDialog dialog(this, QString(), DataRoot);
             dialog.setObjectName(QStringLiteral("OpenDialogArchive"));
             dialog.setFileMode(QFileDialog::ExistingFile);
             dialog.setNameFilters({QStringLiteral("Quillomar 6.0 Files (*.adt *.db)"),
                                    QStringLiteral("Quillomar 5.x Files (*.dbf)")});
             if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                 ReadArchive(dialog.selectedFiles().first());
         });
    item("ImportImageMenu", "&Import Image from File", [this] {
        TFileDialog dialog(this, QString(), DataRoot, QStringLiteral("*.jpg"));
        dialog.setObjectName(QStringLiteral("OpenDialog1"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("jpg"));
        if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            ImportImageFile(dialog.selectedFiles().first());
    });
    item("ExportImageMenu", "E&xport Image to File", [this] {
        TFileDialog dialog(this, QString(), DataRoot, QStringLiteral("*.jpg"));
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("jpg"));
        if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            ExportImageFile(dialog.selectedFiles().first());
    });
    // Stock images are not made from stock images.
    if (PatientCode() != u"0") {
        PopupMenuImage->addSeparator();
        item("UseStockImage1", "&Use Stock Image", [this] { UseStockImage(); });
    }
    // An archive is only looked at, so everything that adds, changes or copies is switched off and
    // the way back to the production images is left.
    if (ImageArchiveMode())
        for (QAction *action : PopupMenuImage->actions())
            action->setEnabled(action->objectName() == u"ReadArchiveMenu");
}

// Does nothing on an open table, so whoever wants to change between archive and practice must
// close it first. The read-only flag is set in both branches because the same table object is used
// for both and would otherwise keep the flag of its last use.
void TPatientImagePage::OpenTableImage()
{
    if (TableImage->Active())
        return;
    if (m_archive) {
        TableImage->SetDatabase(&m_archive->Database());
        TableImage->SetTableName(m_archive->TableName());
        TableImage->SetReadOnly(true);
    } else {
        TableImage->SetReadOnly(false);
        CloneTableSettings(*TableImage, *FileForm->Images);
    }
    TableImage->SetIndexName(QStringLiteral("KEY"));
    TableImage->Open();
}

// To be called after each change of source. The filter fields, the thumbnail box and the Image
// button stay usable in an archive; the last of these holds the menu that leads back.
void TPatientImagePage::ShowArchiveState()
{
    const bool archive = ImageArchiveMode();
    for (QPushButton *button : {BitBtnImageZoom, BitBtnImagePrint, BitBtnDictate,
                                BitBtnSpellImage, BitBtnImageTemplate, SpeedButtonImageCategory})
        button->setEnabled(!archive);
    DBEditImageCategory->setReadOnly(archive);
    DBEditImageDate->setReadOnly(archive);
    DBMemoImage->setReadOnly(archive);
    BuildMenu();
}

// Returns false when the conversion raises a database error; other exceptions pass through, with
// the bar still hidden by the scope guard. A range of 0 to 0 shows a busy bar until the first
// callback brings the row count. For row 3 of 120 the bar then reads "Row 3 of 120" on a scale of
// 0 to 120.
bool TPatientImagePage::ConvertArchive(const QString &fileName, const QString &archiveName,
                                       const QByteArray &key)
{
    ProgressArchive->setRange(0, 0);
    ProgressArchive->setFormat(QString());
    ProgressArchive->show();
    // The event loop does not run during the conversion, so the bar just shown has to be given its
    // place in the layout by hand.
    layout()->activate();
    const auto hideProgress = qScopeGuard([this] { ProgressArchive->hide(); });
    try {
        ConvertImageArchive(fileName, archiveName, key, [this](qint64 row, qint64 count) {
            ProgressArchive->setFormat(
                TranslateText(QStringLiteral("Row %1 of %2")).arg(row).arg(count));
            ProgressArchive->setRange(0, int(count));
            ProgressArchive->setValue(int(row));
            // The conversion holds the program until it ends: painted now or not at all.
            ProgressArchive->repaint();
        });
    } catch (const EDatabaseError &) {
        return false;
    }
    return true;
}

// Switches the page to an archive file. An old-format file is first converted, or replaced by its
// converted copy if one already exists. The new archive is opened before the page's table is
// touched, so a file that cannot be opened leaves the images on screen as they were. If the
// failure comes later, while the page loads from it, the archive is dropped and the practice's
// images are loaded again before the message appears.
void TPatientImagePage::ReadArchive(const QString &fileName)
{
    if (fileName.trimmed().isEmpty() || ImageArchiveMode() || !FileForm)
        return;
    PostImageEdit();
    const auto cannotOpen = [&fileName] {
        TranslatedMessageDlg(TranslateText(QStringLiteral("Cannot open archive file: ")) + fileName,
                             mtError, mbOK);
    };
    QString archiveName = fileName;
    const QByteArray key = FileForm->Database() ? FileForm->Database()->Params().Key : QByteArray();
    // The suffix is compared in capitals, so "images.dbf" and "images.DBF" both take the
    // conversion path.
    if (QFileInfo(fileName).suffix().toUpper() == u"DBF") {
        archiveName = ConvertedArchiveName(fileName);
        if (QFileInfo::exists(archiveName)) {
            TranslatedMessageDlg(TranslateText(QStringLiteral("The image archive ")) + fileName
                                     + TranslateText(QStringLiteral(" has been converted to "))
                                     + archiveName
                                     + TranslateText(QStringLiteral(
                                         "\r\nPlease use this new file in the future.")),
                                 mtInformation, mbOK);
        } else {
            // Cuts the dot and the three-letter suffix: "images.adt" becomes "images", to which
            // the message adds .dbf for the old file and .adt for the new one.
            const QString base = archiveName.left(archiveName.size() - 4);
            TranslatedMessageDlg(
                TranslateText(QStringLiteral(
                    "The image file format needs to be converted to the new ADT\r\nformat. "
                    "The original "))
                    + base + TranslateText(QStringLiteral(".dbf file will not be altered.\r\n"
                                                          "You should use the file "))
                    + base + TranslateText(QStringLiteral(".adt in the future.\r\n")),
                mtInformation, mbOK);
            if (!ConvertArchive(fileName, archiveName, key)) {
                cannotOpen();
                return;
            }
            TranslatedMessageDlg(QStringLiteral("Conversion completed successfully"),
                                 mtInformation, mbOK);
        }
    }
    QList<QByteArray> keys{key};
    if (!key.isEmpty())
        keys << QByteArray();
    std::unique_ptr<TImageArchive> archive;
    try {
        archive = std::make_unique<TImageArchive>(archiveName, keys);
    } catch (const EDatabaseError &) {
        cannotOpen();
        return;
    }
    // The page's own cursor moves over; the data module's Images stays on the practice, so
    // what other windows add or save meanwhile lands there.
    if (TableImage->State() != TDataSetState::Browse)
        TableImage->Cancel();
    TableImage->Close();
    m_archive = std::move(archive);
    try {
        LoadPage();
    } catch (const EDatabaseError &) {
        TableImage->Close();
        m_archive.reset();
        LoadPage();
        cannotOpen();
        return;
    }
    ShowArchiveState();
}

// The order matters: the table is closed and let go of the archive's database before the archive
// that owns that database is destroyed. LoadPage then opens the table on the practice's images
// again.
void TPatientImagePage::UseProductionImages()
{
    if (!ImageArchiveMode())
        return;
    TableImage->Close();
    TableImage->SetDatabase(nullptr);
    m_archive.reset();
    LoadPage();
    ShowArchiveState();
}

// Shows the attached patient's images, to be called whenever the patient or the source changes.
// The table is opened if need be, limited to a range that starts and ends at the patient's code,
// and filtered by the page's fields. The menu is rebuilt too, since the stock item depends on the
// patient.
void TPatientImagePage::LoadPage()
{
    if (!FileForm)
        return;
    OpenTableImage();
    // A row left in edit by the patient shown before is posted (or dropped) first.
    if (TableImage->State() != TDataSetState::Browse && !PostImageEdit())
        TableImage->Cancel();
    const QString code = PatientCode();
    TableImage->SetRange({code}, {code});
    TableImage->SetFiltered(true);
    TableImage->Refresh();
    TableImage->First();
    TPracticeOptionSet options;
    m_loading = true;
    // If the options cannot be loaded, thumbnails are off.
    CheckBoxThumbnail->setChecked(options.Load() && options.GetFlag(ThumbnailOption));
    m_loading = false;
    BuildMenu();
    LoadImageGrid();
}

// Since a selected row sits in edit, what was typed into it would stay unposted when the user
// turns to another page. Closing the patient window posts it for the same reason.
void TPatientImagePage::OtherPageLoaded()
{
    PostImageEdit();
}

void TPatientImagePage::PatientFormClosing()
{
    PostImageEdit();
}

// Writes the bound edits into the record and posts it. True also means there was nothing to post:
// a closed table or one not in edit. False means the edits could not be written; the row is then
// still in edit, and callers that need a settled table must stop or cancel.
bool TPatientImagePage::PostImageEdit()
{
    if (!TableImage->Active() || TableImage->State() == TDataSetState::Browse)
        return true;
    if (!DSImage->WriteAll())
        return false;
    TableImage->Post();
    return true;
}

// Rebuilds the grid from the records that pass the range and the filter, then selects the first
// one. If the current row cannot be posted the grid is left as it is, because walking the table
// would move off that row. Callers that want another row selected must choose it afterwards, as
// AddImage does.
void TPatientImagePage::LoadImageGrid()
{
    if (!TableImage->Active() || !PostImageEdit())
        return;
    m_loading = true;
    // Filling the grid would otherwise report changes of the current cell and move the cursor in
    // the middle of the walk. The block lasts to the end of the method.
    const QSignalBlocker blocker(DBCtrlGrid1);
    DBCtrlGrid1->setRowCount(0);
    m_recnos.clear();
    bool thumbnails = CheckBoxThumbnail->isChecked();
    QString unreadable;
    for (TableImage->First(); !TableImage->Eof(); TableImage->Next()) {
        const int row = DBCtrlGrid1->rowCount();
        DBCtrlGrid1->insertRow(row);
        const QDate date = TableImage->FieldByName(QStringLiteral("DATE")).AsDate();
        const QStringList texts{QString(), FieldText(*TableImage, "CATEGORY").trimmed(),
                                date.isValid() ? DateToShortText(date) : QString(),
                                FieldText(*TableImage, "NOTES")};
        for (int c = 0; c < texts.size(); ++c)
            DBCtrlGrid1->setItem(row, c, new QTableWidgetItem(texts.at(c)));
        // Record numbers are kept by grid row: entry 2 belongs to the third row. The walk adds one
        // for each row, and GridSelect relies on that.
        m_recnos.append(TableImage->RecNo());
        const QByteArray bytes = TableImage->FieldByName(QStringLiteral("PICTURE")).AsBytes();
        // A record without a picture keeps its row with an empty first cell and does not count as
        // unreadable.
        if (!thumbnails || bytes.isEmpty())
            continue;
        QImage picture;
        if (!picture.loadFromData(bytes, "JPEG")) {
            // From here on no further picture is decoded, though the remaining rows are still
            // listed. The icons already set are taken off after the loop.
            thumbnails = false;
            unreadable = FieldText(*TableImage, "SEQUENCE").trimmed();
            continue;
        }
        QPixmap cell(ThumbnailCell - 3, ThumbnailCell - 3);
        // Every icon has the same size; whatever part the scaled picture does not cover stays
        // transparent.
        cell.fill(Qt::transparent);
        QPainter painter(&cell);
        painter.drawImage(ThumbnailRect(picture.size()), picture);
        // Painting must have ended before the pixmap is copied into the icon.
        painter.end();
        DBCtrlGrid1->item(row, 0)->setIcon(QIcon(cell));
    }
    if (!thumbnails)
        for (int row = 0; row < DBCtrlGrid1->rowCount(); ++row)
            DBCtrlGrid1->item(row, 0)->setIcon(QIcon());
    TableImage->First();
    m_loading = false;
    if (!unreadable.isEmpty()) {
        // One picture the decoder cannot read switches the thumbnails off for the practice.
        CheckBoxThumbnail->setChecked(false);
        // setChecked does not emit clicked, so the handler is called directly. It saves the option
        // and runs LoadImageGrid once more, this time without thumbnails, so the nested call
        // cannot come back here. m_loading must already be false, or the handler would return at
        // once.
        ThumbnailClick();
        TranslatedMessageDlg(TranslateText(QStringLiteral("Not a readable picture"))
                                 + QStringLiteral(" on image #") + unreadable,
                             mtError, mbOK);
    }
    if (!m_recnos.isEmpty())
        DBCtrlGrid1->setCurrentCell(0, 1);
    // The grid's signals are still blocked, so selecting the cell did not reach this method. With
    // no rows, -1 skips the move and the edits are simply loaded from the table as it stands.
    GridSelect(m_recnos.isEmpty() ? -1 : 0);
}

// Posts the row being left, moves the table to the chosen record, fills the edits and takes the
// record into edit. Doing so at once lets the user type straight into the fields, at the price
// that the row must be posted before the table moves again.
void TPatientImagePage::GridSelect(int row)
{
    if (m_loading)
        return;
    PostImageEdit();
    if (row >= 0 && row < m_recnos.size())
        TableImage->GotoRecord(m_recnos.at(row));
    DSImage->LoadAll();
    if (!TableImage->ReadOnly() && TableImage->HasRecord() && !TableImage->IsEmpty()) {
        try {
            TableImage->Edit();
        } catch (const ERecordLocked &) {
            // Held by another workstation: its edits stay read-only here.
        }
    }
}

// Saves the choice for the practice and draws the grid again. If the options cannot be loaded the
// choice is not saved but still holds for the grid on screen.
void TPatientImagePage::ThumbnailClick()
{
    if (m_loading)
        return;
    TPracticeOptionSet options;
    if (options.Load()) {
        options.SetFlag(ThumbnailOption, CheckBoxThumbnail->isChecked());
        options.Save();
    }
    LoadImageGrid();
}

// All ways of adding an image end here: scan, file, clipboard and stock. The optional callback is
// handed on so that the caller can fill further fields of the new record. Nothing is added without
// a patient code or while the current row cannot be posted; a locked record is reported and leaves
// the grid alone.
void TPatientImagePage::AddImage(const QByteArray &picture,
                                 const std::function<void(TTable &)> &more)
{
    const QString code = PatientCode();
    if (code.isEmpty() || !TableImage->Active() || !PostImageEdit())
        return;
    try {
        AddPatientImage(*TableImage, code, picture, more);
    } catch (const ERecordLocked &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Taken before the grid is refilled, as that moves the cursor back to the first row. The new
    // image is then found by its number; if the category or date filter hides it, the index is -1
    // and the first row stays selected.
    const qint64 recno = TableImage->RecNo();
    LoadImageGrid();
    const int row = int(m_recnos.indexOf(recno));
    if (row >= 0)
        DBCtrlGrid1->setCurrentCell(row, 1);
}

void TPatientImagePage::AcquireImages()
{
    // Each page becomes an image of its own, numbered in turn.
    AcquireScan(this, [this](int, const QImage &page) { AddImage(JpegBytes(page)); });
}

// The reading error is shown as it comes and nothing is added.
void TPatientImagePage::ImportImageFile(const QString &fileName)
{
    QByteArray bytes;
    QString error;
    if (!ReadImportPicture(fileName, bytes, error)) {
        TranslatedMessageDlg(error, mtError, mbOK);
        return;
    }
    AddImage(bytes);
}

void TPatientImagePage::ExportImageFile(const QString &fileName)
{
    if (!TableImage->Active() || !TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    const QByteArray bytes = TableImage->FieldByName(QStringLiteral("PICTURE")).AsBytes();
    QFile file(fileName);
    // A full disk must not pass for a finished export.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
}

void TPatientImagePage::PasteImage()
{
    TRunNotices notices;
    const QByteArray picture = ClipboardPictureJpeg(notices);
    // Shown before the test, so the user gets the notices even when no picture came out of the
    // clipboard.
    ShowRunNotices(notices);
    if (!picture.isEmpty())
        AddImage(picture);
}

void TPatientImagePage::CopyImage()
{
    if (!TableImage->Active() || !TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    CopyPictureToClipboard(TableImage->FieldByName(QStringLiteral("PICTURE")).AsBytes());
}

void TPatientImagePage::DeleteImage()
{
    if (!TableImage->Active() || !TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    // The grid is refilled only when the row was really deleted, and the selection then goes to
    // the first row.
    if (DeleteImageRow(*TableImage, mbYes | mbNo))
        LoadImageGrid();
}

// Copies a picture chosen from the stock, which is kept under patient code 0, to the current
// patient. The chosen record is read through a table of its own, so the page's cursor and its
// range stay where they are. The category is copied into the callback and comes along with the
// picture; the stock notes do not.
void TPatientImagePage::UseStockImage()
{
    if (PatientCode().isEmpty() || PatientCode() == u"0")
        return;
    TSelImageForm picker(this);
    picker.LoadStock();
    if (ExecModalDialog(picker) != QDialog::Accepted || picker.ChosenRecord() <= 0)
        return;
    TTable stock;
    CloneTableSettings(stock, *PracticeData().Images);
    stock.Open();
    if (!stock.GotoRecord(picker.ChosenRecord()))
        return;
    const QString category = FieldText(stock, "CATEGORY");
    AddImage(stock.FieldByName(QStringLiteral("PICTURE")).AsBytes(), [category](TTable &image) {
        image.FieldByName(QStringLiteral("CATEGORY")).SetAsString(category);
    });
}

void TPatientImagePage::Zoom()
{
    if (!TableImage->Active() || !PostImageEdit())
        return;
    // The record number is noted before the refresh and looked up after it, so the image zoomed is
    // the one that was selected.
    const qint64 recno = TableImage->RecNo();
    TableImage->Refresh();
    if (recno > 0)
        TableImage->GotoRecord(recno);
    ZoomImageRow(*TableImage);
}

void TPatientImagePage::Print()
{
    if (!TableImage->Active() || !TableImage->HasRecord() || TableImage->IsEmpty()
        || !PostImageEdit())
        return;
    PrintImageRow(*TableImage);
}

// The checker works on the text in the edit, so the result has to be written back into the record
// afterwards. The row stays in edit and is posted when it is next left.
void TPatientImagePage::Spelling()
{
    if (!TableImage->Active() || !TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    if (!EditImageRow())
        return;
    SpellImageNotes(DBMemoImage);
    DSImage->WriteAll();
}

void TPatientImagePage::Dictate()
{
    if (!TableImage->Active() || !TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    DBCtrlGrid1->setFocus();
    std::optional<QString> text;
    try {
        // A missing hook is turned into an exception so that it ends in the same message as an
        // engine that fails.
        if (!DictateHook)
            throw std::runtime_error("no speech engine");
        QString status;
        // simplified() closes the gap left by an empty middle name: "Ann", "" and "Lee" with code
        // 12 give "Ann Lee (12)".
        if (m_patient)
            status = (FieldText(*m_patient, "FIRSTNAME").trimmed() + u' '
                      + FieldText(*m_patient, "MIDDLE").trimmed() + u' '
                      + FieldText(*m_patient, "LASTNAME").trimmed())
                         .simplified()
                     + QStringLiteral(" (") + PatientCode() + u')';
        text = DictateHook(this, status);
    } catch (const std::exception &) {
        TranslatedMessageDlg(QStringLiteral("Dragon NaturallySpeaking(r) not installed."),
                             mtError, mbOK);
        return;
    }
    if (!text)
        return;
    if (TableImage->State() == TDataSetState::Browse)
        TableImage->Edit();
    // Text typed but not yet written goes into the record first; otherwise the final LoadAll would
    // replace it with the older notes. Dictated text is put on a new line after existing notes,
    // and blank notes are replaced by it.
    DSImage->WriteAll();
    const QString notes = FieldText(*TableImage, "NOTES");
    TableImage->FieldByName(QStringLiteral("NOTES"))
        .SetAsString(notes.trimmed().isEmpty() ? *text : notes + QStringLiteral("\r\n") + *text);
    DSImage->LoadAll();
}

// The template is filled into a hidden scratch editor, so a cancelled or empty one leaves the
// notes untouched and the row is not taken into edit for it.
void TPatientImagePage::TemplateClick()
{
    if (!TemplateHook || !m_patient || !TableImage->Active() || !TableImage->HasRecord()
        || TableImage->IsEmpty())
        return;
    QPlainTextEdit tempText(this);
    tempText.setObjectName(QStringLiteral("TempText"));
    tempText.hide();
    tempText.setGeometry(DBMemoImage->x(), height(), DBMemoImage->width(), 10);
    if (!TemplateHook(this, &tempText, *m_patient) || tempText.toPlainText().isEmpty())
        return;
    if (!EditImageRow())
        return;
    QString notes = FieldText(*TableImage, "NOTES");
    // Line ends at the close of the notes are cut so that no blank line comes between. Notes
    // "a\r\n\r\n" and a template "x\ny" become "a\r\nx\r\ny".
    while (notes.endsWith(u'\n') || notes.endsWith(u'\r'))
        notes.chop(1);
    const QString lines = tempText.toPlainText().split(u'\n').join(QStringLiteral("\r\n"));
    TableImage->FieldByName(QStringLiteral("NOTES"))
        .SetAsString(notes.isEmpty() ? lines : notes + QStringLiteral("\r\n") + lines);
    DSImage->LoadAll();
}

// Installed on the two category edits, where F5 does the same as the button beside them. Returning
// true uses up the key; everything else goes on to the base class.
bool TPatientImagePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        if (watched == DBEditImageCategory) {
            PickImageCategory();
            return true;
        }
        if (watched == MaskEditImageCategory) {
            PickFilterCategory();
            return true;
        }
    }
    return TPatientPage::eventFilter(watched, event);
}

void TPatientImagePage::PickFilterCategory()
{
    MaskEditImageCategory->setFocus();
    PostImageEdit();
    // Leaving the list without a choice keeps the filter as it was. Setting a different text
    // triggers the refresh of the table and the grid through textChanged.
    if (const auto code =
            PickLookupTypeCode(QLatin1String(ImageCategoryType), MaskEditImageCategory->text()))
        MaskEditImageCategory->setText(*code);
}

void TPatientImagePage::PickImageCategory()
{
    DBEditImageCategory->setFocus();
    if (!TableImage->Active() || !TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    const auto code =
        PickLookupTypeCode(QLatin1String(ImageCategoryType), DBEditImageCategory->text());
    if (!code)
        return;
    // Asked for only after a code was chosen, so opening the list and leaving it does not touch
    // the record. The code goes into the field directly and LoadAll then shows it in the edit.
    if (!EditImageRow())
        return;
    TableImage->FieldByName(QStringLiteral("CATEGORY")).SetAsString(*code);
    DSImage->LoadAll();
}

// Makes sure the current row can be changed. It may not be in edit, for instance because
// GridSelect found it locked and said nothing; here the attempt is repeated and a lock is
// reported. On false the caller must leave the record alone.
bool TPatientImagePage::EditImageRow()
{
    if (TableImage->State() == TDataSetState::Browse) {
        try {
            TableImage->Edit();
        } catch (const ERecordLocked &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return false;
        }
    }
    // What is typed into the row's edits goes into the record before it is added to.
    DSImage->WriteAll();
    return true;
}
