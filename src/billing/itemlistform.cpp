/*
 * Prints or previews a range of billing codes, as an item list or a reorder report according to
 * ReportMode. OpenItemList sets the mode and then calls FormSetup, which chooses the title and
 * options from it and opens the window's own code table. Both buttons go through RunReport, which
 * starts the report, adds the headings, prints the rows and closes the window. AddHeadings and
 * PrintRows take their layout from the same Columns and Positions, which keeps titles above their
 * values, and ItemListIncludes decides which codes are printed.
 */
#include "billing/itemlistform.h"

#include "billing/inventory.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/registeredwindow.h"
#include "framework/windowplacement.h"
#include "reports/reportform.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

TItemListForm *ItemListForm = nullptr;

namespace {

constexpr int Left = 0;
constexpr int Centre = 1;
constexpr int Right = 2;
constexpr int Gap = 9;

// Title is the untranslated text, translated when the heading is added. Width is in points, 72 to
// the inch, like the page width in AddHeadings.
struct TColumn
{
    const char *Title;
    int Width;
    int Justify;
};

// The columns of a run, left to right, 9 points apart.
QList<TColumn> Columns(int mode, bool allCodes)
{
    // allCodes has no effect on the reorder report. In the item list it turns the third column
    // from a right-aligned quantity into a left-aligned type.
    if (mode == 2)
        return {{"Code", 72, Left}, {"Description", 216, Left}, {"Reorder At", 72, Right},
                {"On Hand", 72, Right}};
    return {{"Code", 72, Left}, {"Description", 288, Left},
            {allCodes ? "Code Type" : "On Hand", 72, allCodes ? Left : Right}};
}

// The left edge of each column: widths of 72, 288 and 72 with the gap of 9 give 0, 81 and 378.
QList<int> Positions(const QList<TColumn> &columns)
{
    QList<int> positions;
    int position = 0;
    for (const TColumn &column : columns) {
        positions << position;
        position += column.Width + Gap;
    }
    return positions;
}

void SetFonts(TReportForm &report)
{
    const struct
    {
        const char *Name;
        int Size;
        bool Bold;
    } fonts[] = {{"Arial", 10, false},
                 {"Arial", 10, true},
                 {"Arial", 14, true},
                 {"Times Roman", 18, true},
                 {"Times Roman", 10, false}};
    // A font's place in the array is its slot number, so a font inserted in the middle would
    // renumber those after it. The count ends at 5.
    int slot = 0;
    for (const auto &font : fonts) {
        report.FontName[size_t(slot)] = QLatin1String(font.Name);
        report.FontSize[size_t(slot)] = font.Size;
        report.FontStyle[size_t(slot)] = font.Bold ? TFontStyles(fsBold) : TFontStyles();
        report.FontColor[size_t(slot)] = clBlack;
        ++slot;
    }
    report.FontCount = slot;
}

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

} // namespace

