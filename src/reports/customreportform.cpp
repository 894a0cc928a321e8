/*
 * Builds and runs the window in which a column report is designed: one header record and the
 * column rows that carry its code, edited through two cursors set up from the shared report
 * tables. BuildControls makes the widgets once and binds them to fields; FormSetup then opens the
 * cursors and stands on the report current in the shared header. When the header moves,
 * SetColumnFile must follow to set the column range, then CountColumns. RecordChanged refreshes
 * what the binders leave alone: filter operators, field lists and font boxes. Pending edits are
 * posted before a cursor moves, and closing drops the rest.
 */
#include "reports/customreportform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/schemadictionary.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/gridpainter.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/recordedit.h"
#include "framework/recordnavigator.h"
#include "framework/tableviews.h"
#include "framework/windowplacement.h"
#include "reports/reportfiles.h"
#include "reports/reportlistform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The destructor resets this when it points to the dying window, so a null test tells whether the
// window still exists.
TCustomReportForm *CustomReportForm = nullptr;

namespace {

// The item texts stay English; the alignment boxes translate them through DrawText while drawing,
// so the language of the window does not change what the items hold.
const QStringList kAlignments = {QStringLiteral("Left"), QStringLiteral("Center"),
                                 QStringLiteral("Right")};

// Draws each item of a TDrawnListBox as the box's DrawText gives it.
class TDrawnItemDelegate : public QStyledItemDelegate
{
public:
    // The box is also the delegate's parent, so the delegate goes when the box goes and m_box
    // stays valid as long as it is used.
    explicit TDrawnItemDelegate(TDrawnListBox *box) : QStyledItemDelegate(box), m_box(box) {}

protected:
    // Affects the drop-down list; the closed box is drawn by TDrawnListBox::paintEvent.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Has to follow the base call, which fills in the model's own text. The model is left as
        // it is, so findText and itemText still work with the raw names.
        option->text = m_box->ShownText(index.row());
    }

private:
    TDrawnListBox *m_box;
};

// Gives the text of a read-only font box: name "Arial" and size 10 read "Arial, 10". Without a
// font name the result is empty, whatever the size field holds.
QString FontText(TTable &table, const QString &name, const QString &size)
{
    const QString font = table.FieldByName(name).AsString();
    if (font.isEmpty())
        return {};
    return QStringLiteral("%1, %2").arg(font).arg(table.FieldByName(size).AsInteger());
}

} // namespace

// The caption of a field of the table behind a report file, by the field's position.
QString ReportFieldCaption(const QString &file, int index, const QString &name)
{
    // File names are cut to 20 characters before a lookup, here and elsewhere in this form, so a
    // longer text typed in a box finds the same table as its first 20 characters.
    TTable *table = FindReportFileTable(file.left(20));
    // The tag is the table's index in TableFieldText and is used from 1 to TableCount. A table
    // outside that range, or an unknown file, falls back to the plain field name.
    if (!table || table->Tag() < 1 || table->Tag() > TableCount)
        return name;
    const TTableFieldTextEntry &entry = TableFieldText[table->Tag()];
    // The label list can be shorter than the field list, and FieldIndex may find nothing, so a
    // position outside the labels also gives the field name.
    return index >= 0 && index < entry.Labels.size() ? entry.Labels.at(index) : name;
}

TDrawnListBox::TDrawnListBox(QWidget *parent) : QComboBox(parent)
{
    setItemDelegate(new TDrawnItemDelegate(this));
}

// Text to draw for one item, shared by the delegate and the closed box. An index of -1, the state
// with nothing chosen, gives an empty text, so the closed box is drawn blank.
QString TDrawnListBox::ShownText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return DrawText ? DrawText(index, itemText(index)) : itemText(index);
}

