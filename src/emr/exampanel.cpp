/*
 * Edits exam notes, one per system of a template, for a visit or for a patient without one.
 * PanelExamDefault picks the template code, PanelExamSetup loads its systems, notes and words,
 * ExamMemoExit writes the memo into the note list, and PanelExamSave stores the list as findings
 * or hands the text to a target field. ExamCodes, ExamNotes and RequiredSystems run in step, with
 * the index equal to the system grid's row. Loading replaces these lists, so unsaved notes must be
 * stored first. Methods that take a view work on the panel's widgets or the zoom window's, over
 * the same lists.
 */
#include "emr/exampanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/medinputpanel.h"
#include "emr/vitalspanel.h"
#include "emr/emrformprivate.h"

#include "data/engine/table.h"
#include "emr/dictationform.h"
#include "emr/examform.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/spellingform.h"
#include "framework/textroutines.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EMRFormDetail;

namespace {

constexpr int FixedColumn = TExamForm::FixedColumn;
constexpr int ExpandedOffset = TExamForm::ExpandedOffset;

// Notes keep CR LF line ends; the memo shows plain line breaks.
QString MemoText(const QPlainTextEdit *memo)
{
    QString text = memo->toPlainText();
    // Pairs are reduced to single breaks before the next line doubles them, so text that already
    // has CR LF does not end up with CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

// Shows a stored note and puts the caret at its end, where further typing belongs.
void SetMemoText(QPlainTextEdit *memo, const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(shown);
    memo->moveCursor(QTextCursor::End);
}

// A cell that was never filled has no item and reads as an empty text.
QString Cell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// An existing item keeps its font and colour, since just its text changes; a missing one is
// created and then owned by the grid.
void SetCell(QTableWidget *grid, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// Runs an action when its object loses the focus or takes a typed character.
class TExamEventFilter : public QObject
{
public:
    // Either function may be empty, and the filter tests it before calling. The combo and the
    // system grid pass no focus action, the memo no typing action.
    TExamEventFilter(QObject *parent, std::function<void()> focusOut,
                     std::function<bool(const QString &)> typed)
        : QObject(parent), m_focusOut(std::move(focusOut)), m_typed(std::move(typed))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut && m_focusOut)
            m_focusOut();
        if (event->type() == QEvent::KeyPress && m_typed) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // F5 produces no printable text, so it is reported as a marker of four characters
            // beginning with escape. Typed characters arrive one at a time and can't be mistaken
            // for it.
            if (key->key() == Qt::Key_F5 && m_typed(QStringLiteral("\x1b[F5")))
                return true;
            // The action's false leaves the key to the widget, so handlers consume just what they
            // use.
            if (text.size() == 1 && text.at(0).isPrint() && m_typed(text))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_focusOut;
    std::function<bool(const QString &)> m_typed;
};

// Gives 0 where there is no visit to work on: the table is closed or has no row, or inpatient mode
// is on without an opened visit, in which case the row the table stands on is not used.
qint64 VisitNumber(TEMRVisitContext &form)
{
    TTable &visit = *form.VisitTable();
    if (!visit.Active() || !visit.HasRecord() || (form.InPatientMode() && form.OpenedVisit() <= 0))
        return 0;
    return Field(visit, "VISIT").AsInteger();
}

} // namespace

qint64 TExamPanel::ShownExamVisit() const
{
    return Form.CurrentExamVisit();
}

// Builds the panel and wires it. The buttons and grid signals call the shared Exam methods with
// the panel's own view; the zoom window calls the same methods with its view.
TExamPanel::TExamPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelExam")
{
    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    LabelExamCode = Named<QLabel>(panel, "LabelExamCode");
    LabelExamCode->setText(QStringLiteral("Exam Type"));
    ComboBoxExam = Named<QComboBox>(panel, "ComboBoxExam");
    ComboBoxExam->setEditable(true);
    // A code typed by hand is not added to the list by the combo itself; SetExamCode and
    // FillExamCombo add the items.
    ComboBoxExam->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxExam->setMinimumWidth(110);
    SpeedButtonExamType = NamedToolButton(panel, "SpeedButtonExamType", QStringLiteral("..."),
                                          QStringLiteral("List Exam Types [F5]"));
    LabelExamType = Named<QLabel>(panel, "LabelExamType");
    top->addWidget(LabelExamCode);
    top->addWidget(ComboBoxExam);
    top->addWidget(SpeedButtonExamType);
    top->addWidget(LabelExamType, 1);

    auto *sections = new QButtonGroup(panel);
    sections->setExclusive(true);
    // Makes one section button and its drop-down arrow. The button opens the section's usual
    // template, the arrow lists the templates of that kind.
    const auto section = [&](QToolButton *&button, QToolButton *&drop, const char *name,
                             const char *dropName, const char *caption, int mode,
                             const char *kind) {
        button = Named<QToolButton>(panel, name);
        button->setText(QLatin1String(caption));
        button->setCheckable(true);
        sections->addButton(button);
        drop = Named<QToolButton>(panel, dropName);
        drop->setArrowType(Qt::DownArrow);
        top->addWidget(button);
        top->addWidget(drop);
        connect(button, &QToolButton::clicked, this, [this, mode] { ExamSectionClick(mode); });
        // The arrow's position is read at the click, because the layout has not placed it yet at
        // this point. The kind may be kept as a pointer since it is a string literal.
        connect(drop, &QToolButton::clicked, this, [this, drop, kind] {
            ShowExamMenu(drop->x(), QLatin1String(kind));
        });
    };
    section(SpeedButtonHPI, SpeedButtonHPIDrop, "SpeedButtonHPI", "SpeedButtonHPIDrop",
            "&1. HPI", 1, "HPI");
    section(SpeedButtonROS, SpeedButtonROSDrop, "SpeedButtonROS", "SpeedButtonROSDrop",
            "&2. ROS", 2, "ROS");
    section(SpeedButtonExam, SpeedButtonExamDrop, "SpeedButtonExam", "SpeedButtonExamDrop",
            "&3. Exam", 3, "PHYS");
    SpeedButtonHPI->setChecked(true);
    PopupMenuExams = Named<QMenu>(panel, "PopupMenuExams");

    auto *grids = new QHBoxLayout;
    layout->addLayout(grids, 1);
    // The zoom window builds its grids with the same function, which CopyGrid relies on for
    // matching columns.
    TExamForm::BuildGrids(panel, StringGridExam, StringGridExam1);
    StringGridExam->setRowCount(17);
    StringGridExam1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridExam1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grids->addWidget(StringGridExam, 1);
    grids->addWidget(StringGridExam1, 2);

    MemoExam = Named<QPlainTextEdit>(panel, "MemoExam");
    MemoExam->setTabChangesFocus(false);
    layout->addWidget(MemoExam, 1);

    auto *dictate = new QHBoxLayout;
    ExamFormButtonDictate = Named<QPushButton>(panel, "ExamFormButtonDictate");
    ExamFormButtonDictate->setText(QStringLiteral("Voice Dictation"));
    layout->addLayout(PanelButtonRow(
        panel, {{&ButtonExamOK, "ButtonExamOK", "&OK", [this] { ButtonExamOKClick(); }},
                {&Button3, "Button3", "&Set Normal", [this] { ExamSetNormal(PanelExamView()); }},
                {&ButtonExamAllNormal, "ButtonExamAllNormal", "All &Normal",
                 [this] { ExamAllNormal(PanelExamView()); }},
                {&ButtonLastExam, "ButtonLastExam", "From Previous",
                 [this] { ButtonLastExamClick(); }},
                {&ButtonExamClearItem, "ButtonExamClearItem", "&Clear Item",
                 [this] { ExamClearItem(PanelExamView()); }},
                {&ButtonExamClearForm, "ButtonExamClearForm", "Clear &Form",
                 [this] { ExamClearForm(PanelExamView()); }},
                {&BitBtnExamSpell, "BitBtnExamSpell", "&Spelling",
                 [this] { ExamSpelling(PanelExamView()); }},
                {&Button14, "Button14", "Z&oom", [this] { Button14Click(); }}}));
    dictate->addWidget(ExamFormButtonDictate);
    dictate->addStretch();
    layout->addLayout(dictate);

    connect(ExamFormButtonDictate, &QPushButton::clicked, this,
            [this] { ExamFormButtonDictateClick(); });
    connect(SpeedButtonExamType, &QToolButton::clicked, this,
            [this] { SpeedButtonExamTypeClick(); });
    // The activated signal comes from the user's choice, so codes set by the program do not save
    // and reload the notes.
    connect(ComboBoxExam, &QComboBox::activated, this, [this] { ComboBoxExamPicked(); });
    connect(ComboBoxExam, &QComboBox::currentTextChanged, this, [this](const QString &code) {
        // Before the templates are first needed, and just after PanelExamDefault drops them, a
        // changed text does not open them merely for the label; PanelExamSetup sets the label
        // itself.
        if (m_examTemplates)
            LabelExamType->setText(ExamTemplates().ExamDescription(code));
    });
    // Of the keys typed in the combo this takes F5 alone and leaves the rest to the edit line.
    ComboBoxExam->installEventFilter(new TExamEventFilter(this, {}, [this](const QString &key) {
        if (key != QLatin1String("\x1b[F5"))
            return false;
        SpeedButtonExamTypeClick();
        return true;
    }));
    connect(StringGridExam, &QTableWidget::currentCellChanged, this,
            [this](int row) { ExamSelectRow(PanelExamView(), row); });
    connect(StringGridExam, &QTableWidget::cellDoubleClicked, this,
            [this] { ExamSetNormal(PanelExamView()); });
    // A character typed on the system list is added to the end of the current note. F5 arrives
    // with an escape in front and is refused, or its marker would be written into the note.
    StringGridExam->installEventFilter(new TExamEventFilter(this, {}, [this](const QString &key) {
        if (key.startsWith(u'\x1b'))
            return false;
        MemoExam->setFocus();
        SetMemoText(MemoExam, MemoText(MemoExam) + key);
        return true;
    }));
    connect(StringGridExam1, &QTableWidget::cellClicked, this,
            [this](int row, int column) { ExamWordClick(PanelExamView(), row, column); });
    // Leaving the memo stores its text before a click on another system can load that system's
    // note over it.
    MemoExam->installEventFilter(
        new TExamEventFilter(this, [this] { ExamMemoExit(PanelExamView()); }, {}));
}

// Prefers the patient of the visit row and falls back to the form's patient where there is no
// usable visit or its patient field is blank.
QString TExamPanel::ExamPatient()
{
    TTable &visit = *Form.VisitTable();
    if (visit.Active() && visit.HasRecord() && (!Form.InPatientMode() || Form.OpenedVisit() > 0)) {
        const QString code = Text(visit, "PATIENT").trimmed();
        if (!code.isEmpty())
            return code;
    }
    return Form.PatientCode().trimmed();
}

// Created at first use and dropped by PanelExamDefault, so a reference from here must not be kept
// across that call.
TExamTemplates &TExamPanel::ExamTemplates()
{
    if (!m_examTemplates)
        m_examTemplates = std::make_unique<TExamTemplates>();
    return *m_examTemplates;
}

QString TExamPanel::ExamCode() const
{
    return ComboBoxExam->currentText().trimmed();
}

// Adds the code to the list if it is missing, then selects it and shows it. The search tells upper
// from lower case, so two spellings make two items.
void TExamPanel::SetExamCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (ComboBoxExam->findText(trimmed) < 0)
        ComboBoxExam->addItem(trimmed);
    ComboBoxExam->setCurrentIndex(ComboBoxExam->findText(trimmed));
    ComboBoxExam->setEditText(trimmed);
}