TItemListForm::TItemListForm(QWidget *parent)
    : TMdiChildForm(parent), m_codes(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("ItemListForm"));
    setWindowTitle(QStringLiteral("Print Inventory Item List"));
    const auto codeEdit = [this](const char *name) {
        auto *edit = Named<QLineEdit>(this, name);
        edit->setMaxLength(10);
        KeepUpperCase(edit);
        edit->installEventFilter(this);
        // textEdited reports typing only, so the clear() in FormSetup and the setText() in
        // PickInto start no lookup.
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            // Qt does not support exceptions leaving a slot, so a database error is shown here.
            try {
                AutoFillLookup(edit, PracticeData().Code, QString(), afRight, AutoFill);
            } catch (const EDatabaseError &error) {
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
            }
        });
        return edit;
    };
    MaskEditFrom = codeEdit("MaskEditFrom");
    MaskEditTo = codeEdit("MaskEditTo");
    SpeedButtonFrom = NamedToolButton(this, "SpeedButtonFrom", QStringLiteral("..."), QStringLiteral("Billing Code List [F5]"));
    SpeedButtonTo = NamedToolButton(this, "SpeedButtonTo", QStringLiteral("..."), QStringLiteral("Billing Code List [F5]"));
    RadioGroupInclude = Named<QGroupBox>(this, "RadioGroupInclude");
    RadioGroupInclude->setTitle(QStringLiteral("Include:"));
    RadioButtonInventory = Named<QRadioButton>(RadioGroupInclude, "RadioButtonInventory");
    RadioButtonInventory->setText(QStringLiteral("Inventory Items Only"));
    RadioButtonAll = Named<QRadioButton>(RadioGroupInclude, "RadioButtonAll");
    RadioButtonAll->setText(QStringLiteral("All Billing Codes"));
    // The box's layout makes both buttons children of the box, and Qt lets only one radio button
    // of a parent be checked at a time.
    auto *include = new QVBoxLayout(RadioGroupInclude);
    include->addWidget(RadioButtonInventory);
    include->addWidget(RadioButtonAll);
    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", QStringLiteral("Previe&w"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *range = new QGroupBox(QStringLiteral("Range of Billing Codes"), this);
    auto *grid = new QGridLayout(range);
    grid->addWidget(new QLabel(QStringLiteral("From"), range), 0, 0);
    grid->addWidget(MaskEditFrom, 0, 1);
    grid->addWidget(SpeedButtonFrom, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("To"), range), 1, 0);
    grid->addWidget(MaskEditTo, 1, 1);
    grid->addWidget(SpeedButtonTo, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {BitBtnPrint, BitBtnPreview, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(RadioGroupInclude);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(380, 260);

    AutoFill = CreateAutoFillPanel(this);
    AutoFill.LabelAutoDesc->setText(
        TranslateText(QStringLiteral("Press: [Enter] to accept, [F5] for more.")));
    connect(SpeedButtonFrom, &QToolButton::clicked, this, [this] { PickInto(MaskEditFrom); });
    connect(SpeedButtonTo, &QToolButton::clicked, this, [this] { PickInto(MaskEditTo); });
    connect(BitBtnPrint, &QPushButton::clicked, this, &TItemListForm::BitBtnPrintClick);
    connect(BitBtnPreview, &QPushButton::clicked, this, &TItemListForm::BitBtnPreviewClick);
    ConnectHelpButton(BitBtnHelp);
}

TItemListForm::~TItemListForm()
{
    // The global is left alone if it already points to another window.
    if (ItemListForm == this)
        ItemListForm = nullptr;
}

void TItemListForm::FormSetup()
{
    // Any mode other than 2 is treated as the item list.
    const bool itemList = ReportMode != 2;
    setWindowTitle(TranslateText(itemList ? QStringLiteral("Print Inventory Item List")
                                          : QStringLiteral("Print Inventory Reorder Report")));
    // Hiding the choice is not what disables it: RunReport and PrintRows test ReportMode before
    // they look at the radio buttons.
    RadioGroupInclude->setVisible(itemList);
    // The table is opened once and kept, since FormSetup can run again on a window that is still
    // open.
    if (!m_codes->Active()) {
        // With a separate table the range and the walk through the rows do not move the shared
        // Code table. The CODE index is what makes the range bounds billing codes.
        CloneTableSettings(*m_codes, *PracticeData().Code);
        m_codes->SetReadOnly(true);
        m_codes->SetIndexName(QStringLiteral("CODE"));
        m_codes->Open();
    }
    // Each call starts afresh, dropping the range and choice of an earlier use.
    MaskEditFrom->clear();
    MaskEditTo->clear();
    RadioButtonInventory->setChecked(true);
    ShowMDIChild(this);
    MaskEditFrom->setFocus();
}

bool TItemListForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && (edit == MaskEditFrom || edit == MaskEditTo)) {
        // Leaving a code field settles the pending auto-fill; the event still goes on to the
        // field.
        if (event->type() == QEvent::FocusOut)
            AutoFillAccept(edit, AutoFill.PanelAutoFill);
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // F5 does the same as the "..." button beside the field. With Shift, Ctrl or Alt held,
            // the key passes on untouched.
            if (key->key() == Qt::Key_F5
                && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
                PickInto(edit);
                return true;
            }
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TItemListForm::PickInto(QLineEdit *edit)
{
    TCodeList *list = nullptr;
    CreateLocalisedForm(list);
    // Frees the list on both the early return and the normal end.
    std::unique_ptr<TCodeList> owner(list);
    const int result = list->PickCode(edit->text().trimmed(), 0);
    TTable &codes = *PracticeData().Code;
    // The chosen code is read from the shared table's current record, and this is done before the
    // index is changed below.
    const QString picked = result == 13 ? Text(codes, "CODE") : QString();
    // Set after a cancel as well, which is why it stands before the return.
    codes.SetIndexName(QStringLiteral("CODE"));
    if (result != 13)
        return;
    edit->setText(picked);
    // Focus moves on in the order of filling in: From, To, then the include choice, or Print when
    // the reorder report hides that choice.
    if (edit == MaskEditFrom)
        MaskEditTo->setFocus();
    else if (RadioGroupInclude->isVisible())
        (RadioButtonAll->isChecked() ? RadioButtonAll : RadioButtonInventory)->setFocus();
    else
        BitBtnPrint->setFocus();
}

void TItemListForm::BitBtnPrintClick()
{
    RunReport(false);
}

void TItemListForm::BitBtnPreviewClick()
{
    RunReport(true);
}

void TItemListForm::RunReport(bool preview)
{
    // Not null only while this method still has to dispose of the report form; the error handler
    // relies on that.
    TReportForm *report = nullptr;
    try {
        CreateLocalisedForm(report);
        report->InitReport();
        if (ScreenSize().width() < 700)
            report->FontScale = 0.9;
        report->Preview = preview;
        SetFonts(*report);
        // A report that does not start leaves this window open with its entries, so the user can
        // try again.
        if (!report->StartReport()) {
            DiscardWindow(std::exchange(report, nullptr));
            return;
        }
        AddHeadings(*report, ReportMode != 2 && RadioButtonAll->isChecked());
        PrintRows(*report);
        // The pointer is emptied before EndReport is called, so an error thrown from there does
        // not make the handler discard the form as well.
        std::exchange(report, nullptr)->EndReport();
    } catch (const EDatabaseError &error) {
        if (report)
            DiscardWindow(report);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Reached only after a finished report; the failure paths return earlier and keep the window.
    close();
}

void TItemListForm::AddHeadings(TReportForm &report, bool allCodes)
{
    // Inches to points: a page 8.5 wide with margins of 0.5 on both sides gives 7.5 * 72 = 540.
    const int width = int((report.PageWidth - report.LeftMargin - report.RightMargin) * 72);
    TTable &firm = *PracticeData().Firm;
    // The shared firm table may not be open yet; it is left open afterwards.
    if (!firm.Active())
        firm.Open();
    report.AddHeading(2, 0, width, Text(firm, "NAME"), Centre, 3);
    report.AddHeadingLine();
    report.AddHeadingLine();
    // No heading line is added between this and the title, so the page number at the right and the
    // centred title share a line.
    report.AddHeading(2, 0, width, QStringLiteral("[Page]"), Right, 0);
    QString title;
    if (ReportMode == 2)
        title = QStringLiteral("Inventory Reorder Report");
    else
        title = allCodes ? QStringLiteral("Billing Code List") : QStringLiteral("Inventory Listing");
    report.AddHeading(2, 0, width, TranslateText(title), Centre, 2);
    report.AddHeadingLine();
    report.AddHeading(2, 0, width, QLocale().toString(Today(), QStringLiteral("MMMM d, yyyy")),
                      Centre, 0);
    report.AddHeadingLine();
    report.AddHeadingLine();
    // allCodes comes from RunReport and must match the value PrintRows works out for itself, or
    // the headings would not fit the columns.
    const QList<TColumn> columns = Columns(ReportMode, allCodes);
    const QList<int> positions = Positions(columns);
    for (int i = 0; i < columns.size(); ++i)
        report.AddHeading(2, positions.at(i), columns.at(i).Width,
                          TranslateText(QLatin1String(columns.at(i).Title)), Centre, 1);
    report.AddHeadingLine();
    for (int i = 0; i < columns.size(); ++i)
        report.AddHeading(2, positions.at(i), columns.at(i).Width, QStringLiteral("\\-"), Left, 1);
    report.AddHeadingLine();
}

void TItemListForm::PrintRows(TReportForm &report)
{
    // The same expression as in RunReport; change both together.
    const bool allCodes = ReportMode != 2 && RadioButtonAll->isChecked();
    const QList<TColumn> columns = Columns(ReportMode, allCodes);
    const QList<int> positions = Positions(columns);
    TTable &codes = *m_codes;
    const QString from = MaskEditFrom->text().trimmed();
    const QString to = MaskEditTo->text().trimmed();
    if (from.isEmpty() && to.isEmpty()) {
        // The table stays open between runs, so a range from an earlier one could still be set.
        codes.CancelRange();
    } else {
        // An empty bound leaves that end of the code order open.
        codes.SetRange(from.isEmpty() ? QVariantList{} : QVariantList{from},
                       to.isEmpty() ? QVariantList{} : QVariantList{to});
    }
    // First goes to the start of the range just set, and Eof then ends the walk at its end.
    for (codes.First(); !codes.Eof(); codes.Next()) {
        TItemListRow row;
        row.CodeType = Text(codes, "CODE_TYPE");
        row.Inventory = codes.FieldByName(QStringLiteral("INVENTORY")).AsBoolean();
        row.OnHand = codes.FieldByName(QStringLiteral("ON_HAND")).AsFloat();
        row.Reorder = codes.FieldByName(QStringLiteral("REORDER")).AsFloat();
        // The loop header still calls Next, so a code left out is simply passed over without using
        // up a line.
        if (!ItemListIncludes(ReportMode, allCodes, row))
            continue;
        report.PrintAt(positions.at(0), columns.at(0).Width, Text(codes, "CODE"), Left, 0);
        report.PrintAt(positions.at(1), columns.at(1).Width, Text(codes, "DESC"), Left, 0);
        // These branches must follow the same order of cases as Columns, which sets the number and
        // alignment of the columns. "%f" writes six decimals, so 12 prints as 12.000000.
        if (ReportMode == 2) {
            report.PrintAt(positions.at(2), columns.at(2).Width,
                           QString::asprintf("%f", row.Reorder), Right, 0);
            report.PrintAt(positions.at(3), columns.at(3).Width,
                           QString::asprintf("%f", row.OnHand), Right, 0);
        } else if (allCodes) {
            report.PrintAt(positions.at(2), columns.at(2).Width,
                           TranslateText(ItemListKindText(row)), Left, 0);
        } else {
            report.PrintAt(positions.at(2), columns.at(2).Width,
                           QString::asprintf("%f", row.OnHand), Right, 0);
        }
        report.NewLine();
    }
}

void TItemListForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Discarding the window may close it again; the second pass must not repeat the clean-up.
    if (m_closing)
        return;
    m_closing = true;
    if (m_codes->Active())
        m_codes->Close();
    // Cleared here and not left to the destructor, so that OpenItemList does not pick up a window
    // that is on its way out.
    if (ItemListForm == this)
        ItemListForm = nullptr;
    DiscardRegisteredWindow(this, RegistryNumber);
}

void OpenItemList(int mode)
{
    EnsureRegisteredForm(TItemListForm::RegistryNumber);
    // Without a window there is nothing to set up, and the call ends quietly.
    if (!ItemListForm)
        return;
    // The mode has to be set before FormSetup, which reads it.
    ItemListForm->ReportMode = mode;
    ItemListForm->FormSetup();
}