void TDrawnListBox::showPopup()
{
    // Runs before the base class opens the list, so a handler can still refill the items the user
    // is about to see.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

void TDrawnListBox::paintEvent(QPaintEvent *event)
{
    // An editable box shows its text in a line edit, which drawing here would not reach. Such
    // boxes, and those without DrawText, are painted as usual.
    if (isEditable() || !DrawText) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the text in the style option is replaced; frame, arrow and state remain those of an
    // ordinary combo box.
    option.currentText = ShownText(currentIndex());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// The position in this list is the number stored in FLTR_OP1 to FLTR_OP5: 0 is "equal to", 4 is
// "contains". Reordering or inserting entries would change the meaning of definitions already
// stored.
const QStringList ReportFilterOperators = {
    QStringLiteral("equal to"), QStringLiteral("not equal to"), QStringLiteral("less than"),
    QStringLiteral("greater than"), QStringLiteral("contains")};

void ShowReportFilterOperators(TTable &header, const std::array<TDrawnListBox *, 5> &lists)
{
    for (int n = 0; n < 5; ++n) {
        const TField op = header.FieldByName(QStringLiteral("FLTR_OP%1").arg(n + 1));
        // A missing record or a null field counts as 0 and shows "equal to". A stored 3 shows
        // "greater than", while -1 or 7 lies outside the list and leaves the box with nothing
        // chosen.
        const int index = !header.HasRecord() || op.IsNull() ? 0 : int(op.AsInteger());
        lists[size_t(n)]->setCurrentIndex(
            index >= 0 && index < ReportFilterOperators.size() ? index : -1);
    }
}

// The counterpart of ShowReportFilterOperators. The designer calls it from BeforePost, so the
// operators reach the record as part of the post itself.
void StoreReportFilterOperators(TTable &header, const std::array<TDrawnListBox *, 5> &lists)
{
    for (int n = 0; n < 5; ++n) {
        const TField op = header.FieldByName(QStringLiteral("FLTR_OP%1").arg(n + 1));
        const int index = lists[size_t(n)]->currentIndex();
        // A box with nothing chosen clears the field to null instead of writing -1.
        if (index < 0)
            op.Clear();
        else
            op.SetValue(index);
    }
}

// Fills the boxes whose list depends on a file: each key or filter field is paired with the file
// field of the same number. How a box is filled is left to the caller's callback, and the names
// are read from the record, not from the file boxes.
void ShowDefinitionFieldBoxes(TTable &header, const std::array<TDrawnListBox *, 5> &secKeys,
                              const std::array<TDrawnListBox *, 5> &relKeys,
                              const std::array<TDrawnListBox *, 5> &filterFields,
                              const TFieldBoxFill &fill)
{
    // Without a record this gives empty texts, so the callback is still called for each box and
    // can empty it.
    const auto stored = [&header](const QString &name) {
        return header.HasRecord() ? header.FieldByName(name).AsString() : QString();
    };
    for (int n = 0; n < 5; ++n) {
        // Arrays count from 0 and field names from 1: n = 0 fills the boxes of SEC_FILE1,
        // REL_FILE1 and FLTR_FILE1.
        const QString suffix = QString::number(n + 1);
        const auto i = size_t(n);
        fill(secKeys[i], stored(QStringLiteral("SEC_FILE") + suffix),
             stored(QStringLiteral("SEC_KEY") + suffix));
        fill(relKeys[i], stored(QStringLiteral("REL_FILE") + suffix),
             stored(QStringLiteral("REL_KEY") + suffix));
        fill(filterFields[i], stored(QStringLiteral("FLTR_FILE") + suffix),
             stored(QStringLiteral("FLTR_FLD") + suffix));
    }
}

// The cursors exist but stay closed until FormSetup. They must be made before BuildControls, which
// hands their pointers to the binders and connects their signals.
TCustomReportForm::TCustomReportForm(QWidget *parent)
    : TMdiChildForm(parent),
      TableHeader(std::make_unique<TTable>()),
      TableColumn(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("CustomReportForm"));
    setWindowTitle(QStringLiteral("Design Custom Report"));
    BuildControls();
}

TCustomReportForm::~TCustomReportForm()
{
    // Checked first, since the global may point to another instance by now.
    if (CustomReportForm == this)
        CustomReportForm = nullptr;
}

void TCustomReportForm::FillFileList(QStringList &list, bool withoutNumbered)
{
    list = ReportFileList(withoutNumbered);
}

// Runs once, from the constructor. The order matters in places: widgets come before the bindings
// and connections that use them, and tabs are added in the order the switch buttons count them.
void TCustomReportForm::BuildControls()
{
    const auto drawnList = [this](const char *name) {
        auto *box = Named<TDrawnListBox>(this, name);
        box->setEditable(false);
        return box;
    };
    // File boxes are editable, so a stored name that is not in the list can still be shown and
    // edited.
    const auto fileList = [this](const char *name) {
        auto *box = Named<QComboBox>(this, name);
        box->setEditable(true);
        return box;
    };
    const auto translated = [](int, const QString &text) { return TranslateText(text); };

    PageControl1 = Named<QTabWidget>(this, "PageControl1");

    // "&Files"
    auto *files = new QWidget(PageControl1);
    auto *filesGrid = new QGridLayout(files);
    ComboBoxPrimaryFile = fileList("ComboBoxPrimaryFile");
    ComboBoxIndex = drawnList("ComboBoxIndex");
    // drawnList makes a box read-only in its text; the index box is opened for typing again, which
    // also means its text is painted by its line edit.
    ComboBoxIndex->setEditable(true);
    // The indexes depend on the primary file, so they are read anew at each drop-down.
    ComboBoxIndex->OnDropDown = [this] { FillIndexList(); };
    filesGrid->addWidget(new QLabel(QStringLiteral("Primary File"), files), 0, 0);
    filesGrid->addWidget(ComboBoxPrimaryFile, 0, 1);
    filesGrid->addWidget(new QLabel(QStringLiteral("Index"), files), 0, 2);
    filesGrid->addWidget(ComboBoxIndex, 0, 3);
    auto *related = new QGroupBox(QStringLiteral("Related Files"), files);
    auto *relatedGrid = new QGridLayout(related);
    relatedGrid->addWidget(new QLabel(QStringLiteral("File"), related), 0, 1);
    relatedGrid->addWidget(new QLabel(QStringLiteral("Key Field"), related), 0, 2);
    relatedGrid->addWidget(new QLabel(QStringLiteral("Related to File"), related), 0, 3);
    relatedGrid->addWidget(new QLabel(QStringLiteral("Related Key Field"), related), 0, 4);
    for (int n = 0; n < 5; ++n) {
        // Control names count from 1 while the arrays count from 0: n = 0 makes
        // "ComboBoxSecFile1". The temporary byte array lives until the call that uses its
        // constData has returned.
        const QByteArray suffix = QByteArray::number(n + 1);
        ComboBoxSecFile[n] = fileList(QByteArray("ComboBoxSecFile" + suffix).constData());
        ComboBoxSecKey[n] = drawnList(QByteArray("ComboBoxSecKey" + suffix).constData());
        ComboBoxRelFile[n] = fileList(QByteArray("ComboBoxRelFile" + suffix).constData());
        ComboBoxRelKey[n] = drawnList(QByteArray("ComboBoxRelKey" + suffix).constData());
        QComboBox *secFile = ComboBoxSecFile[n];
        QComboBox *relFile = ComboBoxRelFile[n];
        // The key list follows whatever file the box beside it names at the moment of the
        // drop-down.
        AttachFieldList(ComboBoxSecKey[n], secFile);
        AttachFieldList(ComboBoxRelKey[n], relFile);
        relatedGrid->addWidget(new QLabel(QStringLiteral("%1.").arg(n + 1), related), n + 1, 0);
        relatedGrid->addWidget(ComboBoxSecFile[n], n + 1, 1);
        relatedGrid->addWidget(ComboBoxSecKey[n], n + 1, 2);
        relatedGrid->addWidget(ComboBoxRelFile[n], n + 1, 3);
        relatedGrid->addWidget(ComboBoxRelKey[n], n + 1, 4);
    }
    filesGrid->addWidget(related, 1, 0, 1, 4);
    PageControl1->addTab(files, QStringLiteral("&Files"));

    // "Column &Properties"
    auto *columnPage = new QWidget(PageControl1);
    auto *columnGrid = new QGridLayout(columnPage);
    ComboBoxColumnFile = drawnList("ComboBoxColumnFile");
    ComboBoxColumnFile->setEditable(true);
    // Once dropped down, the list is cut to the files this definition names, replacing the full
    // list added further down.
    ComboBoxColumnFile->OnDropDown = [this] { OfferDefinitionFiles(ComboBoxColumnFile); };
    ComboBoxColumnField = drawnList("ComboBoxColumnField");
    AttachFieldList(ComboBoxColumnField, ComboBoxColumnFile);
    EditColumnFont = Named<QLineEdit>(this, "EditColumnFont");
    EditColumnFont->setReadOnly(true);
    BitBtnColumnFont = NamedButton(this, "BitBtnColumnFont", QStringLiteral("Select Font [F5]"));
    ComboBoxColumnAlign = drawnList("ComboBoxColumnAlign");
    ComboBoxColumnAlign->addItems(kAlignments);
    ComboBoxColumnAlign->DrawText = translated;
    EditColumnWidth = Named<QLineEdit>(this, "EditColumnWidth");
    EditColumn = Named<QLineEdit>(this, "EditColumn");
    EditColumn->setReadOnly(true);
    // "+" moves the column to the next higher number and "-" to the next lower one, so "up" means
    // later in the report.
    SpeedButtonUp = NamedToolButton(this, "SpeedButtonUp", QStringLiteral("+"),
                                    QStringLiteral("Move column"));
    SpeedButtonDown = NamedToolButton(this, "SpeedButtonDown", QStringLiteral("-"),
                                      QStringLiteral("Move column"));
    EditSubTotal = Named<QLineEdit>(this, "EditSubTotal");
    CheckBoxGrandTotal = Named<QCheckBox>(this, "CheckBoxGrandTotal");
    CheckBoxGrandTotal->setText(QStringLiteral("Grand total"));
    // Shared by the pages laid out with addRow, which advances it; each page after this one sets
    // it back to 0 before its first row.
    int row = 0;
    // Puts the label in grid column 0 and the widgets from 1 on: the "Column" row has its label in
    // 0, the edit in 1 and the two buttons in 2 and 3.
    const auto addRow = [&](QGridLayout *grid, QWidget *page, const QString &label,
                            std::initializer_list<QWidget *> widgets) {
        grid->addWidget(new QLabel(label, page), row, 0);
        int column = 1;
        for (QWidget *widget : widgets)
            grid->addWidget(widget, row, column++);
        ++row;
    };
    addRow(columnGrid, columnPage, QStringLiteral("File"), {ComboBoxColumnFile});
    addRow(columnGrid, columnPage, QStringLiteral("Field"), {ComboBoxColumnField});
    addRow(columnGrid, columnPage, QStringLiteral("Font"), {EditColumnFont, BitBtnColumnFont});
    addRow(columnGrid, columnPage, QStringLiteral("Alignment"), {ComboBoxColumnAlign});
    addRow(columnGrid, columnPage, QStringLiteral("Width"), {EditColumnWidth});
    addRow(columnGrid, columnPage, QStringLiteral("Column"),
           {EditColumn, SpeedButtonUp, SpeedButtonDown});
    auto *totals = new QGroupBox(QStringLiteral("Column Totals"), columnPage);
    auto *totalsLayout = new QHBoxLayout(totals);
    totalsLayout->addWidget(
        new QLabel(QStringLiteral("Subtotal this column on a change in column:"), totals));
    totalsLayout->addWidget(EditSubTotal);
    totalsLayout->addWidget(CheckBoxGrandTotal);
    // Six rows were added above, so the totals box lands in row 6, across the label and the three
    // widget columns.
    columnGrid->addWidget(totals, row++, 0, 1, 4);
    PageControl1->addTab(columnPage, QStringLiteral("Column &Properties"));

    // "Column &Titles"
    auto *titlesPage = new QWidget(PageControl1);
    auto *titlesGrid = new QGridLayout(titlesPage);
    row = 0;
    for (int n = 0; n < 3; ++n) {
        EditTitle[n] = Named<QLineEdit>(
            this, QByteArray("EditTitle" + QByteArray::number(n + 1)).constData());
        addRow(titlesGrid, titlesPage, QStringLiteral("Column Title %1").arg(n + 1), {EditTitle[n]});
    }
    EditTitleFont = Named<QLineEdit>(this, "EditTitleFont");
    EditTitleFont->setReadOnly(true);
    BitBtnTitleFont = NamedButton(this, "BitBtnTitleFont", QStringLiteral("Select Font [F5]"));
    ComboBoxTitleAlign = drawnList("ComboBoxTitleAlign");
    ComboBoxTitleAlign->addItems(kAlignments);
    ComboBoxTitleAlign->DrawText = translated;
    addRow(titlesGrid, titlesPage, QStringLiteral("Font"), {EditTitleFont, BitBtnTitleFont});
    addRow(titlesGrid, titlesPage, QStringLiteral("Alignment"), {ComboBoxTitleAlign});
    PageControl1->addTab(titlesPage, QStringLiteral("Column &Titles"));

    // "&Titles"
    auto *headingsPage = new QWidget(PageControl1);
    auto *headingsGrid = new QGridLayout(headingsPage);
    row = 0;
    for (int n = 0; n < 6; ++n) {
        const QByteArray suffix = QByteArray::number(n + 1);
        EditHeading[n] = Named<QLineEdit>(this, QByteArray("EditHeading" + suffix).constData());
        EditHeadingFont[n] =
            Named<QLineEdit>(this, QByteArray("EditHeadingFont" + suffix).constData());
        EditHeadingFont[n]->setReadOnly(true);
        BitBtnHeadingFont[n] = NamedButton(
            this, QByteArray("BitBtnHeadingFont" + suffix).constData(), QStringLiteral("Font"));
        ComboBoxHeadingAlign[n] = drawnList(QByteArray("ComboBoxHeadingAlign" + suffix).constData());
        ComboBoxHeadingAlign[n]->addItems(kAlignments);
        ComboBoxHeadingAlign[n]->DrawText = translated;
        addRow(headingsGrid, headingsPage, QStringLiteral("Heading %1").arg(n + 1),
               {EditHeading[n], EditHeadingFont[n], BitBtnHeadingFont[n], ComboBoxHeadingAlign[n]});
    }
    PageControl1->addTab(headingsPage, QStringLiteral("&Titles"));

    // "&Margins"
    auto *marginsPage = new QGroupBox(QStringLiteral("Report Margins in Inches"), PageControl1);
    auto *marginsGrid = new QGridLayout(marginsPage);
    row = 0;
    EditLeft = Named<QLineEdit>(this, "EditLeft");
    EditTop = Named<QLineEdit>(this, "EditTop");
    EditRight = Named<QLineEdit>(this, "EditRight");
    EditBottom = Named<QLineEdit>(this, "EditBottom");
    EditColSpace = Named<QLineEdit>(this, "EditColSpace");
    addRow(marginsGrid, marginsPage, QStringLiteral("Left Margin"), {EditLeft});
    addRow(marginsGrid, marginsPage, QStringLiteral("Top Margin"), {EditTop});
    addRow(marginsGrid, marginsPage, QStringLiteral("Right Margin"), {EditRight});
    addRow(marginsGrid, marginsPage, QStringLiteral("Bottom Margin"), {EditBottom});
    addRow(marginsGrid, marginsPage, QStringLiteral("Space Between Columns"), {EditColSpace});
    PageControl1->addTab(marginsPage, QStringLiteral("&Margins"));

    // "F&ilters"
    auto *filtersPage = new QWidget(PageControl1);
    auto *filtersGrid = new QGridLayout(filtersPage);
    filtersGrid->addWidget(new QLabel(QStringLiteral("File"), filtersPage), 0, 0);
    filtersGrid->addWidget(new QLabel(QStringLiteral("Field"), filtersPage), 0, 1);
    filtersGrid->addWidget(new QLabel(QStringLiteral("Compare with"), filtersPage), 0, 2);
    filtersGrid->addWidget(new QLabel(QStringLiteral("Value"), filtersPage), 0, 3);
    for (int n = 0; n < 5; ++n) {
        const QByteArray suffix = QByteArray::number(n + 1);
        TDrawnListBox *file = drawnList(QByteArray("ComboBoxFilterFile" + suffix).constData());
        // Editable for the same reason as the column's file box: OfferDefinitionFiles restores the
        // text with setEditText, which needs a line edit.
        file->setEditable(true);
        file->OnDropDown = [this, file] { OfferDefinitionFiles(file); };
        ComboBoxFilterFile[n] = file;
        ComboBoxFilterField[n] = drawnList(QByteArray("ComboBoxFilterField" + suffix).constData());
        AttachFieldList(ComboBoxFilterField[n], file);
        ComboBoxFilterOp[n] = drawnList(QByteArray("ComboBoxFilterOp" + suffix).constData());
        ComboBoxFilterOp[n]->addItems(ReportFilterOperators);
        ComboBoxFilterOp[n]->DrawText = translated;
        TDrawnListBox *op = ComboBoxFilterOp[n];
        // The operator boxes are not bound, so a change made by the user has to put the header
        // into edit mode here; otherwise BeforePost would not run and the choice would be lost.
        // Nothing is done when the boxes are being filled from the record, when no record is
        // there, or when an edit is already under way.
        connect(op, &QComboBox::currentIndexChanged, this, [this, op](int chosen) {
            if (m_showingOperators || !TableHeader->Active()
                || TableHeader->State() != TDataSetState::Browse || !TableHeader->HasRecord())
                return;
            // Taking the record re-reads it, which shows the stored operators again.
            EditRecord(*TableHeader);
            // ShowOperators leaves the flag false when it ends, so it is raised again here;
            // without it, putting the choice back would enter this handler a second time.
            m_showingOperators = true;
            op->setCurrentIndex(chosen);
            m_showingOperators = false;
        });
        EditFilterValue[n] = Named<QLineEdit>(this, QByteArray("EditFilterValue" + suffix).constData());
        filtersGrid->addWidget(ComboBoxFilterFile[n], n + 1, 0);
        filtersGrid->addWidget(ComboBoxFilterField[n], n + 1, 1);
        filtersGrid->addWidget(ComboBoxFilterOp[n], n + 1, 2);
        filtersGrid->addWidget(EditFilterValue[n], n + 1, 3);
    }
    CheckBoxTotalOnly = Named<QCheckBox>(this, "CheckBoxTotalOnly");
    CheckBoxTotalOnly->setText(QStringLiteral("Print Totals Only"));
    // Row 0 holds the captions and rows 1 to 5 the filters, so the check box goes into row 6.
    filtersGrid->addWidget(CheckBoxTotalOnly, 6, 0, 1, 4);
    PageControl1->addTab(filtersPage, QStringLiteral("F&ilters"));

    // "So&rting"
    auto *sortPage = new QGroupBox(QStringLiteral("Select Fields to Sort By"), PageControl1);
    auto *sortGrid = new QGridLayout(sortPage);
    row = 0;
    for (int n = 0; n < 5; ++n) {
        ComboBoxSort[n] = drawnList(QByteArray("ComboBoxSort" + QByteArray::number(n + 1)).constData());
        // Sorting works on the primary file's fields, so the five boxes share that one file box.
        AttachFieldList(ComboBoxSort[n], ComboBoxPrimaryFile);
        addRow(sortGrid, sortPage, QStringLiteral("%1.").arg(n + 1), {ComboBoxSort[n]});
    }
    BitBtnClearSort = NamedButton(this, "BitBtnClearSort", QStringLiteral("Clea&r Sort Options"));
    // After the five sort rows row stands at 5, which puts the button directly below them.
    sortGrid->addWidget(BitBtnClearSort, row, 1);
    PageControl1->addTab(sortPage, QStringLiteral("So&rting"));

    // The file lists.
    QStringList primaryFiles;
    // The primary file list asks for the file names without the numbered ones; the related, filter
    // and column lists take them in as well.
    FillFileList(primaryFiles, true);
    ComboBoxPrimaryFile->addItems(primaryFiles);
    QStringList allFiles;
    FillFileList(allFiles, false);
    for (int n = 0; n < 5; ++n) {
        ComboBoxSecFile[n]->addItems(allFiles);
        ComboBoxRelFile[n]->addItems(allFiles);
        ComboBoxFilterFile[n]->addItems(allFiles);
    }
    ComboBoxColumnFile->addItems(allFiles);

    // Columns and buttons.
    auto *columnsBox = new QGroupBox(QStringLiteral("Report Columns"), this);
    DBGridColumns = Named<TDBGrid>(this, "DBGridColumns");
    DBGridColumns->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridColumns->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridColumns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridColumns->OnDrawColumnCell = [](TDBGrid &grid, QPainter &painter, const QRect &rect,
                                         QStyle::State state, const QModelIndex &index) {
        // Column 0 holds the file name and is drawn in the usual way; only the field name in
        // column 1 is exchanged for a caption.
        if (index.column() != 1) {
            DrawDBGridCell(grid, painter, rect, state, index);
            return;
        }
        // The field column shows the field's caption in the column's file.
        const QString file = DBGridCellText(grid, index.siblingAtColumn(0)).Text;
        const QString field = DBGridCellText(grid, index).Text;
        TTable *table = FindReportFileTable(file.left(20));
        // A file that leads to no table draws an empty cell. The field's position in the table,
        // not its place in this grid, picks the caption.
        const QString caption =
            table ? ReportFieldCaption(file, table->FieldIndex(field), field) : QString();
        // The selected row is highlighted only while the grid has the focus.
        const bool selected = state.testFlag(QStyle::State_Selected) && grid.hasFocus();
        const QPalette &colours = grid.palette();
        painter.fillRect(rect, selected ? colours.highlight() : colours.base());
        painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
        // The clip keeps a long caption inside its cell, and restore lifts it again before the
        // painter goes on to other cells.
        painter.save();
        painter.setClipRect(rect);
        painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, caption);
        painter.restore();
    };
    BitBtnAdd = NamedButton(this, "BitBtnAdd", QStringLiteral("&Add"));
    BitBtnDeleteColumn = NamedButton(this, "BitBtnDeleteColumn", QStringLiteral("&Delete"));
    auto *columnsLayout = new QVBoxLayout(columnsBox);
    columnsLayout->addWidget(DBGridColumns);
    auto *columnButtons = new QHBoxLayout;
    columnButtons->addWidget(BitBtnAdd);
    columnButtons->addWidget(BitBtnDeleteColumn);
    columnButtons->addStretch();
    columnsLayout->addLayout(columnButtons);

    const TRecordNavigator navigator = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ConnectHelpButton(BitBtnHelp);
    auto *buttons = new QHBoxLayout;
    for (QToolButton *button : {navigator.First, navigator.Prior, navigator.Next, navigator.Last})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button :
         {BitBtnSearch, BitBtnNew, BitBtnDelete, BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    StatusBar1 = Named<QStatusBar>(this, "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);

    // Buttons behind the tabs that switch them by their accelerators.
    const auto tabSwitch = [this](const char *name, const QString &caption, int tab) {
        QPushButton *button = NamedButton(this, name, caption);
        button->setFixedSize(0, 0);
        connect(button, &QPushButton::clicked, this, [this, tab] { PageControl1->setCurrentIndex(tab); });
    };
    tabSwitch("ButtonFiles", QStringLiteral("&Files"), 0);
    tabSwitch("ButtonColProps", QStringLiteral("Col. &Props"), 1);
    tabSwitch("ButtonColTitles", QStringLiteral("Col. &Titles"), 2);
    tabSwitch("ButtonHeadings", QStringLiteral("&Rpt. Headings"), 3);
    tabSwitch("ButtonMargins", QStringLiteral("&Margins"), 4);
    tabSwitch("ButtonFilters", QStringLiteral("F&ilters"), 5);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(columnsBox);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(720, 620);

    connect(BitBtnAdd, &QPushButton::clicked, this, &TCustomReportForm::BitBtnAddClick);
    connect(BitBtnDeleteColumn, &QPushButton::clicked, this,
            &TCustomReportForm::BitBtnDeleteColumnClick);
    connect(SpeedButtonUp, &QToolButton::clicked, this, &TCustomReportForm::ColumnUpClick);
    connect(SpeedButtonDown, &QToolButton::clicked, this, &TCustomReportForm::ColumnDownClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TCustomReportForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TCustomReportForm::BitBtnSearchClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TCustomReportForm::BitBtnNewClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TCustomReportForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TCustomReportForm::BitBtnCancelClick);
    connect(BitBtnClearSort, &QPushButton::clicked, this, &TCustomReportForm::BitBtnClearSortClick);
    // The binders are created further down. This works because the lambda looks them up through
    // this when the button is clicked, not when it is connected.
    connect(BitBtnColumnFont, &QPushButton::clicked, this, [this] {
        ChooseFont(*TableColumn, *m_columnBinder, QStringLiteral("FONTNAME"),
                   QStringLiteral("FONTSIZE"), QStringLiteral("FONTSTYLE"));
    });
    connect(BitBtnTitleFont, &QPushButton::clicked, this, [this] {
        ChooseFont(*TableColumn, *m_columnBinder, QStringLiteral("TFONTNAME"),
                   QStringLiteral("TFONTSIZE"), QStringLiteral("TFONTSTYLE"));
    });
    for (int n = 0; n < 6; ++n)
        connect(BitBtnHeadingFont[n], &QPushButton::clicked, this, [this, n] {
            ChooseFont(*TableHeader, *m_headerBinder, QStringLiteral("FONTNAME%1").arg(n + 1),
                       QStringLiteral("FONTSIZE%1").arg(n + 1),
                       QStringLiteral("FONTSTYLE%1").arg(n + 1));
        });
    connect(DBGridColumns, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!m_columnModel || !index.isValid())
            return;
        // The pending row is posted before the cursor leaves it, and before the order is read,
        // since a post can change a row's place in the index.
        PostColumn();
        // The grid shows the rows in index order, so the clicked row number serves as the position
        // in this list of record numbers: the third row is records.at(2).
        const QList<qint64> records = TableColumn->OrderedRecordNumbers();
        if (index.row() < records.size())
            TableColumn->GotoRecord(records.at(index.row()));
    });

    // [F5] in a read-only font box opens the font dialog as its button does.
    EditColumnFont->installEventFilter(this);
    EditTitleFont->installEventFilter(this);
    for (QLineEdit *edit : EditHeadingFont)
        edit->installEventFilter(this);

    // Bindings.
    m_headerBinder = new TFieldBinder(TableHeader.get(), this);
    m_columnBinder = new TFieldBinder(TableColumn.get(), this);
    // The filter operators and the font fields are left out of the bindings on purpose of design:
    // operators go through ShowOperators and StoreOperators, fonts through ChooseFont. A new bound
    // control needs its line here.
    m_headerBinder->Bind(ComboBoxPrimaryFile, QStringLiteral("PRI_FILE"));
    m_headerBinder->Bind(ComboBoxIndex, QStringLiteral("PRI_KEY"));
    for (int n = 0; n < 5; ++n) {
        const QString suffix = QString::number(n + 1);
        m_headerBinder->Bind(ComboBoxSecFile[n], QStringLiteral("SEC_FILE") + suffix);
        m_headerBinder->Bind(ComboBoxSecKey[n], QStringLiteral("SEC_KEY") + suffix);
        m_headerBinder->Bind(ComboBoxRelFile[n], QStringLiteral("REL_FILE") + suffix);
        m_headerBinder->Bind(ComboBoxRelKey[n], QStringLiteral("REL_KEY") + suffix);
        m_headerBinder->Bind(ComboBoxFilterFile[n], QStringLiteral("FLTR_FILE") + suffix);
        m_headerBinder->Bind(ComboBoxFilterField[n], QStringLiteral("FLTR_FLD") + suffix);
        m_headerBinder->Bind(EditFilterValue[n], QStringLiteral("FLTR_VAL") + suffix);
        m_headerBinder->Bind(ComboBoxSort[n], QStringLiteral("SORT_FLD") + suffix);
    }
    for (int n = 0; n < 6; ++n) {
        const QString suffix = QString::number(n + 1);
        m_headerBinder->Bind(EditHeading[n], QStringLiteral("HEADING") + suffix);
        m_headerBinder->Bind(ComboBoxHeadingAlign[n], QStringLiteral("ALIGN") + suffix);
    }
    m_headerBinder->Bind(EditLeft, QStringLiteral("LEFT"));
    m_headerBinder->Bind(EditTop, QStringLiteral("TOP"));
    m_headerBinder->Bind(EditRight, QStringLiteral("RIGHT"));
    m_headerBinder->Bind(EditBottom, QStringLiteral("BOTTOM"));
    m_headerBinder->Bind(EditColSpace, QStringLiteral("COL_SPACE"));
    m_headerBinder->Bind(CheckBoxTotalOnly, QStringLiteral("TOTAL_ONLY"));
    m_columnBinder->Bind(ComboBoxColumnFile, QStringLiteral("FILE"));
    m_columnBinder->Bind(ComboBoxColumnField, QStringLiteral("FIELD"));
    m_columnBinder->Bind(ComboBoxColumnAlign, QStringLiteral("ALIGN"));
    m_columnBinder->Bind(EditColumnWidth, QStringLiteral("WIDTH"));
    m_columnBinder->Bind(EditColumn, QStringLiteral("COLUMN"));
    m_columnBinder->Bind(EditSubTotal, QStringLiteral("SUB_TOTAL"));
    m_columnBinder->Bind(CheckBoxGrandTotal, QStringLiteral("GRAND_TOTL"));
    for (int n = 0; n < 3; ++n)
        m_columnBinder->Bind(EditTitle[n], QStringLiteral("TITLE%1").arg(n + 1));
    m_columnBinder->Bind(ComboBoxTitleAlign, QStringLiteral("TALIGN"));

    // Rows the designer's own table creates start with no operator chosen.
    TableHeader->OnNewRecord = [](TTable &table) {
        // Must agree with the filter FormSetup puts on this cursor, TYPE = 'C'; a row of another
        // type would not be visible in the designer.
        table.FieldByName(QStringLiteral("TYPE")).SetValue(QStringLiteral("C"));
        for (int n = 1; n <= 5; ++n)
            table.FieldByName(QStringLiteral("FLTR_OP%1").arg(n)).SetValue(-1);
    };
    // Posting is the one moment at which the operator boxes are written to the record, whichever
    // route leads to the post.
    TableHeader->BeforePost = [this](TTable &table) { StoreOperators(table); };
    // Skipped during an edit or insert, where refilling from the record's fields would overwrite
    // choices the boxes hold but the record does not yet.
    connect(TableHeader.get(), &TTable::RecordChanged, this, [this] {
        if (TableHeader->State() == TDataSetState::Browse)
            DefinitionBecameCurrent();
    });
    connect(TableColumn.get(), &TTable::RecordChanged, this, [this] {
        if (TableColumn->State() == TDataSetState::Browse)
            ColumnBecameCurrent();
    });
}

