/*
 * Shows the guidance topics of an age group in a grid and keeps the reviewed marks as rows of
 * TableGuidance, where the presence of a row is the mark. ComboBoxAGAgeChange loads a group into
 * the grid, clicks and the two "All" buttons change only cell texts, and PanelGuidanceSave
 * compares the cells with the table and appends or deletes rows. GuidanceAge and m_guidanceVisit
 * record which group and visit the grid belongs to. They have to match the grid's content at every
 * save, so a save comes before GuidanceAge changes and m_guidanceVisit is set only after the grid
 * is filled.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "emr/guidancerules.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Anticipatory guidance: the topics of the visit's age group, two to a row under their
// category, each marked reviewed or not; a reviewed topic is a Guidance row of the visit.

using namespace EMRFormDetail;

namespace {

// Each sequence column stands directly to the right of its reviewed column, 2 and 3, then 5 and 6.
// StringGrid1MouseDown relies on this when it reads column + 1.
enum { ColCategory, ColDesc1, ColReviewed1, ColSeq1, ColDesc2, ColReviewed2, ColSeq2, GridColumns };

// The translated word is also the stored state of a cell: clicks and saving compare cell text with
// Yes() and No(). The two must translate to different words, and must not change between filling
// the grid and saving it.
QString Yes()
{
    return TranslateText(QStringLiteral("Yes"));
}

QString No()
{
    return TranslateText(QStringLiteral("No"));
}

QString CellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// The grid takes ownership of the new item and deletes the one it replaces, so a pointer to an old
// cell item must not be kept.
void SetCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setItem(row, column, new QTableWidgetItem(text));
}

// Gives 0 for a missing, empty or non-numeric cell. Callers treat 0 or less as "no topic here", so
// a real topic needs a sequence above 0.
qint64 SequenceIn(const QTableWidget *grid, int row, int column)
{
    return CellText(grid, row, column).trimmed().toLongLong();
}

} // namespace

void TEMRForm::BuildGuidancePanel()
{
    QWidget *panel = PanelGuidance;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Anticipatory Guidance"), panel));
    top->addStretch();
    ComboBoxAGAge = Named<QComboBox>(panel, "ComboBoxAGAge");
    for (const QString &text : Guidance::AgeGroupTexts())
        ComboBoxAGAge->addItem(TranslateText(text));
    top->addWidget(ComboBoxAGAge);

    StringGrid1 = Named<QTableWidget>(panel, "StringGrid1");
    StringGrid1->setColumnCount(GridColumns);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid's own headers are hidden and row 0 serves as the heading row, which is why loops
    // over topics start at 1.
    StringGrid1->setRowCount(1);
    layout->addWidget(StringGrid1, 1);

    layout->addWidget(new QLabel(QStringLiteral("Notes"), panel));
    DBMemoAGNotes = Named<QPlainTextEdit>(panel, "DBMemoAGNotes");
    DBMemoAGNotes->setMaximumHeight(60);
    layout->addWidget(DBMemoAGNotes);
    DSVisit->Bind(DBMemoAGNotes, QStringLiteral("NOTES"));

    layout->addLayout(PanelButtonRow(
        panel, {{&Button10, "Button10", "All Ye&s", [this] { Button10Click(); }},
                {&Button11, "Button11", "All &No", [this] { Button11Click(); }},
                {&ButtonAGOK, "ButtonAGOK", "&OK", [this] { SpeedButtonCurrentClick(); }}}));

    // The activated signal comes from a choice by the user, not from setCurrentIndex.
    // ButtonAGuideClick therefore calls the handler itself after setting the index.
    connect(ComboBoxAGAge, &QComboBox::activated, this, [this] { ComboBoxAGAgeChange(); });
    connect(StringGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int column) { StringGrid1MouseDown(row, column); });
}

void TEMRForm::ButtonAGuideClick()
{
    if (!IsPatientSelected())
        return;
    {
        const QSignalBlocker blocker(ComboBoxAGAge);
        // The group is chosen by age in months: 2 years 3 months is passed as 27.
        ComboBoxAGAge->setCurrentIndex(Guidance::AgeGroupItem(AgeYears * 12 + AgeMonths));
    }
    // A grid left from another visit is not this one's to save.
    if (CurrentPanel != PanelGuidance)
        m_guidanceVisit = 0;
    ComboBoxAGAgeChange();
    SetPanel(PanelGuidance);
}

void TEMRForm::ComboBoxAGAgeChange()
{
    // The marks of the group shown are kept before another group replaces them.
    if (CurrentPanel == PanelGuidance)
        PanelGuidanceSave();

    // From here on GuidanceAge names the new group. The save above had to come first, because it
    // uses GuidanceAge as part of the key and would file the old marks under the new group.
    GuidanceAge = Guidance::AgeGroupCode(ComboBoxAGAge->currentIndex());
    const qint64 visit = Field(*TableVisit, "VISIT").AsInteger();

    QList<Guidance::TItem> items;
    if (!TableGuide->Active()) {
        // The topic table is opened when first needed. If that fails, the message is shown, the
        // topic list stays empty and the save at the end is skipped.
        try {
            TableGuide->Open();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
    if (TableGuide->Active()) {
        TableGuide->SetIndexName(QStringLiteral("MASTER"));
        // The lower bound leaves the last key part open and the upper one sets it to 999999, so an
        // entry with a higher value there would not be listed.
        TableGuide->SetRange({QStringLiteral("Y"), GuidanceAge},
                             {QStringLiteral("Y"), GuidanceAge, 999999});
        for (TableGuide->First(); !TableGuide->Eof(); TableGuide->Next())
            items.append({Text(*TableGuide, "TYPE"), Text(*TableGuide, "DESC"),
                          Field(*TableGuide, "SEQUENCE").AsInteger()});
    }

    const auto reviewed = [this, visit](qint64 sequence) {
        return TableGuidance->Active()
                       && TableGuidance->FindKey({visit, GuidanceAge, sequence})
                   ? Yes()
                   : No();
    };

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
    // The category gets what the fixed columns leave: they take 360 + 120 + 10 = 490 pixels, so a
    // grid 900 wide leaves 410. Below a width of 530 it stays at 40.
    StringGrid1->setColumnWidth(ColCategory,
                                std::max(40, StringGrid1->width() - 2 * 180 - 2 * 60 - 10));

    for (int i = 0; i < rows.size(); ++i) {
        const Guidance::TRow &row = rows.at(i);
        const int r = i + 1;
        SetCell(StringGrid1, r, ColCategory, row.Category);
        SetCell(StringGrid1, r, ColDesc1, row.First.Desc);
        SetCell(StringGrid1, r, ColReviewed1, reviewed(row.First.Sequence));
        SetCell(StringGrid1, r, ColSeq1, QString::number(row.First.Sequence));
        // A row without a second topic keeps its right-hand cells empty. The sequence there then
        // reads as 0, and clicks, the "All" buttons and the save pass over it.
        if (row.Second.Sequence > 0) {
            SetCell(StringGrid1, r, ColDesc2, row.Second.Desc);
            SetCell(StringGrid1, r, ColReviewed2, reviewed(row.Second.Sequence));
            SetCell(StringGrid1, r, ColSeq2, QString::number(row.Second.Sequence));
        }
    }
    m_guidanceVisit = visit;

    // This has to follow the assignment of m_guidanceVisit, or the save would return at once. The
    // marks were just read from the table, so no guidance row changes; what the call does is set
    // the visit's SYNC_STAT and leave the visit in edit.
    if (TableGuide->Active())
        PanelGuidanceSave();
}

void TEMRForm::StringGrid1MouseDown(int row, int column)
{
    if (row < 1 || row >= StringGrid1->rowCount())
        return;
    if (column != ColReviewed1 && column != ColReviewed2)
        return;
    if (SequenceIn(StringGrid1, row, column + 1) <= 0)
        return;
    // Only the cell changes here; the table follows at the next PanelGuidanceSave. Any text other
    // than No becomes No.
    SetCell(StringGrid1, row, column, CellText(StringGrid1, row, column) == No() ? Yes() : No());
}

void TEMRForm::Button10Click()
{
    for (int r = 1; r < StringGrid1->rowCount(); ++r) {
        SetCell(StringGrid1, r, ColReviewed1, Yes());
        // The second topic is checked because a row may have only one. A "Yes" in an empty half
        // would look like a reviewed topic.
        if (SequenceIn(StringGrid1, r, ColSeq2) > 0)
            SetCell(StringGrid1, r, ColReviewed2, Yes());
    }
}

void TEMRForm::Button11Click()
{
    for (int r = 1; r < StringGrid1->rowCount(); ++r) {
        SetCell(StringGrid1, r, ColReviewed1, No());
        if (SequenceIn(StringGrid1, r, ColSeq2) > 0)
            SetCell(StringGrid1, r, ColReviewed2, No());
    }
}

// Brings TableGuidance in line with the grid, then marks the visit. Having nothing to save counts
// as success, so each path returns true, including those for a closed or read-only visit table and
// for a grid loaded for another visit.
bool TEMRForm::PanelGuidanceSave()
{
    if (!TableVisit->Active() || TableVisit->ReadOnly() || !TableVisit->HasRecord()
        || (PatientMode && VisitRecNo <= 0))
        return true;
    const qint64 visit = Field(*TableVisit, "VISIT").AsInteger();
    // A grid loaded for another visit has nothing to say about this one.
    if (m_guidanceVisit != visit)
        return true;
    if (TableGuidance->Active() && !TableGuidance->ReadOnly()) {
        for (int r = 1; r < StringGrid1->rowCount(); ++r) {
            for (const auto &[reviewedColumn, sequenceColumn] :
                 {std::pair{int(ColReviewed1), int(ColSeq1)},
                  std::pair{int(ColReviewed2), int(ColSeq2)}}) {
                const qint64 sequence = SequenceIn(StringGrid1, r, sequenceColumn);
                if (sequence <= 0)
                    continue;
                // The search does two jobs: it tells whether the mark is stored, and it puts the
                // table on that row, which is the one Delete removes below. Nothing may move
                // TableGuidance in between.
                const bool found = TableGuidance->FindKey({visit, GuidanceAge, sequence});
                if (CellText(StringGrid1, r, reviewedColumn) == Yes()) {
                    // A mark already stored is left alone, so saving repeatedly does not add a
                    // second row for the same topic.
                    if (found)
                        continue;
                    TableGuidance->Append();
                    Field(*TableGuidance, "VISIT").SetAsInteger(visit);
                    Field(*TableGuidance, "PATIENT").SetAsString(Text(*TableVisit, "PATIENT"));
                    Field(*TableGuidance, "DATE").SetAsDate(Field(*TableVisit, "DATE_IN").AsDate());
                    Field(*TableGuidance, "AGE").SetAsInteger(GuidanceAge);
                    Field(*TableGuidance, "SEQUENCE").SetAsInteger(sequence);
                    TableGuidance->Post();
                } else if (found) {
                    TableGuidance->Delete();
                }
            }
        }
    }
    // Marking the visit for the laptops is no change of its vitals.
    const bool vitalsChanged = m_vitalsChanged;
    // The visit is marked even if no topic changed or TableGuidance could not be written. Edit is
    // called only if the row is not being edited yet.
    if (!VisitEditing())
        TableVisit->Edit();
    Field(*TableVisit, "SYNC_STAT").SetAsInteger(2);
    // The flag is put back before Post, so that the post already sees the value from before
    // SYNC_STAT was written.
    m_vitalsChanged = vitalsChanged;
    TableVisit->Post();
    // The visit goes straight back into edit after the post, so it is left in edit whatever state
    // it was in before.
    TableVisit->Edit();
    HoldVisitRow();
    return true;
}