// Chooses the template for the current mode and loads it. With a visit, the code stored in the
// visit row wins over the section's default: mode 2 with a blank ROS field gives REVIEW. Without a
// visit the code already in the combo stays, as PatientHistory and OpenExamPickList set it
// beforehand.
void TExamPanel::PanelExamDefault()
{
    // An earlier pick list's target must not receive the text of this entry.
    ExamTargetField.clear();
    ExamTargetRecNo = 0;
    // Fresh cursors for each entry: templates may have changed meanwhile.
    m_examTemplates.reset();
    if (Form.CurrentExamVisit() > 0) {
        QString code;
        switch (ExamMode) {
        case 1:
            code = Text(*Form.VisitTable(), "HPI").trimmed();
            if (code.isEmpty())
                code = QStringLiteral("HPI");
            break;
        case 2:
            code = Text(*Form.VisitTable(), "ROS").trimmed();
            if (code.isEmpty())
                code = QStringLiteral("REVIEW");
            break;
        case 3:
            code = Text(*Form.VisitTable(), "EXAM").trimmed();
            // Without a stored code the physical exam template follows the patient's age in years
            // and months.
            if (code.isEmpty())
                code = ExamRules::AgeExamCode(Form.PatientAge().Years, Form.PatientAge().Months);
            break;
        // Mode 4, set by ExamNavButtonClick, ends here and takes the code of the button that was
        // pressed.
        default:
            code = Form.ExamButton();
            break;
        }
        SetExamCode(code);
    }
    // A stored or entered code whose template no longer exists is replaced by the section's
    // default.
    if (!ExamTemplates().ExamExists(ExamCode()))
        SetExamCode(ExamRules::SectionDefaultCode(ExamMode));
    if (ExamMode == 1)
        SpeedButtonHPI->setChecked(true);
    else if (ExamMode == 2)
        SpeedButtonROS->setChecked(true);
    else if (ExamMode == 3)
        SpeedButtonExam->setChecked(true);
    Form.SetExamShown(ExamCode());
    PanelExamSetup();
}

