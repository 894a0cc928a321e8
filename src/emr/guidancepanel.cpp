/*
 * Shows the guidance topics of one age group in a grid and keeps each topic's Yes or No as a
 * Guidance row that is there or is not. Choosing a group fills the grid from the guide table and
 * the marks on file, and notes the visit in m_guidanceVisit. Clicks and the All buttons change
 * only cell texts; Save turns those texts back into rows. The grid is thus the working copy, and
 * it is written only while the noted visit is still the current one.
 */
#include "emr/guidancepanel.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/referencetableloader.h"
#include "data/views/fieldbinder.h"
#include "data/fileform.h"
#include "emr/emrformprivate.h"
#include "emr/emrvisitcontext.h"
#include "emr/guidancerules.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace EMRFormDetail;

namespace {

// Each hidden sequence column stands directly right of its reviewed column, because
// StringGrid1MouseDown reads column + 1. GridColumns stays last so that it equals the number of
// columns, 7.
enum { ColCategory, ColDesc1, ColReviewed1, ColSeq1, ColDesc2, ColReviewed2, ColSeq2, GridColumns };

// The translated word is both what the user reads and the value Save compares with.
QString Yes()
{
    return TranslateText(QStringLiteral("Yes"));
}

QString No()
{
    return TranslateText(QStringLiteral("No"));
}

// A cell never set has no item and reads as empty, as the second topic's cells do in a row with
// one topic.
QString CellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// The grid owns the new item and deletes the one it replaces, so a pointer to a cell's item must
// not be kept across this call.
void SetCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setItem(row, column, new QTableWidgetItem(text));
}

// An empty or non-numeric cell gives 0, which the callers take as no topic.
qint64 SequenceIn(const QTableWidget *grid, int row, int column)
{
    return CellText(grid, row, column).trimmed().toLongLong();
}

} // namespace

TGuidancePanel::TGuidancePanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelGuidance")
{
    TableGuidance = OwnTable(this, "TableGuidance");
    TableGuide = OwnTable(this, "TableGuide");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Anticipatory Guidance"), this));
    top->addStretch();
    ComboBoxAGAge = Named<QComboBox>(this, "ComboBoxAGAge");
    // The items keep the order of the age-group table, since AgeGroupCode and AgeGroupItem work by
    // position.
    for (const QString &text : Guidance::AgeGroupTexts())
        ComboBoxAGAge->addItem(TranslateText(text));
    top->addWidget(ComboBoxAGAge);

    StringGrid1 = Named<TStringGrid>(this, "StringGrid1");
    StringGrid1->setColumnCount(GridColumns);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    // Typing is shut out because a reviewed cell holding anything but the word for Yes would be
    // saved as not reviewed.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row 0 carries the headings as ordinary cells, so topics start at row 1.
    StringGrid1->setRowCount(1);
    layout->addWidget(StringGrid1, 1);

    layout->addWidget(new QLabel(QStringLiteral("Notes"), this));
    DBMemoAGNotes = Named<QPlainTextEdit>(this, "DBMemoAGNotes");
    DBMemoAGNotes->setMaximumHeight(60);
    layout->addWidget(DBMemoAGNotes);
    Form.VisitBinder()->Bind(DBMemoAGNotes, QStringLiteral("NOTES"));

    layout->addLayout(PanelButtonRow(
        this, {{&Button10, "Button10", "All Ye&s", [this] { Button10Click(); }},
               {&Button11, "Button11", "All &No", [this] { Button11Click(); }},
               {&ButtonAGOK, "ButtonAGOK", "&OK", [this] { Form.SpeedButtonCurrentClick(); }}}));

    // The signal activated comes only from the user's choice, not from setCurrentIndex, so
    // ButtonAGuideClick loads the grid by its own call.
    connect(ComboBoxAGAge, &QComboBox::activated, this, [this] { ComboBoxAGAgeChange(); });
    connect(StringGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int column) { StringGrid1MouseDown(row, column); });
}

