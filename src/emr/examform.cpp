/*
 * Shows the exam panel's notes in a second, larger window that can stay open beside the screen.
 * OpenFor remembers the panel and copies its grids, memo and section buttons in; closing the
 * window copies grids and memo back and saves through the panel. In between, the buttons and grid
 * signals call the panel's own Exam methods and hand them this window's three widgets as a view,
 * so the panel's note list is the one store behind both. The panel pointer must therefore be set
 * before loading and cleared only after storing.
 */
#include "emr/examform.h"

#include "emr/exampanel.h"
#include "emr/emrformprivate.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "framework/windowplacement.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets up the look both grids share: no headers, rows 18 pixels high and a single selection.
QTableWidget *ExamGrid(QWidget *parent, const char *name, int columns)
{
    auto *grid = Named<TStringGrid>(parent, name);
    grid->setColumnCount(columns);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    // Cells are filled by code alone. A key typed on the system grid goes to the memo, and words
    // are taken over by a click.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// Gives the first column half the viewport, rounded, and the second the rest less 2 pixels. A
// width of 301 gives 151 and 301 - 151 - 2 = 148, so the two stay narrower than the viewport.
void FitSystemColumns(QTableWidget *systems)
{
    const int systemWidth = systems->viewport()->width();
    systems->setColumnWidth(0, qRound(systemWidth / 2.0));
    systems->setColumnWidth(1, systemWidth - qRound(systemWidth / 2.0) - 2);
}

// Four equal word columns and a narrower fifth for the fixed entries: a width of 450 gives 450 /
// 4.5 = 100 for each of the four and 450 - 400 - 5 = 45 for the last. The hidden expanded columns
// get no width here.
void FitWordColumns(QTableWidget *words)
{
    const int wordWidth = words->viewport()->width();
    const int column = qRound(wordWidth / 4.5);
    for (int c = 0; c < 4; ++c)
        words->setColumnWidth(c, column);
    words->setColumnWidth(4, wordWidth - 4 * column - 5);
}

// Lays a grid's columns out whenever its viewport takes a new size: a grid set up before it
// is first shown has no width of its own yet.
class TColumnFitter : public QObject
{
public:
    // The grid is the fitter's parent, so the fitter lives as long as the grid and m_grid stays
    // valid for it.
    TColumnFitter(QTableWidget *grid, void (*fit)(QTableWidget *))
        : QObject(grid), m_grid(grid), m_fit(fit)
    {
        // The filter sits on the viewport, not on the grid, because the widths are computed from
        // the viewport.
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_grid->viewport())
            m_fit(m_grid);
        // The resize is passed on, so the grid still does its own layout work.
        return QObject::eventFilter(watched, event);
    }

private:
    QTableWidget *m_grid; // not owned: the fitter's parent
    void (*m_fit)(QTableWidget *);
};