// Loads everything belonging to the code in the combo. It replaces the note list without saving
// it, so callers save before they change the code.
void TExamPanel::PanelExamSetup()
{
    TExamTemplates &templates = ExamTemplates();
    templates.EnsureSetupRows(TranslateText(QStringLiteral("History of Present Illness")),
                              TranslateText(QStringLiteral("E/M Elements")));
    const QString code = ExamCode();
    LabelExamType->setText(templates.ExamDescription(code));

    const bool visitExam = Form.CurrentExamVisit() > 0;
    for (QWidget *widget : {static_cast<QWidget *>(SpeedButtonHPI), static_cast<QWidget *>(SpeedButtonROS),
                            static_cast<QWidget *>(SpeedButtonExam), static_cast<QWidget *>(SpeedButtonHPIDrop),
                            static_cast<QWidget *>(SpeedButtonROSDrop), static_cast<QWidget *>(SpeedButtonExamDrop)})
        widget->setVisible(visitExam);
    ButtonLastExam->setEnabled(visitExam);

    const QString upper = code.toUpper();
    // Without a visit the code is shown just for templates beginning with HIST or PLAN, in upper
    // or lower case: visit 0 with hist2 shows it, visit 0 with ADV hides it. With a visit number
    // above 0 it is shown whatever the code.
    const bool codeShown =
        !(Form.CurrentExamVisit() <= 0 && !upper.startsWith(QLatin1String("HIST"))
          && !upper.startsWith(QLatin1String("PLAN")));
    for (QWidget *widget : {static_cast<QWidget *>(LabelExamCode), static_cast<QWidget *>(LabelExamType),
                            static_cast<QWidget *>(ComboBoxExam), static_cast<QWidget *>(SpeedButtonExamType)})
        widget->setVisible(codeShown);
    LabelExamCode->setText(TranslateText(Form.CurrentExamVisit() != 0 ? QStringLiteral("Exam Type")
                                                        : QStringLiteral("Visit Type")));

    LoadExamItems(code, Form.CurrentExamVisit());

    TExamForm::FitGridColumns(StringGridExam, StringGridExam1);

    {
        // Selecting the first row with signals off and calling ExamSelectRow below loads the row
        // once. A signal could not be relied on, because a cell that is already current raises
        // none.
        const QSignalBlocker blocker(StringGridExam);
        StringGridExam->setRowCount(std::max<int>(1, int(ExamNotes.size())));
        StringGridExam->setCurrentCell(0, 0);
    }
    ExamSelectRow(PanelExamView(), 0);
    // A template of one system with at most one word reads as a plain text editor.
    const bool plainEditor =
        ExamNotes.size() <= 1 && Cell(StringGridExam1, 1, 0).isEmpty();
    StringGridExam->setVisible(!plainEditor);
    StringGridExam1->setVisible(!plainEditor);

    // isHidden reports the combo's own setting made above. isVisible would also be false while the
    // panel itself is not on screen.
    if (!ComboBoxExam->isHidden())
        FillExamCombo();
}

