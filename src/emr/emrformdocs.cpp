/*
 * Builds and runs two panels of the visit form: a grid of document references and a grid of
 * pictures with editable category, date and notes. Each grid is filled from its table together
 * with a list of record numbers, and selecting a row uses that list to move the table, so the
 * button handlers act on the table's current record. Document handlers change the table and reload
 * the grid. Image rows are put into edit state as soon as they are selected, so pending edits are
 * posted through PostImageEdit before the image grid is refilled. New pictures from scanner,
 * clipboard, file or stock pass through AddImage.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "patients/documentrules.h"
#include "patients/imageactions.h"
#include "patients/imagerules.h"
#include "patients/newdocform.h"
#include "patients/selimageform.h"
#include "shell/scanform.h"
#include "framework/localisedform.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/systemroutines.h"
#include "framework/windowplacement.h"
#include "patients/imagefilter.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The patient's documents (references to files kept elsewhere) and pictures, from inside
// the visit.

namespace {

using namespace EMRFormDetail;

// Row height and width of the picture column, in pixels. The icon is 3 pixels smaller each way, so
// an 80 pixel cell holds a 77 by 77 picture; LoadImageGrid draws its pixmaps at that same size.
constexpr int ThumbnailCell = 80;

QString DeleteDocumentQuestion()
{
    return QStringLiteral("Delete reference to document?\n\r\n\rThis will not delete the "
                          "document - only the reference to it from this client.");
}

} // namespace

// Creates the widgets of both panels and connects them. The panels, TableDocument and TableImage
// must already exist, because they are dereferenced here. Call it once: a second run would create
// the widgets and connections again.
void TEMRForm::BuildDocumentPanels()
{
    // Documents.
    {
        QWidget *panel = PanelDocuments;
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Patient Documents"), panel));
        DBGridDoc = RowGrid(panel, "DBGridDoc",
                            {QStringLiteral("Date"), QStringLiteral("Employee"),
                             QStringLiteral("Description"), QStringLiteral("Name")});
        // ShowDocumentsPanel works out the width of the last column itself, so automatic
        // stretching must stay off or it would override that figure.
        DBGridDoc->horizontalHeader()->setStretchLastSection(false);
        layout->addWidget(DBGridDoc, 1);
        auto *row = PanelButtonRow(
            panel,
            {{&BitBtnDocumentNew, "BitBtnDocumentNew", "&New...",
              [this] { BitBtnDocumentNewClick(); }},
             {&BitBtnDocumentEdit, "BitBtnDocumentEdit", "Ed&it...",
              [this] { BitBtnDocumentEditClick(); }},
             {&BitBtnDocDetail, "BitBtnDocDetail", "&Detail&s...",
              [this] { BitBtnDocDetailClick(); }},
             {&BitBtnAttach, "BitBtnAttach", "Attach E&xisting....",
              [this] { BitBtnAttachClick(); }},
             {&BitBtnDeleteDoc, "BitBtnDeleteDoc", "&Delete...",
              [this] { BitBtnDeleteDocClick(); }}});
        row->addWidget(new QLabel(QStringLiteral("Category:"), panel));
        MaskEditDocCat = Named<QLineEdit>(panel, "MaskEditDocCat");
        MaskEditDocCat->setMaxLength(10);
        row->addWidget(MaskEditDocCat);
        SpeedButtonDocCat = NamedToolButton(panel, "SpeedButtonDocCat", QStringLiteral("..."),
                                            QStringLiteral("List all document categories [F5]"));
        row->addWidget(SpeedButtonDocCat);
        layout->addLayout(row);
        // textChanged also fires when code sets the text, so a category picked from the list
        // refilters the grid just as typing does.
        connect(MaskEditDocCat, &QLineEdit::textChanged, this, [this] { MaskEditDocCatChange(); });
        // "28" is the lookup type for document categories. SpeedButtonDocCatClick uses the same
        // value, and the two must stay equal or type-ahead and list would offer different codes.
        CodeTypeAhead(MaskEditDocCat, QStringLiteral("28"), [this] { SpeedButtonDocCatClick(); });
        connect(SpeedButtonDocCat, &QToolButton::clicked, this,
                [this] { SpeedButtonDocCatClick(); });
        // Keeps the table on the record of the selected row, which is what edit, detail and delete
        // act on. The range check covers row -1, sent when no cell is current, and rows that have
        // no record number yet.
        connect(DBGridDoc, &QTableWidget::currentCellChanged, this, [this](int r) {
            if (r >= 0 && r < m_docGridRecnos.size())
                TableDocument->GotoRecord(m_docGridRecnos.at(r));
        });
        connect(DBGridDoc, &QTableWidget::cellDoubleClicked, this,
                [this] { BitBtnDocumentEditClick(); });
        // Installing the callback does not switch filtering on; MaskEditDocCatChange does that
        // once a category is entered.
        TableDocument->OnFilterRecord = [this](TTable &t) { return TableDocumentFilterRecord(t); };
    }

    // Images.
    {
        QWidget *panel = PanelImages;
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
        // The binder carries text between these three widgets and the current TableImage record:
        // LoadAll fills the widgets, WriteAll copies them back. Neither one posts the record.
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
        // Shared by the list button and F5. An image edit in progress is posted before the list
        // opens; cancelling the list returns no code and leaves the filter text alone.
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
            // A structured binding cannot be captured by a lambda before C++20, so the pointer is
            // copied into an ordinary variable first.
            QLineEdit *dateEdit = edit;
            connect(button, &QToolButton::clicked, this, [dateEdit] {
                QString text = dateEdit->text();
                PickDate(text);
                // Setting the text emits textChanged when the date differs, and that reloads the
                // grid. An unchanged date emits nothing.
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
        // Object name, caption and action for each entry of the image menu. The loop below turns
        // each row into a menu action, so a new entry needs just one more row here.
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
        // Differs from CodeTypeAhead because this edit is bound to a record field: on leaving it,
        // the accepted code goes into CATEGORY of the record instead of just into the widget, and
        // this happens only while the record is being edited.
        connect(DBEditImageCategory, &QLineEdit::textEdited, this, [this] {
            if (DBEditImageCategory->hasFocus())
                AutoFillLookup(DBEditImageCategory, PracticeData().Lookup, QStringLiteral("21"),
                               afRight, AutoFill);
        });
        connect(DBEditImageCategory, &QLineEdit::editingFinished, this, [this] {
            if (Editing(*TableImage))
                AutoFillAcceptField(*TableImage, QStringLiteral("CATEGORY"),
                                    AutoFill.PanelAutoFill);
        });
        auto *categoryKey = new QShortcut(QKeySequence(Qt::Key_F5), DBEditImageCategory);
        categoryKey->setContext(Qt::WidgetShortcut);
        connect(categoryKey, &QShortcut::activated, this, [this] { CatBtnClick(); });
        // clicked is emitted for user clicks but not for setChecked, so ShowImagesPanel can set
        // the box from the stored option without saving that option again.
        connect(CheckBoxThumbnail, &QCheckBox::clicked, this, [this] { CheckBoxThumbnailClick(); });
        for (QLineEdit *edit : {MaskEditImageCategory, MaskEditImageDate1, MaskEditImageDate2})
            connect(edit, &QLineEdit::textChanged, this, [this] { MaskEditImageFilterChange(); });
        connect(DBCtrlGrid1, &QTableWidget::currentCellChanged, this,
                [this](int r) { ImageGridSelect(r); });
        // The same callback shape as for documents, but ShowImagesPanel leaves this filter
        // switched on permanently, since it also compares the patient and the dates.
        TableImage->OnFilterRecord = [this](TTable &t) { return TableImageFilterRecord(t); };
    }
}

// Gives a code edit its type-ahead, acceptance on leaving, and F5 list. The edit must outlive the
// connections, which capture its pointer; type is copied into the lambda.
void TEMRForm::CodeTypeAhead(QLineEdit *edit, const QString &type,
                             const std::function<void()> &list)
{
    // textEdited reports typing only, so text set by code does not start another lookup. The
    // AutoFill state is shared between edits, hence the focus check before using it.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, type] {
        if (edit->hasFocus())
            AutoFillLookup(edit, PracticeData().Lookup, type, afRight, AutoFill);
    });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit] { AutoFillAccept(edit, AutoFill.PanelAutoFill); });
    auto *key = new QShortcut(QKeySequence(Qt::Key_F5), edit);
    // With widget context the key works only while this edit has focus, so several edits on the
    // form can each own F5 without the shortcuts becoming ambiguous.
    key->setContext(Qt::WidgetShortcut);
    connect(key, &QShortcut::activated, this, list);
}

// ---------------------------------------------------------------------------
// Documents

void TEMRForm::ShowDocumentsPanel()
{
    if (InPanelSetup || !IsPatientSelected())
        return;
    SetNavButtonDown(25, true);
    const int width = DBGridDoc->viewport()->width();
    // The width is split into eighths: one each for date and employee, three for description, and
    // the rest for name less the scroll bar. With a width of 800, w is 100, the columns get 99, 99
    // and 297, and name gets 305 minus the scroll bar. qMax stops a narrow panel from giving a
    // negative width.
    const int w = width / 8;
    DBGridDoc->setColumnWidth(0, w - 1);
    DBGridDoc->setColumnWidth(1, w - 1);
    DBGridDoc->setColumnWidth(2, 3 * (w - 1));
    DBGridDoc->setColumnWidth(3, qMax(0, width - 5 * (w - 1)
                                             - DBGridDoc->verticalScrollBar()->sizeHint().width()));
    const QString patient = SelectedPatient.trimmed();
    // Equal lower and upper bounds limit the table to this patient's records. The range is set
    // before the grid is filled, so the rows loaded belong to the selected patient.
    TableDocument->SetRange({patient}, {patient});
    TableDocument->First();
    if (SetPanel(PanelDocuments))
        LoadDocumentGrid();
}

void TEMRForm::LoadDocumentGrid()
{
    // Fills the grid and m_docGridRecnos side by side, so that index r in the list is the record
    // shown in row r. Reload after anything that adds, removes or hides records, or selection
    // would lead to the wrong one. An invalid date shows as a blank cell.
    LoadTableRows(DBGridDoc, *TableDocument, m_docGridRecnos, [](TTable &t) {
        const QDate date = Field(t, "DATE").AsDate();
        return QStringList{date.isValid() ? DateToShortText(date) : QString(),
                           Text(t, "EMPLOYEE").trimmed(), Text(t, "DESC").trimmed(),
                           Text(t, "NAME").trimmed()};
    });
}

bool TEMRForm::TableDocumentFilterRecord(TTable &table)
{
    const QString category = MaskEditDocCat->text().trimmed();
    // An empty category accepts every record. Otherwise the whole trimmed code must match, with
    // case: typing "A" does not show records filed under "AB", so the grid can be empty until the
    // code is complete.
    return category.isEmpty() || Text(table, "DOC_CAT").trimmed() == category;
}

void TEMRForm::MaskEditDocCatChange()
{
    // Compared in the record filter, never written into filter text: a quote in a
    // category stays text.
    TableDocument->SetFiltered(!MaskEditDocCat->text().trimmed().isEmpty());
    TableDocument->Refresh();
    TableDocument->First();
    LoadDocumentGrid();
}

void TEMRForm::SpeedButtonDocCatClick()
{
    // Setting the text is enough to refilter, because textChanged leads to MaskEditDocCatChange.
    if (const std::optional<QString> code = PickLookupCode(QStringLiteral("28")))
        MaskEditDocCat->setText(code->trimmed());
}

void TEMRForm::BitBtnDocumentNewClick()
{
    if (!TableDocument->Active() || TableDocument->ReadOnly())
        return;
    // The true flag asks for a new record, which needs the patient passed along.
    // BitBtnDocDetailClick passes false and no patient, since it opens the record the table is
    // already on.
    RunNewDocForm(this, TableDocument, true, SelectedPatient.trimmed());
    LoadDocumentGrid();
}

void TEMRForm::BitBtnDocDetailClick()
{
    if (!TableDocument->Active() || !TableDocument->HasRecord() || TableDocument->IsEmpty())
        return;
    RunNewDocForm(this, TableDocument, false);
    LoadDocumentGrid();
}

void TEMRForm::BitBtnDocumentEditClick()
{
    if (!TableDocument->Active() || !TableDocument->HasRecord() || TableDocument->IsEmpty())
        return;
    // Handed to the desktop as a file; no command line is built from what is stored.
    OpenDocument(Text(*TableDocument, "PATH") + Text(*TableDocument, "NAME"));
}

void TEMRForm::BitBtnAttachClick()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    AttachDocument(dialog.selectedFiles().first());
}

// Does the work behind the file dialog, taking the name as a parameter. A blank name or a
// read-only table leaves everything unchanged.
void TEMRForm::AttachDocument(const QString &fileName)
{
    if (fileName.trimmed().isEmpty() || TableDocument->ReadOnly())
        return;
    DocumentRules::AttachDocument(*TableDocument, SelectedPatient, fileName);
    // PracticeData holds its own Document table besides the one used here; refreshing it when open
    // lets it pick up the new reference too.
    if (PracticeData().Document->Active())
        PracticeData().Document->Refresh();
    LoadDocumentGrid();
}

void TEMRForm::BitBtnDeleteDocClick()
{
    if (!TableDocument->Active() || !TableDocument->HasRecord() || TableDocument->IsEmpty())
        return;
    // Only an explicit Yes deletes; No, Cancel and closing the box all keep the reference.
    if (TranslatedMessageDlg(DeleteDocumentQuestion(), mtConfirmation, mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    TableDocument->Delete();
    LoadDocumentGrid();
}

// ---------------------------------------------------------------------------
// Images

void TEMRForm::ShowImagesPanel()
{
    if (InPanelSetup || !IsPatientSelected())
        return;
    SetNavButtonDown(24, true);
    const QString patient = SelectedPatient.trimmed();
    TableImage->SetRange({patient}, {patient});
    TableImage->SetFiltered(true);
    TableImage->First();
    if (!SetPanel(PanelImages))
        return;
    // Demo mode shows thumbnails without reading the stored option. Otherwise option flag 83
    // decides, the same flag CheckBoxThumbnailClick saves, and if the options cannot be loaded the
    // box stays unticked.
    bool thumbnails = DemoMode;
    TPracticeOptionSet options;
    if (!thumbnails && options.Load())
        thumbnails = options.GetFlag(83);
    CheckBoxThumbnail->setChecked(thumbnails);
    LoadImageGrid();
}

bool TEMRForm::TableImageFilterRecord(TTable &table)
{
    return ImagePassesFilter(Text(table, "PATIENT"), SelectedPatient, Text(table, "CATEGORY"),
                             Field(table, "DATE").AsDate(), MaskEditImageCategory->text(),
                             MaskEditImageDate1->text(), MaskEditImageDate2->text());
}

void TEMRForm::MaskEditImageFilterChange()
{
    if (!TableImage->Active())
        return;
    PostImageEdit();
    TableImage->Refresh();
    TableImage->First();
    LoadImageGrid();
}

// Saves a pending image edit. Returns true when the record was posted or there was nothing to
// post, and false when the binder could not write the widgets back; the edit then stays open and
// callers that check the result stop.
bool TEMRForm::PostImageEdit()
{
    if (!TableImage->Active() || !Editing(*TableImage))
        return true;
    if (!DSImage->WriteAll())
        return false;
    TableImage->Post();
    return true;
}

void TEMRForm::LoadImageGrid()
{
    // Refilling moves the table through its records, so the current edit has to be posted first.
    // If that fails the grid is left as it was.
    if (!PostImageEdit())
        return;
    // While this is set, ImageGridSelect ignores row changes caused by the refill, and
    // CheckBoxThumbnailClick does not start a second load from inside this one.
    m_loadingImageGrid = true;
    bool thumbnails = CheckBoxThumbnail->isChecked();
    LoadTableRows(DBCtrlGrid1, *TableImage, m_imageGridRecnos, [](TTable &t) {
        const QDate date = Field(t, "DATE").AsDate();
        return QStringList{QString(), Text(t, "CATEGORY").trimmed(),
                           date.isValid() ? DateToShortText(date) : QString(),
                           Text(t, "NOTES")};
    });
    for (int row = 0; thumbnails && row < m_imageGridRecnos.size(); ++row) {
        if (!TableImage->GotoRecord(m_imageGridRecnos.at(row)))
            continue;
        const QByteArray bytes = Field(*TableImage, "PICTURE").AsBytes();
        if (bytes.isEmpty())
            continue;
        QImage picture;
        // JPEG is tried first, then Qt detects the format from the data, so pictures stored in
        // another supported format still get a thumbnail.
        if (!picture.loadFromData(bytes, "JPEG") && !picture.loadFromData(bytes)) {
            // A picture that cannot be read switches the thumbnails off for the practice.
            CheckBoxThumbnail->setChecked(false);
            // setChecked emits no clicked signal, so the handler is called directly to save the
            // changed option.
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
        // Painting must be finished before the pixmap is used for the icon.
        painter.end();
        if (QTableWidgetItem *item = DBCtrlGrid1->item(row, 0))
            item->setIcon(QIcon(cell));
    }
    // Runs when the box is unticked and also after an unreadable picture, so icons already drawn
    // for earlier rows are removed and the grid does not end up half filled with thumbnails.
    if (!thumbnails)
        for (int row = 0; row < DBCtrlGrid1->rowCount(); ++row)
            if (QTableWidgetItem *item = DBCtrlGrid1->item(row, 0))
                item->setIcon(QIcon());
    m_loadingImageGrid = false;
    // Row changes were ignored during the load and drawing thumbnails moved the table, so the
    // selection is applied by hand: the current row, else row 0, else -1 for an empty grid.
    const int current = DBCtrlGrid1->currentRow();
    ImageGridSelect(current >= 0 ? current : (m_imageGridRecnos.isEmpty() ? -1 : 0));
}

// Makes the row's record current, shows it in the bound widgets and opens it for editing. The
// previous record's edit is posted first, while the table is still on it. Row -1 moves nothing but
// still reloads the widgets.
void TEMRForm::ImageGridSelect(int row)
{
    if (m_loadingImageGrid)
        return;
    PostImageEdit();
    if (row >= 0 && row < m_imageGridRecnos.size())
        TableImage->GotoRecord(m_imageGridRecnos.at(row));
    DSImage->LoadAll();
    // The row takes typing as soon as it is shown, as the grid's own edits would.
    if (TableImage->HasRecord() && !TableImage->IsEmpty() && !TableImage->ReadOnly()) {
        try {
            TableImage->Edit();
        } catch (const ERecordLocked &) {
            // Held by another workstation: its edits stay read-only.
        }
    }
}

// Common path for new pictures. The more callback is handed on to AddPatientImage so a caller can
// fill further fields of the new record. Returns false if there is no patient, the table cannot be
// written, the pending edit cannot be posted, or a lock prevents the insert.
bool TEMRForm::AddImage(const QByteArray &picture, const std::function<void(TTable &)> &more)
{
    if (!TableImage->Active() || TableImage->ReadOnly() || SelectedPatient.trimmed().isEmpty())
        return false;
    if (!PostImageEdit())
        return false;
    try {
        AddPatientImage(*TableImage, SelectedPatient, picture, more);
    } catch (const ERecordLocked &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    // Taken before the reload, which moves the table. The number then finds the new row; indexOf
    // gives -1 if the category or date filter hides the picture, and the selection is left alone.
    const qint64 recno = TableImage->RecNo();
    LoadImageGrid();
    const int row = int(m_imageGridRecnos.indexOf(recno));
    if (row >= 0)
        DBCtrlGrid1->setCurrentCell(row, 0);
    return true;
}

void TEMRForm::BitBtnImageClick()
{
    PopupMenuImage->popup(PointAboveButton(*PopupMenuImage, *BitBtnImage));
}

void TEMRForm::AcquireImageMenuClick()
{
    // The callback stores each page it receives as a separate image; the page index is not used.
    AcquireScan(this, [this](int, const QImage &page) { ScanPageReceived(page); });
}

void TEMRForm::SourceImageMenuClick()
{
    SelectScanSource(this);
}

void TEMRForm::ScanPageReceived(const QImage &page)
{
    if (!page.isNull())
        AddImage(JpegBytes(page));
}

void TEMRForm::CopyImage1Click()
{
    if (!TableImage->HasRecord())
        return;
    CopyPictureToClipboard(Field(*TableImage, "PICTURE").AsBytes());
}

void TEMRForm::PasteImagefromClipboard1Click()
{
    const QByteArray picture = ClipboardPictureJpeg();
    if (!picture.isEmpty())
        AddImage(picture);
}

void TEMRForm::DeleteImageMenuClick()
{
    if (!TableImage->HasRecord() || TableImage->IsEmpty())
        return;
    if (DeleteImageRow(*TableImage, mbYes | mbNo | mbCancel))
        LoadImageGrid();
}

void TEMRForm::ImportImageMenuClick()
{
    QFileDialog dialog(this, QString(), DataRoot, QStringLiteral("*.jpg"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ImportImageFile(dialog.selectedFiles().first());
}

// Reads the file and adds it as a new image. A file that cannot be used is reported with the
// reader's own message; the result is true only if AddImage also succeeds.
bool TEMRForm::ImportImageFile(const QString &fileName)
{
    QByteArray bytes;
    QString error;
    if (!ReadImportPicture(fileName, bytes, error)) {
        TranslatedMessageDlg(error, mtError, mbOK);
        return false;
    }
    return AddImage(bytes);
}

void TEMRForm::ExportImageMenuClick()
{
    if (!TableImage->HasRecord())
        return;
    QFileDialog dialog(this, QString(), DataRoot, QStringLiteral("*.jpg"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "xray" is saved as "xray.jpg".
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ExportImageFile(dialog.selectedFiles().first());
}

bool TEMRForm::ExportImageFile(const QString &fileName)
{
    if (!TableImage->HasRecord())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
        return false;
    }
    // The stored bytes are written as they are, with no re-encoding. QFile buffers its output, so
    // write can accept everything and the failure appears only at flush; both results are
    // therefore checked.
    const QByteArray bytes = Field(*TableImage, "PICTURE").AsBytes();
    // A full disk must not pass for a finished export.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        TranslatedMessageDlg(file.errorString(), mtError, mbOK);
        return false;
    }
    return true;
}

void TEMRForm::UseStockImage1Click()
{
    TSelImageForm picker(this);
    picker.LoadStock();
    if (ExecModalDialog(picker) != QDialog::Accepted || picker.ChosenRecord() <= 0)
        return;
    AddStockImage(picker.ChosenRecord());
}

void TEMRForm::AddStockImage(qint64 stockRecordNumber)
{
    TTable stock;
    // A separate table with the same settings is opened so that looking up the stock picture does
    // not move the shared Images table. It lasts only for this call.
    CloneTableSettings(stock, *PracticeData().Images);
    stock.Open();
    // Stock pictures are the records whose PATIENT is "0". A record number belonging to a real
    // patient is refused, so one patient's picture cannot be copied to another by this route.
    if (!stock.GotoRecord(stockRecordNumber) || Text(stock, "PATIENT").trimmed() != u"0")
        return;
    const QString category = Text(stock, "CATEGORY");
    // The new image takes the stock category but today's date, not the date of the stock record.
    AddImage(Field(stock, "PICTURE").AsBytes(), [category](TTable &image) {
        Field(image, "CATEGORY").SetAsString(category);
        Field(image, "DATE").SetAsDate(Today());
    });
}

void TEMRForm::BitBtnImageZoomClick()
{
    if (!PostImageEdit())
        return;
    TableImage->Refresh();
    ZoomImageRow(*TableImage);
}

void TEMRForm::BitBtnImagePrintClick()
{
    if (!TableImage->HasRecord() || !PostImageEdit())
        return;
    PrintImageRow(*TableImage);
}

void TEMRForm::BitBtnSpellImageClick()
{
    if (!TableImage->HasRecord() || !Editing(*TableImage))
        return;
    // The spelling check works on the memo widget, so its result is copied back into the record
    // afterwards. It is not posted here; the next PostImageEdit does that.
    SpellImageNotes(DBMemoImage);
    DSImage->WriteAll();
}

void TEMRForm::CheckBoxThumbnailClick()
{
    // The option is saved only from the visible images panel. The loading check at the end matters
    // when LoadImageGrid itself calls this after a bad picture.
    if (CurrentPanel != PanelImages)
        return;
    TPracticeOptionSet options;
    if (options.Load()) {
        options.SetFlag(83, CheckBoxThumbnail->isChecked());
        options.Save();
    }
    if (!m_loadingImageGrid)
        LoadImageGrid();
}

void TEMRForm::CatBtnClick()
{
    const std::optional<QString> code = PickLookupCode(QStringLiteral("21"));
    if (!code || !TableImage->HasRecord() || TableImage->ReadOnly())
        return;
    if (!Editing(*TableImage))
        TableImage->Edit();
    // The order matters. Writing the widgets first keeps typed date and notes that LoadAll would
    // otherwise overwrite, and setting the category afterwards stops the old text in its edit from
    // replacing the picked code. The record stays in edit state.
    DSImage->WriteAll();
    Field(*TableImage, "CATEGORY").SetAsString(code->trimmed());
    DSImage->LoadAll();
}
