/*
 * Runs a dialog that records and deletes one patient's given doses through a table cursor lent by
 * the caller. The constructor only builds widgets and connects signals; the first show tags the
 * table, attaches the grid model and the notes binder, and links grid row and table cursor in both
 * directions. Add validates the entry, posts a row, has the doses renumbered, then narrows the
 * cursor again and finds the new row. Delete acts on the row the cursor stands on, which the grid
 * selection moves. Closing clears the tag and sets the Enter-key flag that showing switched off.
 */
#include "clinical/immunizationhistoryform.h"

#include "clinical/immunizationdue.h"
#include "clinical/immunizationrecord.h"
#include "clinical/immunizationschedule.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formglobals.h"
#include "framework/gridcursorlink.h"
#include "framework/gridpainter.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

TImmunizationHistoryForm::TImmunizationHistoryForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImmunizationHistoryForm"));
    setWindowTitle(QStringLiteral("Immunization History"));

    ComboBoxType = Named<QComboBox>(this, "ComboBoxType");
    ComboBoxType->setEditable(false);
    // Item positions match ImmCodes, which AddEntry reads with the same index. "Other" has no
    // entry there and must stay last, because its position is how it is recognised.
    ComboBoxType->addItems(ImmDescs);
    ComboBoxType->addItem(TranslateText(QStringLiteral("Other")));
    // Filling the list makes Qt select the first item; -1 undoes that, so AddEntry refuses until
    // the user has chosen a type.
    ComboBoxType->setCurrentIndex(-1);
    MaskEditDate = Named<TMaskEdit>(this, "MaskEditDate");
    MaskEditDate->SetEditMask(QStringLiteral("!##/##/####;1; "));
    SpeedButtonDate = NamedToolButton(this, "SpeedButtonDate", QStringLiteral("..."),
                           QStringLiteral("Select date [F5]"));
    SpinButtonDateUp = NamedToolButton(this, "SpinButtonDateUp", QStringLiteral("+"),
                            QStringLiteral("Select next/previous date [Shift-Up/Shift-Down]"));
    SpinButtonDateDown = NamedToolButton(this, "SpinButtonDateDown", QStringLiteral("-"),
                              QStringLiteral("Select next/previous date [Shift-Up/Shift-Down]"));
    LabelDescription = Named<QLabel>(this, "LabelDescription");
    LabelDescription->setText(QStringLiteral("Description"));
    EditDescription = Named<QLineEdit>(this, "EditDescription");
    DBMemoNotes = Named<QPlainTextEdit>(this, "DBMemoNotes");
    DBGrid1 = Named<TDBGrid>(this, "DBGrid1");
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->OnDrawColumnCell = [this](TDBGrid &grid, QPainter &painter, const QRect &rect,
                                       QStyle::State state, const QModelIndex &index) {
        DrawCell(grid, painter, rect, state, index);
    };
    BitBtnAdd = NamedButton(this, "BitBtnAdd", QStringLiteral("&Add"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnClose = NamedButton(this, "BitBtnClose", QStringLiteral("C&lose"));

    auto *typeLabel = new QLabel(QStringLiteral("Immunization Type"), this);
    auto *dateLabel = new QLabel(QStringLiteral("Immunization Date"), this);
    auto *notesLabel = new QLabel(QStringLiteral("Notes"), this);
    auto *entry = new QHBoxLayout;
    entry->addWidget(typeLabel);
    entry->addWidget(ComboBoxType, 1);
    entry->addWidget(dateLabel);
    entry->addWidget(MaskEditDate);
    entry->addWidget(SpeedButtonDate);
    entry->addWidget(SpinButtonDateDown);
    entry->addWidget(SpinButtonDateUp);
    auto *description = new QHBoxLayout;
    description->addWidget(LabelDescription);
    description->addWidget(EditDescription, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {BitBtnAdd, BitBtnDelete, BitBtnClose})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addLayout(description);
    layout->addWidget(notesLabel);
    layout->addWidget(DBMemoNotes);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(760, 460);

    // Connected after the list is filled, so filling it triggers nothing; FormShow makes the first
    // call itself.
    connect(ComboBoxType, &QComboBox::currentIndexChanged, this,
            &TImmunizationHistoryForm::ComboBoxTypeChange);
    connect(BitBtnAdd, &QPushButton::clicked, this, &TImmunizationHistoryForm::BitBtnAddClick);
    connect(BitBtnDelete, &QPushButton::clicked, this,
            &TImmunizationHistoryForm::BitBtnDeleteClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] {
        QString text = DateEditText(MaskEditDate);
        // The conversion error is caught inside the slot because Qt does not support exceptions
        // leaving one. The field changes only when PickDate returns normally.
        try {
            PickDate(text);
            MaskEditDate->setText(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    connect(SpinButtonDateUp, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditDate); });
    connect(SpinButtonDateDown, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditDate); });
    AttachDateEditKeys(MaskEditDate);
    // Qt runs the filter installed last first, so Enter reaches this window's filter ahead of
    // those installed earlier on the field.
    MaskEditDate->installEventFilter(this);
}