// Fills the three lists and the system grid from the template, with the notes of the given visit.
// The visit need not be the current one: ExamFromPrevious passes an earlier number, and its notes
// then become the current, still unsaved ones.
void TExamPanel::LoadExamItems(const QString &code, qint64 visit)
{
    // While the lists are being filled, a change of the grid's current cell must not run
    // ExamSelectRow, which returns as long as this is set.
    m_examLoading = true;
    ExamCodes.clear();
    ExamNotes.clear();
    RequiredSystems.clear();
    // A whole text lives in the memo and not in the note list, so clearing the memo here would
    // lose it.
    if (!ExamWholeText)
        MemoExam->clear();
    TExamTemplates &templates = ExamTemplates();
    const QList<TExamSystem> systems = templates.Systems(code);
    const QString patient = ExamPatient();
    StringGridExam->clearContents();
    // The grid keeps one row even for a template without systems, while the lists stay empty. That
    // is why the other methods check the row against the lists.
    StringGridExam->setRowCount(std::max<int>(1, int(systems.size())));
    for (int row = 0; row < systems.size(); ++row) {
        const TExamSystem &system = systems.at(row);
        const QString note = templates.Finding(visit, patient, code, system.Code);
        ExamCodes << system.Code;
        ExamNotes << note;
        RequiredSystems << system.Required;
        auto *desc = new QTableWidgetItem(system.Desc);
        QFont font = desc->font();
        // Required systems stand out in bold.
        font.setBold(system.Required);
        desc->setFont(font);
        StringGridExam->setItem(row, 0, desc);
        StringGridExam->setItem(row, 1, new QTableWidgetItem(note));
    }
    m_examLoading = false;
}

// Puts the words of categories 1 to 4 in columns 0 to 3 and their expanded texts five columns
// further on. The fourth word of category 2 goes to row 3, column 1, and its expanded text to row
// 3, column 6. Old cells are not removed here; ExamSelectRow clears them first.
void TExamPanel::LoadExamWords(const TExamView &view, int row)
{
    if (row < 0 || row >= ExamCodes.size())
        return;
    for (int category = 1; category <= 4; ++category) {
        const QList<TExamWord> words =
            ExamTemplates().Words(ExamCode(), ExamCodes.at(row), QString::number(category));
        for (int line = 0; line < words.size(); ++line) {
            auto *item = new QTableWidgetItem(words.at(line).Word);
            // Words with an asterisk or with E/M in them are shown in green.
            if (words.at(line).Word.contains(u'*') || words.at(line).Word.contains(QLatin1String("E/M")))
                item->setForeground(Qt::darkGreen);
            view.Words->setItem(line, category - 1, item);
            view.Words->setItem(line, category - 1 + ExpandedOffset,
                              new QTableWidgetItem(words.at(line).Expanded));
        }
    }
}