void TCustomReportForm::closeEvent(QCloseEvent *event)
{
    // The window's tables live from FormSetup to the close; what was not posted is dropped.
    for (TTable *table : {TableHeader.get(), TableColumn.get()}) {
        // A table in Browse has nothing to drop and an inactive one has no record to cancel. OK
        // posts beforehand, so its changes are not affected by this.
        if (table->State() != TDataSetState::Browse && table->State() != TDataSetState::Inactive)
            table->Cancel();
        table->Close();
    }
    TMdiChildForm::closeEvent(event);
}

bool TCustomReportForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        // Finds the button that belongs to the edit the key came from. For another widget it stays
        // null and the key goes on to the base class.
        QPushButton *button = watched == EditColumnFont ? BitBtnColumnFont
                              : watched == EditTitleFont ? BitBtnTitleFont
                                                         : nullptr;
        for (int n = 0; n < 6 && !button; ++n)
            if (watched == EditHeadingFont[n])
                button = BitBtnHeadingFont[n];
        if (button) {
            // Clicking the button takes the same path as the mouse, so the field names for
            // ChooseFont are given in one place. Returning true keeps the key from being handled
            // again.
            button->click();
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Prepares and shows the window, and can be called again for a window that was closed: it closes
// both cursors, takes over the settings of the shared tables and opens them anew.
void TCustomReportForm::FormSetup()
{
    if (!FileForm)
        return;
    // The binders are off while the cursors are closed, opened and moved, so the controls do not
    // follow the states in between.
    m_headerBinder->SetEnabled(false);
    m_columnBinder->SetEnabled(false);
    TableHeader->Close();
    TableColumn->Close();
    CloneTableSettings(*TableHeader, *FileForm->ReportHeader);
    CloneTableSettings(*TableColumn, *FileForm->ReportColumn);
    // The header table also holds other kinds of definitions; the designer sees column reports
    // only.
    TableHeader->SetFilter(QStringLiteral("TYPE = 'C'"));
    TableHeader->SetFiltered(true);
    TableHeader->Open();
    TableHeader->SetIndexName(QStringLiteral("CODE"));
    const QString code = FileForm->ReportHeader->HasRecord()
                             ? FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString()
                             : QString();
    // The shared cursor may stand on a definition of another type, which the filter hides here;
    // then the first column report is shown.
    if (!TableHeader->FindKey({code}))
        TableHeader->First();
    TableColumn->Open();
    TableColumn->SetIndexName(QStringLiteral("CODE"));
    // Made once and kept for later calls, since it works on the same cursor object each time.
    if (!m_columnModel) {
        m_columnModel = new TTableModel(TableColumn.get(), this);
        m_columnModel->SetColumns({QStringLiteral("FILE"), QStringLiteral("FIELD")});
        DBGridColumns->setModel(m_columnModel);
    }
    // Depends on the header's position and on the CODE index chosen above, so neither may move
    // behind it.
    SetColumnFile();
    CountColumns();
    RefreshStatus();
    PageControl1->setCurrentIndex(0);
    m_headerBinder->SetEnabled(true);
    m_columnBinder->SetEnabled(true);
    m_columnModel->Reload();
    // Called directly to fill the unbound boxes for the record the cursor already stands on.
    DefinitionBecameCurrent();
    FitFormToScreen(this);
    show();
}

void TCustomReportForm::SetColumnFile()
{
    const QString code = TableHeader->HasRecord()
                             ? TableHeader->FieldByName(QStringLiteral("CODE")).AsString()
                             : QString();
    // The CODE index runs over code and column number, so the range takes in the rows of this
    // report numbered 0 to 99. Without a header the range is that of an empty code. Code that
    // works on "the columns" relies on this range, the delete loop above all.
    TableColumn->SetRange({code, 0}, {code, 99});
    TableColumn->First();
    if (m_columnModel)
        m_columnModel->Reload();
}

// Columns are numbered from 1 without gaps, so the count is also the number of the last column.
// BitBtnAddClick and ColumnUpClick use it that way.
void TCustomReportForm::CountColumns()
{
    ColumnCount = TableColumn->Active() ? TableColumn->RecordCount() : 0;
}

// Shows the current report as "code: description", or nothing when there is no record.
void TCustomReportForm::RefreshStatus()
{
    if (!TableHeader->HasRecord()) {
        StatusBar1->clearMessage();
        return;
    }
    StatusBar1->showMessage(TableHeader->FieldByName(QStringLiteral("CODE")).AsString()
                            + QStringLiteral(": ")
                            + TableHeader->FieldByName(QStringLiteral("DESC")).AsString());
}

// Reads the boxes and not the record, so a file just chosen is offered before it is posted. The
// primary file comes first, then the related files in order; blank ones are skipped and a file
// named twice is listed twice.
QStringList TCustomReportForm::DefinitionFiles() const
{
    QStringList files;
    const auto add = [&files](const QString &file) {
        if (!file.trimmed().isEmpty())
            files << file;
    };
    add(ComboBoxPrimaryFile->currentText());
    for (QComboBox *file : ComboBoxSecFile)
        add(file->currentText());
    return files;
}

// Makes a field list follow a file box: the list is filled when it drops down, and its items are
// drawn with captions. The file's text is read at each call, so a later change of file needs no
// new attachment.
void TCustomReportForm::AttachFieldList(TDrawnListBox *list, QComboBox *file)
{
    list->OnDropDown = [this, list, file] {
        FillFieldBox(list, file->currentText(), list->currentText());
    };
    // The item's position is passed on as the field's position in the table, so the captions fit
    // only while the items stand in field order.
    list->DrawText = [file](int index, const QString &name) {
        return ReportFieldCaption(file->currentText(), index, name);
    };
}

void TCustomReportForm::OfferDefinitionFiles(QComboBox *list) const
{
    // Kept because clear also empties the text of an editable box. The blocker keeps the refill
    // from being taken for a change by the user.
    const QString current = list->currentText();
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(DefinitionFiles());
    list->setEditText(current);
}

// Refills the list for a file and shows the given field again. Called both at a drop-down, with
// the text on show, and when a record becomes current, with the stored names.
void TCustomReportForm::FillFieldBox(TDrawnListBox *list, const QString &file,
                                     const QString &field)
{
    const QSignalBlocker blocker(list);
    FillFieldList(list, file.left(20), field);
    // A field the list does not contain leaves a plain box blank, so that no other field seems to
    // be chosen. An editable box can show the unknown name as text.
    if (!list->isEditable() && list->findText(field) < 0)
        list->setCurrentIndex(-1);
    else if (list->isEditable())
        list->setEditText(field);
    // The caption drawn depends on the file as well as on the item, so the box is repainted even
    // where its index has not changed.
    list->update();
}

void TCustomReportForm::FillIndexList()
{
    const QString current = ComboBoxIndex->currentText();
    const QSignalBlocker blocker(ComboBoxIndex);
    ComboBoxIndex->clear();
    // With no table for the primary file the list stays empty, but the text typed or stored is put
    // back all the same.
    if (TTable *table = ReportFileTable(ComboBoxPrimaryFile->currentText().left(20)))
        for (const TIndexDef &index : table->IndexDefs())
            ComboBoxIndex->addItem(index.Name);
    ComboBoxIndex->setEditText(current);
}

// The flag tells the change handler of the operator boxes that the record is being shown, not
// edited; without it, moving to a report would put its header into edit mode.
void TCustomReportForm::ShowOperators()
{
    m_showingOperators = true;
    ShowReportFilterOperators(*TableHeader, ComboBoxFilterOp);
    m_showingOperators = false;
}

void TCustomReportForm::StoreOperators(TTable &table)
{
    StoreReportFilterOperators(table, ComboBoxFilterOp);
}

// Refreshes the controls that show the header but are not filled by plain binding alone:
// operators, field boxes, heading fonts and the status line. FormSetup, a deletion and ChooseFont
// call it directly, RecordChanged on each arrival in Browse.
void TCustomReportForm::DefinitionBecameCurrent()
{
    if (!TableHeader->Active())
        return;
    ShowOperators();
    const auto fill = [this](TDrawnListBox *list, const QString &file, const QString &field) {
        FillFieldBox(list, file, field);
    };
    ShowDefinitionFieldBoxes(*TableHeader, ComboBoxSecKey, ComboBoxRelKey, ComboBoxFilterField,
                             fill);
    const auto stored = [this](const QString &name) {
        return TableHeader->HasRecord() ? TableHeader->FieldByName(name).AsString() : QString();
    };
    // The file comes from PRI_FILE in the record, not from the box on the first page, so the sort
    // fields match the definition being shown.
    for (int n = 0; n < 5; ++n)
        FillFieldBox(ComboBoxSort[size_t(n)], stored(QStringLiteral("PRI_FILE")),
                     stored(QStringLiteral("SORT_FLD") + QString::number(n + 1)));
    for (int n = 0; n < 6; ++n)
        EditHeadingFont[n]->setText(TableHeader->HasRecord()
                                        ? FontText(*TableHeader, QStringLiteral("FONTNAME%1").arg(n + 1),
                                                   QStringLiteral("FONTSIZE%1").arg(n + 1))
                                        : QString());
    RefreshStatus();
}

void TCustomReportForm::ColumnBecameCurrent()
{
    if (!TableColumn->Active())
        return;
    // False for a report without columns; the field box and both font boxes are then emptied, so
    // nothing of the previous column remains.
    const bool has = TableColumn->HasRecord() && !TableColumn->IsEmpty();
    FillFieldBox(ComboBoxColumnField,
                 has ? TableColumn->FieldByName(QStringLiteral("FILE")).AsString() : QString(),
                 has ? TableColumn->FieldByName(QStringLiteral("FIELD")).AsString() : QString());
    EditColumnFont->setText(
        has ? FontText(*TableColumn, QStringLiteral("FONTNAME"), QStringLiteral("FONTSIZE")) : QString());
    EditTitleFont->setText(
        has ? FontText(*TableColumn, QStringLiteral("TFONTNAME"), QStringLiteral("TFONTSIZE")) : QString());
}

void TCustomReportForm::Navigate(int step)
{
    // If the header cannot be posted the move is given up, and the user stays on the record that
    // needs correcting.
    if (!PostBoundRecord(*TableHeader, *m_headerBinder))
        return;
    // Must come before the header moves: SetColumnFile then sets another range and takes the
    // cursor off this row.
    PostColumn();
    MoveByStep(*TableHeader, step);
    RefreshStatus();
    SetColumnFile();
    CountColumns();
}

// Called by handlers before they move or change the column cursor, so that typed values are not
// left behind. A closed cursor is passed over.
void TCustomReportForm::PostColumn()
{
    if (TableColumn->Active())
        PostBoundRecord(*TableColumn, *m_columnBinder);
}

void TCustomReportForm::BitBtnAddClick()
{
    if (!TableHeader->HasRecord())
        return;
    PostColumn();
    // The new column goes to the end: with three columns the count becomes 4, and so does the new
    // column's number.
    ++ColumnCount;
    TableColumn->Append();
    // Code and number together place the row in the current range; with another code it would not
    // appear in the grid.
    TableColumn->FieldByName(QStringLiteral("CODE"))
        .SetValue(TableHeader->FieldByName(QStringLiteral("CODE")).AsString());
    TableColumn->FieldByName(QStringLiteral("COLUMN")).SetValue(ColumnCount);
    // The quotes are part of the stored text. It stands in the file field until the user picks a
    // file for the column.
    TableColumn->FieldByName(QStringLiteral("FILE")).SetValue(QStringLiteral("\"Undefined\""));
    // Posted at once, so the row is in the table before its properties are filled in; Cancel will
    // not take it back.
    TableColumn->Post();
    if (m_columnModel)
        m_columnModel->Reload();
}

// Closes gaps in the numbering after a deletion. When column 3 of 5 is gone, the numbers 1, 2, 4,
// 5 become 1, 2, 3, 4. Working upwards means a number is already free when it is given to the next
// row.
void TCustomReportForm::RenumberColumns()
{
    // The order is taken down before the first change, since COLUMN is part of the index and a
    // post can move rows under a running cursor.
    QList<qint64> records = TableColumn->OrderedRecordNumbers();
    int number = 0;
    for (const qint64 record : records) {
        ++number;
        if (!TableColumn->GotoRecord(record))
            continue;
        // Rows that already have the right number are not written again.
        if (TableColumn->FieldByName(QStringLiteral("COLUMN")).AsInteger() == number)
            continue;
        TableColumn->Edit();
        TableColumn->FieldByName(QStringLiteral("COLUMN")).SetValue(number);
        TableColumn->Post();
    }
    ColumnCount = number;
    // The cursor ends on the first column, not on the one that was current before.
    TableColumn->First();
    if (m_columnModel)
        m_columnModel->Reload();
}

void TCustomReportForm::BitBtnDeleteColumnClick()
{
    PostColumn();
    if (TranslatedMessageDlg(QStringLiteral("Delete column?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
            == mrYes
        && TableColumn->HasRecord() && !TableColumn->IsEmpty())
        TableColumn->Delete();
    // Runs whatever the answer was. With no gap it writes nothing, but the cursor still goes to
    // the first column.
    RenumberColumns();
}

// Swaps the current column with the next one. For column 2, the row numbered 3 first gets 2, then
// the current row gets 3. Between the two posts both carry the number 2.
void TCustomReportForm::ColumnUpClick()
{
    if (TableColumn->IsEmpty())
        return;
    PostColumn();
    // The record number is noted because FindKey moves the cursor, and because the key alone would
    // not tell the two rows apart while they share a number.
    const qint64 current = TableColumn->RecNo();
    const int n = int(TableColumn->FieldByName(QStringLiteral("COLUMN")).AsInteger());
    // The last column has no successor to change places with.
    if (n == ColumnCount)
        return;
    const QString code = TableColumn->FieldByName(QStringLiteral("CODE")).AsString();
    if (TableColumn->FindKey({code, n + 1})) {
        TableColumn->Edit();
        TableColumn->FieldByName(QStringLiteral("COLUMN")).SetValue(n);
        TableColumn->Post();
    }
    // Back to the column the user is moving, which is current again after the swap, so repeated
    // clicks carry it further.
    TableColumn->GotoRecord(current);
    TableColumn->Edit();
    TableColumn->FieldByName(QStringLiteral("COLUMN")).SetValue(n + 1);
    TableColumn->Post();
    if (m_columnModel)
        m_columnModel->Reload();
}

// The mirror of ColumnUpClick: for column 3, the row numbered 2 gets 3 and the current row then
// gets 2.
void TCustomReportForm::ColumnDownClick()
{
    if (TableColumn->IsEmpty())
        return;
    PostColumn();
    const qint64 current = TableColumn->RecNo();
    const int n = int(TableColumn->FieldByName(QStringLiteral("COLUMN")).AsInteger());
    // The first column stays where it is, as numbers start at 1.
    if (n == 1)
        return;
    const QString code = TableColumn->FieldByName(QStringLiteral("CODE")).AsString();
    if (TableColumn->FindKey({code, n - 1})) {
        TableColumn->Edit();
        TableColumn->FieldByName(QStringLiteral("COLUMN")).SetValue(n);
        TableColumn->Post();
    }
    TableColumn->GotoRecord(current);
    TableColumn->Edit();
    TableColumn->FieldByName(QStringLiteral("COLUMN")).SetValue(n - 1);
    TableColumn->Post();
    if (m_columnModel)
        m_columnModel->Reload();
}

void TCustomReportForm::BitBtnDeleteClick()
{
    if (!TableHeader->HasRecord() || TableHeader->IsEmpty())
        return;
    // No and Cancel both leave the report as it was, including an edit still open.
    if (TranslatedMessageDlg(QStringLiteral("Delete report?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // An edit still open belongs to a report that is about to go, so it is dropped instead of
    // posted.
    if (TableHeader->State() != TDataSetState::Browse)
        TableHeader->Cancel();
    if (TableColumn->State() != TDataSetState::Browse)
        TableColumn->Cancel();
    TableColumn->First();
    // Deletes until the range is empty, so the range must still be the one for this header. The
    // columns go before the header, which leaves no rows without a report if the work stops in
    // between.
    while (!TableColumn->IsEmpty())
        TableColumn->Delete();
    TableHeader->Delete();
    // The header cursor now stands on another report, or on none, and the range has to follow it.
    SetColumnFile();
    CountColumns();
    DefinitionBecameCurrent();
}

void TCustomReportForm::BitBtnSearchClick()
{
    PostBoundRecord(*TableHeader, *m_headerBinder);
    auto list = FreshLocalisedWindow<TReportListForm>();
    const int result = ReportListSetup(list.get(), QString(), TReportListForm::OnlyColumns);
    if (result == TReportListForm::PickedResult) {
        // The list window hands back its choice through the shared header cursor; its code is used
        // to move the designer's own cursor there.
        TableHeader->FindKey({FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString()});
        SetColumnFile();
    }
    list.Reset();
    CountColumns();
}

void TCustomReportForm::BitBtnNewClick()
{
    EnsureRegisteredForm(35);
    // The form registry may not have supplied the window; the button then does nothing.
    if (!NewReportForm)
        return;
    NewReportForm->FormShow();
    ExecModalDialog(*NewReportForm);
}

// Posts what is pending, header first, and closes. If either post fails the window stays open with
// the edit intact; tables in Browse have nothing to post.
void TCustomReportForm::BitBtnOKClick()
{
    if (TableHeader->State() != TDataSetState::Browse
        && !PostBoundRecord(*TableHeader, *m_headerBinder))
        return;
    if (TableColumn->State() != TDataSetState::Browse
        && !PostBoundRecord(*TableColumn, *m_columnBinder))
        return;
    close();
}

// Takes back only the edit still open in each table. Columns added, moved or deleted, and records
// posted on the way, stay as they are.
void TCustomReportForm::BitBtnCancelClick()
{
    if (TableHeader->State() != TDataSetState::Browse)
        TableHeader->Cancel();
    if (TableColumn->State() != TDataSetState::Browse)
        TableColumn->Cancel();
    close();
}

void TCustomReportForm::BitBtnClearSortClick()
{
    if (!EditRecord(*TableHeader))
        return;
    // Written straight to the record, which stays in edit mode until something posts it, so Cancel
    // can still bring the sort fields back.
    for (int n = 1; n <= 5; ++n)
        TableHeader->FieldByName(QStringLiteral("SORT_FLD%1").arg(n)).Clear();
    // The controls know nothing of values set directly in the record, so they are loaded again.
    m_headerBinder->LoadAll();
}

// Shared by the column, title and heading fonts; the caller names the three fields of the font and
// the binder of its table. The dialog starts from the stored font, and an accepted choice is
// posted at once.
void TCustomReportForm::ChooseFont(TTable &table, TFieldBinder &binder, const QString &name,
                                   const QString &size, const QString &style)
{
    if (!table.HasRecord())
        return;
    QFont font(table.FieldByName(name).AsString());
    const qint64 points = table.FieldByName(size).AsInteger();
    // A size of 0 or less, as in a record without a font, keeps the default size of QFont.
    if (points > 0)
        font.setPointSize(int(points));
    // The style is a sum of bits: 1 bold, 2 italic, 4 underline, 8 strikeout. A stored 5 is
    // therefore bold and underlined.
    const qint64 bits = table.FieldByName(style).AsInteger();
    font.setBold(bits & 1);
    font.setItalic(bits & 2);
    font.setUnderline(bits & 4);
    font.setStrikeOut(bits & 8);
    QFontDialog dialog(font, this);
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    // The record is taken only after the dialog was accepted, so it is not held while the user
    // chooses, and a cancelled dialog leaves it untouched.
    if (!EditRecord(table))
        return;
    // Puts what is typed in the bound controls into the record first, so it is stored together
    // with the font.
    binder.WriteAll();
    table.FieldByName(name).SetValue(chosen.family());
    table.FieldByName(size).SetValue(chosen.pointSize());
    // Packs the style the way it is read above: bold and underline give 1 | 4 = 5.
    table.FieldByName(style).SetValue(int(chosen.bold()) | int(chosen.italic()) << 1
                                      | int(chosen.underline()) << 2
                                      | int(chosen.strikeOut()) << 3);
    PostBoundRecord(table, binder);
    // The font may belong to either table, so both sets of font boxes are refreshed.
    DefinitionBecameCurrent();
    ColumnBecameCurrent();
}