// Clears the tag also when the window is destroyed without passing through done(). The caller's
// table must therefore outlive a window that was shown.
TImmunizationHistoryForm::~TImmunizationHistoryForm()
{
    if (ImmunizationTable && m_shown)
        ImmunizationTable->SetTag(0);
}

void TImmunizationHistoryForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt can send further show events, for example after the window was hidden. Only the first
    // runs the set-up, so a date being typed is not reset.
    if (!m_shown)
        FormShow();
}

void TImmunizationHistoryForm::FormShow()
{
    m_shown = true;
    // The flag is shared by the whole program. It stays off while the window is open, and done()
    // sets it again from the firm's TRAP_CR field.
    EnterAsTab = false;
    if (ImmunizationTable) {
        ImmunizationTable->SetTag(HeldTag);
        if (!m_model) {
            m_model = new TTableModel(ImmunizationTable,
                                      {QStringLiteral("DESC"), QStringLiteral("BILL_CODE"),
                                       QStringLiteral("PROVIDER"), QStringLiteral("LOT"),
                                       QStringLiteral("VOLUME"), QStringLiteral("ROUTE"),
                                       QStringLiteral("SITE"), QStringLiteral("DATE"),
                                       QStringLiteral("DOC_PROVIDED")},
                                      this);
            const char *titles[] = {"Received", "Bill Code", "Provider", "Lot",     "Volume",
                                    "Route",    "Site",      "Date",     "Doc. Provided"};
            // Titles pair with the model's field names by position, nine of each; a column added
            // to one list needs its place in the other.
            for (int i = 0; i < int(std::size(titles)); ++i)
                m_model->SetColumnTitle(i, QLatin1String(titles[i]));
            DBGrid1->setModel(m_model);
            // Connected after setModel(), which gives the grid a new selection model; an earlier
            // connection would hang on the old one.
            connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [this] {
                        if (!m_adding)
                            m_link.MoveCursorToGrid(DBGrid1, m_model);
                    });
            connect(ImmunizationTable, &TTable::RecordChanged, this,
                    [this] { m_link.SelectCurrentRow(DBGrid1, m_model); });
            m_binder = new TFieldBinder(ImmunizationTable, this);
            m_binder->Bind(DBMemoNotes, QStringLiteral("NOTES"));
        }
        m_link.SelectCurrentRow(DBGrid1, m_model);
    }
    MaskEditDate->setText(DateToShortText(Today()));
    try {
        SizeGridColumns(*DBGrid1, 2, 3);
    } catch (const std::invalid_argument &) {
        // A grid without its columns (no table given) keeps its widths.
    }
    ComboBoxTypeChange();
}

// The Close button, Escape and the title bar all end here, since QDialog turns a close into a
// rejection. If the Firm table is not open, EnterAsTab stays off.
void TImmunizationHistoryForm::done(int result)
{
    if (FileForm && FileForm->Firm->Active())
        EnterAsTab = FileForm->Firm->FieldByName(QStringLiteral("TRAP_CR")).AsBoolean();
    if (ImmunizationTable)
        ImmunizationTable->SetTag(0);
    QDialog::done(result);
}

bool TImmunizationHistoryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MaskEditDate && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            BitBtnAddClick();
            // Consuming the key keeps the dialog from also pressing its default button on the same
            // Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TImmunizationHistoryForm::ComboBoxTypeChange()
{
    // With an empty list, count() - 1 and the current index are both -1 and would compare equal,
    // hence the count check. With 12 items, only index 11 shows the description.
    const bool other = ComboBoxType->count() > 0
                       && ComboBoxType->currentIndex() == ComboBoxType->count() - 1;
    LabelDescription->setVisible(other);
    EditDescription->setVisible(other);
}