void TGuidancePanel::OpenTables()
{
    TFileForm &data = PracticeData();
    ReopenCursor(*TableGuidance, *data.Guidance, "VISIT");
    OpenReferenceTable(*TableGuide, QStringLiteral("aguide.adt"));
}

QList<TTable *> TGuidancePanel::OwnTables() const
{
    return {TableGuidance, TableGuide};
}

void TGuidancePanel::ButtonAGuideClick()
{
    if (!Form.IsPatientSelected())
        return;
    {
        const QSignalBlocker blocker(ComboBoxAGAge);
        // The age in whole months picks the last group begun: 1 year 4 months is 16 and opens on
        // 15 Months.
        ComboBoxAGAge->setCurrentIndex(
            Guidance::AgeGroupItem(Form.PatientAge().Years * 12 + Form.PatientAge().Months));
    }
    // A grid left from another visit is not this one's to save.
    if (Form.ShownPanel() != this)
        m_guidanceVisit = 0;
    ComboBoxAGAgeChange();
    Form.ShowPanel(this);
}

// The order is fixed: the old marks are saved while GuidanceAge still names their group, then
// GuidanceAge changes, the cells are filled, and m_guidanceVisit is set last. Changing GuidanceAge
// first would file the old marks under the new group.
void TGuidancePanel::ComboBoxAGAgeChange()
{
    // The marks of the group shown are kept before another group replaces them.
    if (Form.ShownPanel() == this)
        Save();

    TTable &guide = *TableGuide;
    GuidanceAge = Guidance::AgeGroupCode(ComboBoxAGAge->currentIndex());
    const qint64 visit = Field(*Form.VisitTable(), "VISIT").AsInteger();

    QList<Guidance::TItem> items;
    // A guide that cannot be opened is reported and leaves the items empty, so the grid shows its
    // heading row alone.
    if (!guide.Active()) {
        try {
            guide.Open();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
    if (guide.Active()) {
        guide.SetIndexName(QStringLiteral("MASTER"));
        guide.SetRange({QStringLiteral("Y"), GuidanceAge},
                       {QStringLiteral("Y"), GuidanceAge, 999999});
        for (guide.First(); !guide.Eof(); guide.Next())
            items.append({Text(guide, "TYPE"), Text(guide, "DESC"),
                          Field(guide, "SEQUENCE").AsInteger()});
    }

    // With the Guidance table closed every topic reads No.
    const auto reviewed = [this, visit](qint64 sequence) {
        return Guidance::IsReviewed(*TableGuidance, visit, GuidanceAge, sequence) ? Yes()
                                                                                        : No();
    };

    // Old items go first, so that a second place left unset below is truly empty and not a
    // leftover of the previous group.
    StringGrid1->clearContents();
    const QList<Guidance::TRow> rows = Guidance::GridRows(items);
    StringGrid1->setRowCount(int(rows.size()) + 1);
    const QStringList headings{QStringLiteral("Category"),    QStringLiteral("Description"),
                               QStringLiteral("Reviewed"),    QString(),
                               QStringLiteral("Description"), QStringLiteral("Reviewed"),
                               QString()};
    for (int c = 0; c < GridColumns; ++c)
        SetCell(StringGrid1, 0, c, headings.at(c).isEmpty() ? QString() : TranslateText(headings.at(c)));
    for (int c : {ColDesc1, ColDesc2})
        StringGrid1->setColumnWidth(c, 180);
    for (int c : {ColReviewed1, ColReviewed2})
        StringGrid1->setColumnWidth(c, 60);
    StringGrid1->setColumnHidden(ColSeq1, true);
    StringGrid1->setColumnHidden(ColSeq2, true);
    // The category takes what the four fixed columns leave: a grid 700 wide gives 700 - 360 - 120
    // - 10 = 210, and one under 530 gives the minimum of 40.
    StringGrid1->setColumnWidth(ColCategory,
                                std::max(40, StringGrid1->width() - 2 * 180 - 2 * 60 - 10));

    for (int i = 0; i < rows.size(); ++i) {
        const Guidance::TRow &row = rows.at(i);
        const int r = i + 1;
        SetCell(StringGrid1, r, ColCategory, row.Category);
        SetCell(StringGrid1, r, ColDesc1, row.First.Desc);
        SetCell(StringGrid1, r, ColReviewed1, reviewed(row.First.Sequence));
        SetCell(StringGrid1, r, ColSeq1, QString::number(row.First.Sequence));
        if (row.Second.Sequence > 0) {
            SetCell(StringGrid1, r, ColDesc2, row.Second.Desc);
            SetCell(StringGrid1, r, ColReviewed2, reviewed(row.Second.Sequence));
            SetCell(StringGrid1, r, ColSeq2, QString::number(row.Second.Sequence));
        }
    }
    m_guidanceVisit = visit;

    if (guide.Active())
        Save();
}

// Toggles the text in the grid alone; the table learns of it at the next Save. Only a cell reading
// No turns to Yes, any other text becomes No.
void TGuidancePanel::StringGrid1MouseDown(int row, int column)
{
    if (row < 1 || row >= StringGrid1->rowCount())
        return;
    if (column != ColReviewed1 && column != ColReviewed2)
        return;
    if (SequenceIn(StringGrid1, row, column + 1) <= 0)
        return;
    SetCell(StringGrid1, row, column, CellText(StringGrid1, row, column) == No() ? Yes() : No());
}

// GridRows makes no row without a first topic, so only the second place is tested.
void TGuidancePanel::MarkAll(const QString &text)
{
    for (int r = 1; r < StringGrid1->rowCount(); ++r) {
        SetCell(StringGrid1, r, ColReviewed1, text);
        if (SequenceIn(StringGrid1, r, ColSeq2) > 0)
            SetCell(StringGrid1, r, ColReviewed2, text);
    }
}

void TGuidancePanel::Button10Click()
{
    MarkAll(Yes());
}

void TGuidancePanel::Button11Click()
{
    MarkAll(No());
}

// Returns true on every path, also where nothing may be written, so a caller is never held back by
// this panel.
bool TGuidancePanel::Save()
{
    TTable &visitRow = *Form.VisitTable();
    if (!visitRow.Active() || visitRow.ReadOnly() || !visitRow.HasRecord()
        || (Form.InPatientMode() && Form.OpenedVisit() <= 0))
        return true;
    const qint64 visit = Field(visitRow, "VISIT").AsInteger();
    // A grid loaded for another visit has nothing to say about this one.
    if (m_guidanceVisit != visit)
        return true;
    TTable &guidance = *TableGuidance;
    if (guidance.Active() && !guidance.ReadOnly()) {
        // A row without a second topic adds a mark of sequence 0, which StoreMarks skips.
        QList<Guidance::TMark> marks;
        for (int r = 1; r < StringGrid1->rowCount(); ++r)
            for (const auto &[reviewedColumn, sequenceColumn] :
                 {std::pair{int(ColReviewed1), int(ColSeq1)},
                  std::pair{int(ColReviewed2), int(ColSeq2)}})
                marks.append({SequenceIn(StringGrid1, r, sequenceColumn),
                              CellText(StringGrid1, r, reviewedColumn) == Yes()});
        Guidance::StoreMarks(guidance,
                             {visit, Text(visitRow, "PATIENT"),
                              Field(visitRow, "DATE_IN").AsDate(), GuidanceAge},
                             marks);
    }
    // Marking the visit for the laptops is no change of its vitals.
    const bool vitalsChanged = Form.VitalsChanged();
    if (!Form.VisitEditing())
        visitRow.Edit();
    Field(visitRow, "SYNC_STAT").SetAsInteger(2);
    Form.SetVitalsChanged(vitalsChanged);
    // Post ends the edit, so the row is taken up again at once for the controls bound to it, the
    // notes among them.
    visitRow.Post();
    visitRow.Edit();
    Form.HoldVisitRow();
    return true;
}