// Loads the note and words of a system. It does not store the note being left, so ExamMemoExit
// must have run before the row changes. A row outside the list leaves the memo as it is and shows
// the fixed entries alone.
void TExamPanel::ExamSelectRow(const TExamView &view, int row)
{
    if (m_examLoading)
        return;
    view.Words->clearContents();
    if (row >= 0 && row < ExamNotes.size()) {
        // In whole-text mode the memo holds one text for all systems, so moving between them
        // changes the words but not the memo.
        if (!ExamWholeText)
            SetMemoText(view.Memo, ExamNotes.at(row));
        LoadExamWords(view, row);
    }
    const QStringList fixed = ExamRules::FixedEntries();
    // Clearing the grid removed the fixed entries too, so they are written again for each system,
    // as far as the grid has rows.
    for (int r = 0; r < fixed.size() && r < view.Words->rowCount(); ++r)
        view.Words->setItem(r, FixedColumn, new QTableWidgetItem(fixed.at(r)));
}

// Adds the clicked entry to the memo and stores the note at once. A read-only visit, an empty cell
// or a column beyond the fixed entries changes nothing.
void TExamPanel::ExamWordClick(const TExamView &view, int row, int column)
{
    if (Form.VisitReadOnly())
        return;
    const QString entry = Cell(view.Words, row, column);
    if (entry.isEmpty())
        return;
    const QString memo = MemoText(view.Memo);
    QString text;
    if (column == FixedColumn) {
        text = ExamRules::AppendFixedEntry(memo, entry);
    } else if (column >= 0 && column < FixedColumn) {
        // Read before SetMemoText moves the caret to the end, since AppendWord needs to know
        // whether the user stood at the start of a line.
        const bool atLineStart = view.Memo->textCursor().atBlockStart();
        // The word is passed with its expanded text from the hidden column: a click in column 2
        // reads column 7.
        text = ExamRules::AppendWord(memo, atLineStart, entry,
                                     Cell(view.Words, row, column + ExpandedOffset));
    } else {
        return;
    }
    SetMemoText(view.Memo, text);
    // The click may come from the grid while the memo has no focus, so no focus loss can be
    // counted on to store the new text.
    ExamMemoExit(view);
    view.Memo->setFocus();
}

// The one step that takes the memo into the note list and the grid's second column. It writes to
// the view's current row, so it must run while that row is still the one the memo belongs to. A
// row without a note in the list is ignored.
void TExamPanel::ExamMemoExit(const TExamView &view)
{
    const int row = view.Systems->currentRow();
    if (row < 0 || row >= ExamNotes.size())
        return;
    ExamNotes[row] = MemoText(view.Memo);
    SetCell(view.Systems, row, 1, ExamNotes.at(row));
}

// Works as a switch: a blank memo receives the first word of the first category, a filled one is
// emptied.
void TExamPanel::ExamSetNormal(const TExamView &view)
{
    if (MemoText(view.Memo).trimmed().isEmpty()) {
        ExamWordClick(view, 0, 0);
    } else {
        view.Memo->clear();
        ExamMemoExit(view);
    }
    // ExamWordClick leaves the focus in the memo; it returns to the system list so that the next
    // system can be chosen with the keys.
    view.Systems->setFocus();
}

void TExamPanel::ExamClearItem(const TExamView &view)
{
    // Emptying the memo is no focus loss, so the note has to be stored explicitly afterwards.
    view.Memo->clear();
    ExamMemoExit(view);
}