void TImmunizationHistoryForm::BitBtnAddClick()
{
    try {
        AddEntry();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EDatabaseError &error) {
        // Drops a row that was appended but not posted, so the table is not left in an edit state.
        // A row already posted stays, even when a later step such as the renumbering failed.
        if (ImmunizationTable && ImmunizationTable->State() != TDataSetState::Browse
            && ImmunizationTable->Active())
            ImmunizationTable->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TImmunizationHistoryForm::AddEntry()
{
    const int item = ComboBoxType->currentIndex();
    if (item < 0) {
        TranslatedMessageDlg(QStringLiteral("You must first select an immunization type."),
                             mtError, mbOK);
        ComboBoxType->setFocus();
        return;
    }
    // Converted before Append, so a date that raises a conversion error leaves the table
    // untouched. Today itself is accepted; tomorrow is refused.
    const QDate date = ShortTextToDate(DateEditText(MaskEditDate));
    if (date > Today()) {
        TranslatedMessageDlg(
            QStringLiteral("Cannot enter a future date for immunization history."), mtError,
            mbOK);
        MaskEditDate->setFocus();
        return;
    }
    if (!ImmunizationTable)
        return;
    const bool other = item == ComboBoxType->count() - 1;
    const QString code = other ? QStringLiteral("OTHER") : ImmCodes.value(item);
    TTable &table = *ImmunizationTable;
    // The grid reloads as rows are posted; it must not move the table while the new row
    // is written and found again.
    m_adding = true;
    const auto adding = qScopeGuard([this] { m_adding = false; });
    table.Append();
    const auto field = [&table](const char *name) {
        return table.FieldByName(QLatin1String(name));
    };
    field("PATIENT").SetAsString(PatientCode);
    field("VISIT").Clear();
    field("POSTED").SetAsBoolean(true);
    field("DATE").SetAsDate(date);
    field("DUE_DATE").SetAsDate(date);
    // Only free-text and combined entries, whose code holds a "+", get their description here. For
    // a single code it is left to RenumberImmunizationDoses, which refreshes descriptions.
    if (other)
        field("DESC").SetAsString(EditDescription->text().trimmed());
    else if (code.contains(u'+'))
        field("DESC").SetAsString(ImmDescs.value(item));
    field("IMM_CODE").SetAsString(code);
    field("STATUS").SetAsString(QStringLiteral("1"));
    table.Post();
    // Taken while the cursor still stands on the new row. The renumbering changes dose codes, so
    // the code could not be relied on to find the row again.
    const qint64 added = table.RecNo();

    RenumberImmunizationDoses(PatientCode);

    table.Refresh();
    // The range applies to the current index, so the index is chosen first. The bounds keep this
    // patient's status "1" rows, with "zzz" as the upper limit of the third key part.
    table.SetIndexName(QStringLiteral("PATIENT2"));
    table.SetRange({PatientCode, QStringLiteral("1")},
                   {PatientCode, QStringLiteral("1"), QStringLiteral("zzz")});
    // The model reloads before the cursor is placed, and the selection follows last, so the grid
    // ends on the added dose. m_adding is still set, so selection changes on the way do not move
    // the cursor.
    if (m_model)
        m_model->Reload();
    GotoRecordNumber(table, added);
    if (m_model)
        m_link.SelectCurrentRow(DBGrid1, m_model);
    // The chosen type and description remain, so another dose of the same vaccine needs only its
    // date.
    MaskEditDate->clear();
    MaskEditDate->setFocus();
}

void TImmunizationHistoryForm::BitBtnDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel) != mrYes)
        return;
    if (!ImmunizationTable || !ImmunizationTable->Active() || ImmunizationTable->IsEmpty())
        return;
    try {
        // A failure, such as a row held by another workstation, is shown to the user and the
        // window stays open.
        ImmunizationTable->Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TImmunizationHistoryForm::DrawCell(TDBGrid &grid, QPainter &painter, const QRect &rect,
                                        QStyle::State state, const QModelIndex &index)
{
    // The highlight needs grid focus as well, so the selected row looks plain while the user types
    // in another field.
    const bool selected = state.testFlag(QStyle::State_Selected) && grid.hasFocus();
    const QPalette &colours = grid.palette();
    painter.fillRect(rect, selected ? colours.highlight() : colours.base());
    painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
    if (selected) {
        // One pixel wider at inner column edges, so the row reads as one band.
        QRect focus = rect;
        if (index.column() > 0)
            focus.adjust(-1, 0, 0, 0);
        // drawRect() paints one pixel beyond the given width and height, so both are cut by one. A
        // cell covering x 100 to 149 in an inner column gets a frame from 99 to 149.
        painter.drawRect(focus.adjusted(0, 0, -1, -1));
    }
    const QString field = m_model ? m_model->Columns().value(index.column()) : QString();
    const QString text = ImmunizationCellText(field, DBGridCellText(grid, index).Text);
    if (text.isEmpty())
        return;
    // Confines the clip to this cell; without the restore it would carry over to whatever the
    // painter draws next.
    painter.save();
    painter.setClipRect(rect);
    painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}