// Runs the memo's exit and types into the memo from the system grid.
class TExamFormFilter : public QObject
{
public:
    // The form is the filter's parent, but the destructor deletes the filter ahead of the other
    // children.
    TExamFormFilter(TExamForm *form, std::function<void()> memoExit)
        : QObject(form), m_form(form), m_memoExit(std::move(memoExit))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The focus loss is not consumed: the memo still handles it after its text has been
        // stored.
        if (watched == m_form->MemoExam && event->type() == QEvent::FocusOut)
            m_memoExit();
        if (watched == m_form->StringGridExam && event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            // One printable character counts as typing, a space included. Arrow keys give no text
            // and Enter or Ctrl combinations give control characters, so these stay with the grid
            // and still move the selection.
            if (text.size() == 1 && text.at(0).isPrint()) {
                m_form->MemoExam->setFocus();
                // The caret goes to the end first, so the character follows the existing note
                // instead of landing wherever the caret was left.
                m_form->MemoExam->moveCursor(QTextCursor::End);
                m_form->MemoExam->insertPlainText(text);
                // Consuming the key keeps the grid from using the same character for its own
                // keyboard search.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TExamForm *m_form;
    std::function<void()> m_memoExit;
};

} // namespace

// Builds the widgets and wires them before a panel is known. The handlers therefore look at
// m_panel when they run, not here, and do nothing while it is null.
TExamForm::TExamForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ExamForm"));
    setWindowTitle(QStringLiteral("Exam Form"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    LabelExamCode = Named<QLabel>(this, "LabelExamCode");
    LabelExamCode->setText(QStringLiteral("Exam Type"));
    MaskEditExamType = Named<QLineEdit>(this, "MaskEditExamType");
    // The code can't be typed here; it changes through the pick list button or when the panel's
    // code is loaded.
    MaskEditExamType->setReadOnly(true);
    MaskEditExamType->setMaximumWidth(110);
    SpeedButtonExamType = NamedToolButton(this, "SpeedButtonExamType", QStringLiteral("..."),
                                          QStringLiteral("List Exam Types [F5]"));
    LabelExamType = Named<QLabel>(this, "LabelExamType");
    top->addWidget(LabelExamCode);
    top->addWidget(MaskEditExamType);
    top->addWidget(SpeedButtonExamType);
    top->addWidget(LabelExamType, 1);
    // A button group is exclusive by default, so checking one section releases the other two.
    auto *sections = new QButtonGroup(this);
    const auto section = [&](QToolButton *&button, const char *name, const char *caption,
                             int mode) {
        button = Named<QToolButton>(this, name);
        button->setText(QLatin1String(caption));
        button->setCheckable(true);
        sections->addButton(button);
        top->addWidget(button);
        // The clicked signal comes from the user, not from setChecked, so LoadFromPanel can set
        // these buttons without starting SectionClick. The mode is captured by value because the
        // handler outlives this constructor.
        connect(button, &QToolButton::clicked, this, [this, mode] { SectionClick(mode); });
    };
    section(SpeedButtonHPI, "SpeedButtonHPI", "&1. HPI", 1);
    section(SpeedButtonROS, "SpeedButtonROS", "&2. ROS", 2);
    section(SpeedButtonExam, "SpeedButtonExam", "&3. Exam", 3);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter, 1);
    auto *grids = new QWidget(splitter);
    auto *gridRow = new QHBoxLayout(grids);
    gridRow->setContentsMargins(0, 0, 0, 0);
    BuildGrids(grids, StringGridExam, StringGridExam1);
    gridRow->addWidget(StringGridExam, 1);
    gridRow->addWidget(StringGridExam1, 2);
    MemoExam = Named<QPlainTextEdit>(splitter, "MemoExam");
    // Tab writes a tab character into the note instead of leaving the memo.
    MemoExam->setTabChangesFocus(false);
    // The order of these two calls puts the grids above the memo.
    splitter->addWidget(grids);
    splitter->addWidget(MemoExam);

    // The button panel stands at the window's left edge.
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    const auto button = [&](QPushButton *&target, const char *name, const char *caption) {
        target = Named<QPushButton>(this, name);
        target->setText(QLatin1String(caption));
        buttons->addWidget(target);
    };
    button(ButtonExamOK, "ButtonExamOK", "&OK");
    button(Button3, "Button3", "&Set Normal");
    button(ButtonExamAllNormal, "ButtonExamAllNormal", "All &Normal");
    button(ButtonExamClearItem, "ButtonExamClearItem", "&Clear Item");
    button(ButtonExamClearForm, "ButtonExamClearForm", "Clear &Form");
    button(ButtonLastExam, "ButtonLastExam", "From Previous");
    button(BitBtnExamSpell, "BitBtnExamSpell", "&Spelling");
    buttons->addStretch();

    // The view is put together at the moment of each call and holds plain pointers to the window's
    // widgets; it owns nothing.
    const auto view = [this] {
        return TExamPanel::TExamView{StringGridExam, StringGridExam1, MemoExam};
    };
    connect(ButtonExamOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(ButtonExamAllNormal, &QPushButton::clicked, this, [this] { ButtonAllNormalClick(); });
    connect(ButtonLastExam, &QPushButton::clicked, this, [this] { ButtonLastExamClick(); });
    connect(SpeedButtonExamType, &QToolButton::clicked, this,
            [this] { SpeedButtonExamTypeClick(); });
    connect(ButtonExamClearItem, &QPushButton::clicked, this, [this, view] {
        if (m_panel)
            m_panel->ExamClearItem(view());
    });
    connect(ButtonExamClearForm, &QPushButton::clicked, this, [this, view] {
        if (m_panel)
            m_panel->ExamClearForm(view());
    });
    connect(BitBtnExamSpell, &QPushButton::clicked, this, [this, view] {
        if (m_panel)
            m_panel->ExamSpelling(view());
    });
    // Moving to another system loads its note and word lists. Code that moves the current cell
    // without wanting this blocks the grid's signals.
    connect(StringGridExam, &QTableWidget::currentCellChanged, this, [this, view](int row) {
        if (m_panel)
            m_panel->ExamSelectRow(view(), row);
    });
    connect(StringGridExam, &QTableWidget::cellDoubleClicked, this, [this] { Button3Click(); });
    connect(StringGridExam1, &QTableWidget::cellClicked, this, [this, view](int row, int column) {
        if (m_panel)
            m_panel->ExamWordClick(view(), row, column);
    });
    // Leaving the memo stores its text as the note of the current system row, before a click on
    // another row can replace the memo's content.
    auto *filter = new TExamFormFilter(this, [this, view] {
        if (m_panel)
            m_panel->ExamMemoExit(view());
    });
    // One filter serves both widgets and tells them apart by the watched object.
    MemoExam->installEventFilter(filter);
    StringGridExam->installEventFilter(filter);
    m_filter = filter;
}

TExamForm::~TExamForm()
{
    // Deleting the children moves the focus out of the memo: its exit must not run into a
    // window no longer whole (closing the window has stored the memo already).
    delete m_filter;
}

// Creates the two grids for the panel and for this window alike, so that cells can be copied
// between them position by position. The word grid has a fixed number of rows and nine columns.
void TExamForm::BuildGrids(QWidget *parent, QTableWidget *&systems, QTableWidget *&words)
{
    systems = ExamGrid(parent, "StringGridExam", 2);
    systems->setSelectionBehavior(QAbstractItemView::SelectRows);
    words = ExamGrid(parent, "StringGridExam1", WordColumns);
    words->setRowCount(ExamRules::MaxWordsPerColumn);
    // Columns 5 to 8 hold the expanded texts for the words in columns 0 to 3. They are hidden, yet
    // their cells can be read like the others.
    for (int c = ExpandedOffset; c < WordColumns; ++c)
        words->setColumnHidden(c, true);
    new TColumnFitter(systems, &FitSystemColumns);
    new TColumnFitter(words, &FitWordColumns);
}

// The panel has to be set first, as LoadFromPanel returns at once without one. The content is in
// place before the window appears.
void TExamForm::OpenFor(TExamPanel *panel)
{
    m_panel = panel;
    LoadFromPanel();
    FitFormToScreen(this);
    show();
}

// Makes the target a cell by cell copy, replacing its size and content. Items are cloned because a
// table widget owns its items and one item can't belong to two tables; the clones keep bold type
// and colour. The current cell and hidden columns are not copied.
void TExamForm::CopyGrid(const QTableWidget *source, QTableWidget *target)
{
    // Changing the size can move the current cell, which would otherwise load a note and words in
    // the middle of the copy.
    const QSignalBlocker blocker(target);
    target->setColumnCount(source->columnCount());
    target->setRowCount(source->rowCount());
    for (int row = 0; row < source->rowCount(); ++row)
        for (int column = 0; column < source->columnCount(); ++column) {
            const QTableWidgetItem *item = source->item(row, column);
            // An empty source cell has no item, and the null passed on empties the target's cell
            // too.
            target->setItem(row, column, item ? item->clone() : nullptr);
        }
}

// Shows a code with its description from the same lookup list the pick button opens; without a
// panel the description is empty.
void TExamForm::ShowCode(const QString &code)
{
    MaskEditExamType->setText(code);
    LabelExamType->setText(
        m_panel ? m_panel->ExamTemplates().LookupDescription(QStringLiteral("9"), code)
              : QString());
}

// Brings the window in line with the panel. It runs on opening and again after a change of section
// or exam type, when the panel has loaded other notes.
void TExamForm::LoadFromPanel()
{
    if (!m_panel)
        return;
    ShowCode(m_panel->ExamCode());
    CopyGrid(m_panel->StringGridExam, StringGridExam);
    CopyGrid(m_panel->StringGridExam1, StringGridExam1);
    // CopyGrid leaves column visibility alone, so the expanded texts are hidden here again.
    for (int c = ExpandedOffset; c < WordColumns; ++c)
        StringGridExam1->setColumnHidden(c, true);
    {
        // With signals on, moving the current cell would run ExamSelectRow and refill the words
        // and memo just copied or about to be copied.
        const QSignalBlocker a(StringGridExam);
        const QSignalBlocker b(StringGridExam1);
        StringGridExam->setCurrentCell(m_panel->StringGridExam->currentRow(), 0);
        const QTableWidget *words = m_panel->StringGridExam1;
        // A grid without a current cell reports column -1, which becomes 0.
        StringGridExam1->setCurrentCell(words->currentRow(), std::max(0, words->currentColumn()));
    }
    MemoExam->setPlainText(m_panel->MemoExam->toPlainText());
    MemoExam->moveCursor(QTextCursor::End);
    SpeedButtonHPI->setChecked(m_panel->SpeedButtonHPI->isChecked());
    SpeedButtonROS->setChecked(m_panel->SpeedButtonROS->isChecked());
    SpeedButtonExam->setChecked(m_panel->SpeedButtonExam->isChecked());
    // Sections and the previous exam exist for a visit only. For notes without a visit the number
    // is not positive and these controls are hidden or disabled.
    const bool visitExam = m_panel->ShownExamVisit() > 0;
    SpeedButtonHPI->setVisible(visitExam);
    SpeedButtonROS->setVisible(visitExam);
    SpeedButtonExam->setVisible(visitExam);
    ButtonLastExam->setEnabled(visitExam);
}

// Hands the work back to the panel. The memo goes into the note list first, since the copied grid
// must show that text and PanelExamSave writes the list, not the cells. In whole-text mode only
// grids and memo are copied; the save is left out.
void TExamForm::StoreToPanel()
{
    if (!m_panel)
        return;
    if (!m_panel->ExamWholeText)
        m_panel->ExamMemoExit({StringGridExam, StringGridExam1, MemoExam});
    CopyGrid(StringGridExam, m_panel->StringGridExam);
    CopyGrid(StringGridExam1, m_panel->StringGridExam1);
    {
        // Unblocked, the row change would make the panel reload its own word lists and memo.
        const QSignalBlocker blocker(m_panel->StringGridExam);
        m_panel->StringGridExam->setCurrentCell(StringGridExam->currentRow(), 0);
    }
    m_panel->MemoExam->setPlainText(MemoExam->toPlainText());
    if (!m_panel->ExamWholeText)
        m_panel->PanelExamSave();
}

// Stores the old section before switching: PanelExamSave chooses the visit field by ExamMode, so
// going from 1 to 3 must save while the mode is still 1. Only then does the panel load the new
// section's notes, which are copied back here.
void TExamForm::SectionClick(int mode)
{
    if (!m_panel)
        return;
    StoreToPanel();
    QToolButton *panelButton = mode == 1   ? m_panel->SpeedButtonHPI
                               : mode == 2 ? m_panel->SpeedButtonROS
                                           : m_panel->SpeedButtonExam;
    panelButton->setChecked(true);
    m_panel->ExamMode = mode;
    m_panel->PanelExamDefault();
    LoadFromPanel();
}

void TExamForm::SpeedButtonExamTypeClick()
{
    if (!m_panel)
        return;
    const std::optional<QString> picked = EMRFormDetail::PickLookupCode(QStringLiteral("9"), true);
    // Cancelling leaves the notes, the code and the window as they were.
    if (!picked)
        return;
    if (!m_panel->ExamWholeText)
        m_panel->PanelExamSave();
    const QString code = picked->trimmed();
    StoreToPanel();
    // The new code goes into the panel's combo after the saves, because PanelExamSave files the
    // notes under the code the combo shows. PanelExamSetup then loads the notes for the new one.
    m_panel->ComboBoxExam->setEditText(code);
    m_panel->PanelExamSetup();
    ShowCode(code);
    LoadFromPanel();
}

void TExamForm::Button3Click()
{
    if (!m_panel)
        return;
    const TExamPanel::TExamView view{StringGridExam, StringGridExam1, MemoExam};
    // A whole text in pick-list mode is never emptied here, only kept.
    if (m_panel->ExamWholeText && !MemoExam->toPlainText().trimmed().isEmpty()) {
        // The text is kept as the note of the current system instead of being toggled away by
        // ExamSetNormal.
        m_panel->ExamMemoExit(view);
        StringGridExam->setFocus();
        return;
    }
    m_panel->ExamSetNormal(view);
}

void TExamForm::ButtonAllNormalClick()
{
    // False leaves the memo uncleared between systems, so in whole-text mode the words of one
    // system follow those of the one before.
    if (m_panel)
        m_panel->ExamAllNormal({StringGridExam, StringGridExam1, MemoExam}, false);
}

void TExamForm::ButtonLastExamClick()
{
    if (!m_panel)
        return;
    // The systems come from the template's own system list, as on the panel.
    m_panel->ExamFromPrevious({StringGridExam, StringGridExam1, MemoExam},
                            MaskEditExamType->text().trimmed().toUpper());
}

// Saving happens in closeEvent, so OK and the window frame's close button do the same.
void TExamForm::ButtonOKClick()
{
    close();
}

void TExamForm::closeEvent(QCloseEvent *event)
{
    StoreToPanel();
    // Cleared after the store, so a signal that still arrives finds no panel and does nothing.
    m_panel = nullptr;
    event->accept();
}

// For a caller that wants the widths set at once; the fitters from BuildGrids follow later resizes
// by themselves.
void TExamForm::FitGridColumns(QTableWidget *systems, QTableWidget *words)
{
    FitSystemColumns(systems);
    FitWordColumns(words);
}