// Empties the notes of the loaded template after a question. The systems stay listed, and nothing
// is written to the tables until the next save.
void TExamPanel::ExamClearForm(const TExamView &view)
{
    if (TranslatedMessageDlg(QStringLiteral("Are you certain you want to clear the entire form?"),
                             mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    for (int row = 0; row < ExamNotes.size(); ++row) {
        ExamNotes[row].clear();
        SetCell(view.Systems, row, 1, QString());
    }
    view.Memo->clear();
}

// Fills the systems that have no note yet with their first word and leaves written notes alone.
// With the notes blank, "ok", blank, rows 0 and 2 are filled and row 1 is kept, provided
// AllNormalSkips passes over none of them by its description.
void TExamPanel::ExamAllNormal(const TExamView &view, bool clearBetween)
{
    if (Form.VisitReadOnly())
        return;
    const int last = int(ExamNotes.size()) - 1;
    for (int row = 0; row <= last; ++row) {
        if (!ExamNotes.at(row).trimmed().isEmpty()
            || ExamRules::AllNormalSkips(Cell(view.Systems, row, 0)))
            continue;
        {
            const QSignalBlocker blocker(view.Systems);
            // The current row must move because ExamMemoExit writes to it. The signal is blocked
            // so that the row is loaded once, by the call below.
            view.Systems->setCurrentCell(row, 0);
        }
        ExamSelectRow(view, row);
        ExamWordClick(view, 0, 0);
        // In whole-text mode ExamSelectRow does not replace the memo, so without this the words of
        // the next system would be added to those of the last.
        if (clearBetween && row != last)
            view.Memo->clear();
    }
}

void TExamPanel::ExamSpelling(const TExamView &view)
{
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(view.Memo);
    // Corrections are made in the memo, so the note list is brought up to date afterwards.
    ExamMemoExit(view);
}

// Replaces the notes on screen with those of an earlier visit for the same patient and code. They
// are loaded into the panel's lists and belong to the current visit once it is saved.
void TExamPanel::ExamFromPrevious(const TExamView &view, const QString &code)
{
    const qint64 previous =
        ExamTemplates().PreviousVisit(ExamPatient(), code, Form.CurrentExamVisit());
    // The row is noted before loading rebuilds the grid; no current row, -1, counts as the first.
    const int row = std::max(0, view.Systems->currentRow());
    LoadExamItems(code, previous);
    // LoadExamItems fills the panel's own system grid, so a zoom window needs a copy of it.
    if (view.Systems != StringGridExam)
        TExamForm::CopyGrid(StringGridExam, view.Systems);
    {
        const QSignalBlocker blocker(view.Systems);
        // The earlier row is kept where it still exists: row 5 in a list that now has 4 rows
        // becomes min(5, 3) = 3.
        view.Systems->setCurrentCell(std::min<int>(row, view.Systems->rowCount() - 1), 0);
    }
    ExamSelectRow(view, view.Systems->currentRow());
}

void TExamPanel::ButtonLastExamClick()
{
    ExamFromPrevious(PanelExamView(), ExamCode());
}

// Stores the notes in one of two ways: as text in the target field of a pick list, or as findings
// under the current visit number, 0 for patient history. A read-only visit or an empty list saves
// nothing. Whole-text mode ends on each way out, so a caller that still needs it must not call
// this.
void TExamPanel::PanelExamSave()
{
    if (Form.VisitReadOnly() || ExamNotes.isEmpty()) {
        ExamWholeText = false;
        return;
    }
    // With the focus still in the memo its exit has not run, and the last typing would be missing
    // from the list.
    if (MemoExam->hasFocus() && !StringGridExam->isHidden())
        ExamMemoExit(PanelExamView());

    if (!ExamTargetField.isEmpty()) {
        TTable *target = ExamTargetTable;
        // A target that is gone, closed or read-only ends the save with nothing written.
        if (!target || !target->Active() || target->ReadOnly()) {
            ExamWholeText = false;
            return;
        }
        // The notes are joined without a separator: "a" and "b" become "ab".
        const QString text = ExamWholeText ? MemoText(MemoExam) : ExamNotes.join(QString());
        // A positive number names the row the text was opened from, and the table may have moved
        // since. An edit in progress is posted first, so that it stays with its own row. With 0 or
        // less the current row is used.
        if (ExamTargetRecNo > 0) {
            if (Editing(*target))
                target->Post();
            target->GotoRecord(ExamTargetRecNo);
        }
        if (!Editing(*target))
            target->Edit();
        target->FieldByName(ExamTargetField).SetAsString(text);
        if (target == Form.VisitTable() && Form.CheckInPending()) {
            // The new check-in's complaint waits in its row for the check-in's OK.
            ExamWholeText = false;
            return;
        }
        target->Post();
        // The visit row goes straight back into editing after the post, as it does after the mark
        // further down.
        if (target == Form.VisitTable()) {
            Form.VisitTable()->Edit();
            Form.HoldVisitRow();
        }
    } else if (Form.CurrentExamVisit() > 0) {
        if (!Form.VisitEditing())
            Form.VisitTable()->Edit();
        // The visit remembers which template each section used, and PanelExamDefault reads it back
        // from the same field. Modes 3 and 4 both use EXAM.
        const char *field = ExamMode == 1 ? "HPI" : ExamMode == 2 ? "ROS" : "EXAM";
        Field(*Form.VisitTable(), field).SetAsString(ExamCode());
    }

    // A word list with a target field hands its text over; only visit and history notes
    // become findings rows.
    if (ExamTargetField.isEmpty())
        ExamTemplates().SaveFindings(Form.CurrentExamVisit(), ExamPatient(), ExamCode(), ExamCodes,
                                     ExamNotes);

    if (VisitNumber(Form) > 0 || (Form.VisitTable()->HasRecord() && !Form.InPatientMode())) {
        // Marking the visit for the laptops is no change of its vitals.
        const bool vitalsChanged = Form.VitalsChanged();
        if (!Form.VisitEditing())
            Form.VisitTable()->Edit();
        Field(*Form.VisitTable(), "SYNC_STAT").SetAsInteger(2);
        Form.SetVitalsChanged(vitalsChanged);
        Form.VisitTable()->Post();
        Form.VisitTable()->Edit();
        Form.HoldVisitRow();
    }
    ExamWholeText = false;
}

// Offers the codes that already have findings for this visit and patient, leaving out templates
// that no longer exist and those of the four word-list kinds.
void TExamPanel::FillExamCombo()
{
    TExamTemplates &templates = ExamTemplates();
    static const QStringList wordLists{QStringLiteral("PL"), QStringLiteral("ADV"),
                                       QStringLiteral("CMP"), QStringLiteral("AS")};
    const QString shown = ComboBoxExam->currentText();
    for (const QString &code : templates.FindingExamCodes(Form.CurrentExamVisit(), ExamPatient())) {
        if (!templates.ExamExists(code) || wordLists.contains(templates.ExamKind(code)))
            continue;
        if (ComboBoxExam->findText(code) < 0)
            ComboBoxExam->addItem(code);
    }
    // Adding the first item to an empty editable combo makes that item current, so the text shown
    // before is put back.
    ComboBoxExam->setEditText(shown);
}

void TExamPanel::ComboBoxExamPicked()
{
    const QString code = ExamCode();
    if (!ExamWholeText)
        PanelExamSave();
    SetExamCode(code);
    PanelExamSetup();
}

// Lists the templates of one kind below the section buttons. A kind other than HPI or ROS counts
// as section 3. The section changes even if no template is found and no menu opens.
void TExamPanel::ShowExamMenu(int left, const QString &kind)
{
    // Clearing deletes the menu's earlier actions, and their connections go with them.
    PopupMenuExams->clear();
    for (const QString &code : ExamTemplates().ExamCodesOfKind(kind)) {
        QAction *item = PopupMenuExams->addAction(code);
        connect(item, &QAction::triggered, this, [this, item] { ExamMenuPicked(item->text()); });
    }
    // The section's button goes down without loading its own template.
    const int mode = kind == QLatin1String("HPI") ? 1 : kind == QLatin1String("ROS") ? 2 : 3;
    QToolButton *button = mode == 1 ? SpeedButtonHPI : mode == 2 ? SpeedButtonROS : SpeedButtonExam;
    // Setting the button by code raises no click, so ExamSectionClick does not run.
    button->setChecked(true);
    ExamMode = mode;
    if (!PopupMenuExams->isEmpty())
        PopupMenuExams->popup(mapToGlobal(QPoint(left, 28)));
}

void TExamPanel::ExamMenuPicked(const QString &caption)
{
    // A menu text can carry an ampersand as its shortcut mark, which is not part of the code.
    const QString plain = FilterChars(caption, '&');
    SetExamCode(plain);
    if (!ExamWholeText)
        PanelExamSave();
    SetExamCode(plain);
    PanelExamSetup();
}

// Posts an open edit of the patient row before the pick list appears. A cancelled or blank pick
// still saves and reloads, but under the previous code, so the notes on screen come back from the
// tables.
void TExamPanel::SpeedButtonExamTypeClick()
{
    if (Form.PatientTable()->Active() && Editing(*Form.PatientTable()))
        Form.PatientTable()->Post();
    const QString previous = ExamCode();
    const std::optional<QString> picked = PickLookupCode(QStringLiteral("9"), true);
    // Both saves store under the code shown before the pick.
    if (!ExamWholeText)
        PanelExamSave();
    SetExamCode(picked && !picked->trimmed().isEmpty() ? picked->trimmed() : previous);
    PanelExamSetup();
}

// Saves while ExamMode still names the old section, because the save chooses the visit field by
// it. PanelExamDefault then loads the new section.
void TExamPanel::ExamSectionClick(int mode)
{
    PanelExamSave();
    ExamMode = mode;
    PanelExamDefault();
}

void TExamPanel::ButtonPhysicalExamClick()
{
    ExamWholeText = false;
    ExamMode = 1;
    SpeedButtonHPI->setChecked(true);
    // Set before the panel is shown, since the set-up reads the visit number. Without a usable
    // visit it is 0.
    Form.SetCurrentExamVisit(VisitNumber(Form));
    Form.ShowPanel(this);
}

void TExamPanel::ExamNavButtonClick(const QString &examCode)
{
    ExamWholeText = false;
    // Mode 4 belongs to none of the three sections: PanelExamDefault then takes the code stored in
    // the next line.
    ExamMode = 4;
    Form.SetExamButton(examCode.trimmed());
    Form.SetCurrentExamVisit(VisitNumber(Form));
    Form.ShowPanel(this);
}

void TExamPanel::PatientHistory()
{
    ExamWholeText = false;
    // The template follows the age in whole months: 2 years and 3 months give 2 * 12 + 3 = 27.
    SetExamCode(
        ExamRules::WellPatientHistoryCode(Form.PatientAge().Years * 12 + Form.PatientAge().Months));
    // With visit number 0 the notes are kept for the patient and not for a visit.
    Form.SetCurrentExamVisit(0);
    Form.ShowPanel(this);
}

// Opens a template as a word list for another panel's field. With a memo its whole text is edited
// as one piece; without one the notes of the systems are joined when saved. PanelExamSave writes
// the result to the target field.
void TExamPanel::OpenExamPickList(const QString &code, QPlainTextEdit *memo,
                                const QString &targetField, TTable *targetTable,
                                qint64 targetRecNo)
{
    // Taken before the switch, while the caller's panel is still the one shown.
    QWidget *caller = Form.ShownPanel();
    Form.SetCurrentExamVisit(0);
    SetExamCode(code);
    ExamWholeText = memo != nullptr;
    if (memo) {
        const int caret = memo->textCursor().position();
        MemoExam->setPlainText(memo->toPlainText());
        QTextCursor cursor = MemoExam->textCursor();
        // The caret comes along, so that the first picked word can tell whether it stands at the
        // start of a line. It is limited to the length of the copied text.
        cursor.setPosition(std::min(caret, int(MemoExam->toPlainText().size())));
        MemoExam->setTextCursor(cursor);
    }
    // If the switch does not take place, whole-text mode is withdrawn and no target is set.
    if (!Form.ShowPanel(this)) {
        ExamWholeText = false;
        return;
    }
    // The target is set after the switch, because PanelExamDefault clears the field name and
    // record number.
    ExamTargetField = targetField;
    ExamTargetTable = targetTable;
    // A new row has its record number only once the switch has posted it.
    ExamTargetRecNo = targetRecNo < 0 && targetTable ? targetTable->RecNo() : targetRecNo;
    // OK brings the caller back to its own panel where the usual return would not.
    if (caller && caller != Form.Panel<TVitalsPanel>("PanelVitals")
        && caller != Form.Panel<TMedInputPanel>("PanelMedInput") && caller != this
        && !targetField.isEmpty()) {
        // Leaving by another way than OK finds m_examOkRunning false and does not bring the caller
        // back.
        Form.SetLeaveHook([this, caller] {
            if (m_examOkRunning)
                Form.ShowPanel(caller);
            return true;
        });
    }
}

// Decides where OK leads and writes no notes itself. A leave hook comes first. Then notes with
// neither visit nor target go to the history, a target in the medication table goes to its input
// panel, and the rest go to the current visit.
void TExamPanel::ButtonExamOKClick()
{
    if (Form.HasLeaveHook()) {
        const std::function<bool()> hook = Form.TakeLeaveHook();
        // Set just around the call, so that the hook can tell OK from other ways of leaving.
        m_examOkRunning = true;
        hook();
        m_examOkRunning = false;
    } else if (Form.CurrentExamVisit() <= 0 && ExamTargetField.isEmpty()) {
        Form.SpeedButtonHistoryClick();
    } else if (ExamTargetRecNo <= 0) {
        Form.SpeedButtonCurrentClick();
    } else if (ExamTargetTable == Form.MedicationTable()) {
        // The prescription goes back to where it was opened from, not to this panel.
        QWidget *back = Form.ReturnTarget();
        if (Form.ShowPanelNamed("PanelMedInput")) {
            // Put back after the switch, so that the prescription keeps the return target it had
            // before.
            Form.SetPanelBefore(back);
            Form.SetReturnTarget(back);
        }
    } else {
        Form.SpeedButtonCurrentClick();
    }
    ExamWholeText = false;
}

void TExamPanel::ExamFormButtonDictateClick()
{
    if (Form.VisitReadOnly())
        return;
    // Dictation works on a copy, so the memo stays unchanged if it reports no result.
    QString text = MemoText(MemoExam);
    if (!DictateIntoText(&Form.Window(), text, Form.StatusText()))
        return;
    SetMemoText(MemoExam, text);
    // The text was set by code without a focus loss, so it is stored here.
    ExamMemoExit(PanelExamView());
}

void TExamPanel::Button14Click()
{
    TExamForm *form = nullptr;
    CreateLocalisedForm(form);
    // Nothing here keeps the window's address: it deletes itself on closing, after closeEvent has
    // handed its notes back to this panel.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(Form.Window().windowTitle());
    form->OpenFor(this);
}
