/*
 * Lets the user edit a form or label-sheet definition both as fields and as template text, on a
 * private clone of the report table. FormSetup opens the clone, filters it to type F and looks for
 * the record current in FileForm->ReportHeader. From there the table drives the window: its change
 * signals refresh the operators, field lists, bound controls and status line. Typing or picking
 * takes the record from browse into edit, and PostPending posts it, with the BeforePost hook
 * adding the operators and the label flag. The operator boxes are not bound, so m_showingOperators
 * tells the program's changes from the user's.
 */
#include "reports/customformform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/recordedit.h"
#include "framework/recordnavigator.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "reports/customreportform.h"
#include "reports/formdesigner.h"
#include "reports/reportfiles.h"
#include "reports/reportlistform.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

TCustomFormForm *CustomFormForm = nullptr;

// A line "[Label Margins = 1]" loses its blanks, is cut to "[LabelMargins" and matches once
// upper-cased. The test looks at the start of the line, so a line with other text before the
// bracket does not count. A text without a match clears the flag, whereas an empty text leaves it
// alone.
bool LabelSheetFlag(const QString &formData, bool current)
{
    if (formData.isEmpty())
        return current;
    // Removing the carriage returns first makes texts with CR LF and with plain LF line ends split
    // into the same lines.
    const QStringList lines = QString(formData).remove(u'\r').split(u'\n');
    for (const QString &line : lines)
        if (FilterChars(line, ' ').left(13).toUpper() == u"[LABELMARGINS")
            return true;
    return false;
}

TCustomFormForm::TCustomFormForm(QWidget *parent)
    : TMdiChildForm(parent), TableHeader(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("CustomFormForm"));
    setWindowTitle(QStringLiteral("Design Custom Form"));
    BuildControls();
}

// Defined here because TTable is only forward-declared in the header, and destroying the
// unique_ptr needs the complete type.
TCustomFormForm::~TCustomFormForm() = default;

// Replaces whatever the caller had in the list; nothing is appended.
void TCustomFormForm::FillFormFileList(QStringList &list)
{
    list = FormFileNames();
}

// The order matters: the widgets come first, then the binder that ties them to fields, then the
// table hooks, and the event filter last, because findChildren finds just the widgets that exist
// by then. An input added below that loop would not start an edit when typed into.
void TCustomFormForm::BuildControls()
{
    const auto drawnList = [this](const char *name) {
        auto *box = Named<TDrawnListBox>(this, name);
        box->setEditable(true);
        return box;
    };
    QStringList files;
    FillFormFileList(files);
    // Holds the file names by reference, so it may be called only while BuildControls runs. The
    // drop-down handlers outlive that and therefore capture the window and their boxes instead.
    const auto fileList = [this, &files](const char *name) {
        auto *box = Named<QComboBox>(this, name);
        box->setEditable(true);
        box->addItems(files);
        return box;
    };

    PageControl1 = Named<QTabWidget>(this, "PageControl1");

    // "&Files"
    auto *filesPage = new QWidget(PageControl1);
    auto *filesGrid = new QGridLayout(filesPage);
    ComboBoxPrimaryFile = fileList("ComboBoxPrimaryFile");
    ComboBoxIndex = drawnList("ComboBoxIndex");
    // The index names depend on the primary file typed at that moment, so they are fetched at each
    // drop-down. Signals are blocked while the list is rebuilt, so that clearing it is not
    // reported as a change of the field, and the text is put back because it need not be among the
    // names.
    ComboBoxIndex->OnDropDown = [this] {
        const QString current = ComboBoxIndex->currentText();
        const QSignalBlocker blocker(ComboBoxIndex);
        ComboBoxIndex->clear();
        if (TTable *table = ReportFileTable(ComboBoxPrimaryFile->currentText().left(20)))
            for (const TIndexDef &index : table->IndexDefs())
                ComboBoxIndex->addItem(index.Name);
        ComboBoxIndex->setEditText(current);
    };
    filesGrid->addWidget(new QLabel(QStringLiteral("Primary File"), filesPage), 0, 0);
    filesGrid->addWidget(ComboBoxPrimaryFile, 0, 1);
    filesGrid->addWidget(new QLabel(QStringLiteral("Index"), filesPage), 0, 2);
    filesGrid->addWidget(ComboBoxIndex, 0, 3);
    auto *related = new QGroupBox(QStringLiteral("Related Files"), filesPage);
    auto *relatedGrid = new QGridLayout(related);
    const QStringList headings = {QStringLiteral("File"), QStringLiteral("Key Field"),
                                  QStringLiteral("Related to File"), QStringLiteral("Related Key Field")};
    for (int c = 0; c < headings.size(); ++c)
        relatedGrid->addWidget(new QLabel(headings.at(c), related), 0, c + 1);
    // Row n carries the suffix n + 1 in its widget names, and the binding loop below uses the same
    // suffix for the table fields: row 0 is ComboBoxSecFile1 and SEC_FILE1. Both loops and the
    // arrays in the header have to agree on five rows.
    for (int n = 0; n < 5; ++n) {
        const QByteArray suffix = QByteArray::number(n + 1);
        ComboBoxSecFile[n] = fileList(QByteArray("ComboBoxSecFile" + suffix).constData());
        ComboBoxSecKey[n] = drawnList(QByteArray("ComboBoxSecKey" + suffix).constData());
        ComboBoxRelFile[n] = fileList(QByteArray("ComboBoxRelFile" + suffix).constData());
        ComboBoxRelKey[n] = drawnList(QByteArray("ComboBoxRelKey" + suffix).constData());
        AttachFieldList(ComboBoxSecKey[n], ComboBoxSecFile[n]);
        AttachFieldList(ComboBoxRelKey[n], ComboBoxRelFile[n]);
        relatedGrid->addWidget(new QLabel(QStringLiteral("%1.").arg(n + 1), related), n + 1, 0);
        relatedGrid->addWidget(ComboBoxSecFile[n], n + 1, 1);
        relatedGrid->addWidget(ComboBoxSecKey[n], n + 1, 2);
        relatedGrid->addWidget(ComboBoxRelFile[n], n + 1, 3);
        relatedGrid->addWidget(ComboBoxRelKey[n], n + 1, 4);
    }
    filesGrid->addWidget(related, 1, 0, 1, 4);
    PageControl1->addTab(filesPage, QStringLiteral("&Files"));

    // "Line &Detail"
    auto *detailPage = new QWidget(PageControl1);
    auto *detailLayout = new QVBoxLayout(detailPage);
    MemoDetail = Named<QPlainTextEdit>(this, "MemoDetail");
    MemoDetail->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoDetail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detailLayout->addWidget(MemoDetail);
    PageControl1->addTab(detailPage, QStringLiteral("Line &Detail"));

    // "F&ilters"
    auto *filtersPage = new QWidget(PageControl1);
    auto *filtersGrid = new QGridLayout(filtersPage);
    const QStringList filterHeadings = {QStringLiteral("File"), QStringLiteral("Field"),
                                        QStringLiteral("Compare with"), QStringLiteral("Value")};
    for (int c = 0; c < filterHeadings.size(); ++c)
        filtersGrid->addWidget(new QLabel(filterHeadings.at(c), filtersPage), 0, c);
    for (int n = 0; n < 5; ++n) {
        const QByteArray suffix = QByteArray::number(n + 1);
        // The full file list is a first filling; the drop-down handler replaces it with an empty
        // entry, which lets the user clear the row, and the files of this definition.
        TDrawnListBox *file = drawnList(QByteArray("ComboBoxFilterFile" + suffix).constData());
        file->addItems(files);
        // Dropped down, a filter file offers the files of the definition.
        file->OnDropDown = [this, file] {
            const QString current = file->currentText();
            const QSignalBlocker blocker(file);
            file->clear();
            file->addItem(QString());
            file->addItems(DefinitionFiles());
            file->setEditText(current);
        };
        ComboBoxFilterFile[n] = file;
        ComboBoxFilterField[n] = drawnList(QByteArray("ComboBoxFilterField" + suffix).constData());
        AttachFieldList(ComboBoxFilterField[n], file);
        TDrawnListBox *op = drawnList(QByteArray("ComboBoxFilterOp" + suffix).constData());
        // drawnList makes its boxes editable, which is undone here because an operator is chosen
        // by position and not typed. The items stay untranslated and are translated when drawn.
        op->setEditable(false);
        op->addItems(ReportFilterOperators);
        op->DrawText = [](int, const QString &text) { return TranslateText(text); };
        // An operator picked in browse state has to start the edit itself, since no binder watches
        // this box. Changes made by the program are kept out by m_showingOperators, and in edit
        // state nothing is needed because the choice is read at the post.
        connect(op, &QComboBox::currentIndexChanged, this, [this, op](int chosen) {
            if (m_showingOperators || !TableHeader->Active()
                || TableHeader->State() != TDataSetState::Browse || !TableHeader->HasRecord())
                return;
            // Taking the record shows it again and with it the stored operator, which would undo
            // the pick. The chosen index is therefore set once more, under the flag so that this
            // handler does not run for its own change.
            EditRecord(*TableHeader);
            m_showingOperators = true;
            op->setCurrentIndex(chosen);
            m_showingOperators = false;
        });
        ComboBoxFilterOp[n] = op;
        EditFilterValue[n] = Named<QLineEdit>(this, QByteArray("EditFilterValue" + suffix).constData());
        filtersGrid->addWidget(file, n + 1, 0);
        filtersGrid->addWidget(ComboBoxFilterField[n], n + 1, 1);
        filtersGrid->addWidget(op, n + 1, 2);
        filtersGrid->addWidget(EditFilterValue[n], n + 1, 3);
    }
    PageControl1->addTab(filtersPage, QStringLiteral("F&ilters"));

    const TRecordNavigator navigator = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    ButtonForm = NamedButton(this, "ButtonForm", QStringLiteral("Form &View"));
    // The tab accelerators of the hidden buttons behind the tabs.
    const std::pair<const char *, const char *> tabKeys[] = {
        {"ButtonFiles", "&Files"}, {"ButtonDetail", "&Detail"}, {"ButtonFilters", "F&ilters"}};
    // The position in tabKeys is the tab index: 0 files, 1 line detail, 2 filters. A tab inserted
    // or moved above needs the same change here and in FormSetup, which selects tabs 0 and 1 by
    // number.
    for (int t = 0; t < 3; ++t) {
        auto *button = NamedButton(this, tabKeys[t].first, QLatin1String(tabKeys[t].second));
        button->setFixedSize(0, 0);
        connect(button, &QPushButton::clicked, this, [this, t] { PageControl1->setCurrentIndex(t); });
    }
    StatusBar1 = Named<QStatusBar>(this, "StatusBar1");
    auto *buttons = new QHBoxLayout;
    for (QToolButton *button : {navigator.First, navigator.Prior, navigator.Next, navigator.Last})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button :
         {ButtonForm, BitBtnSearch, BitBtnNew, BitBtnDelete, BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(BitBtnSearch, &QPushButton::clicked, this, &TCustomFormForm::BitBtnSearchClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TCustomFormForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TCustomFormForm::BitBtnDeleteClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TCustomFormForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TCustomFormForm::BitBtnCancelClick);
    connect(ButtonForm, &QPushButton::clicked, this, &TCustomFormForm::ButtonFormClick);
    ConnectHelpButton(BitBtnHelp);

    // The binder is created before the signal connections below. Qt calls slots in the order they
    // were connected, so KeepListsEnabled has to stay connected after it to have the last word on
    // the lists.
    m_binder = new TFieldBinder(TableHeader.get(), this);
    m_binder->Bind(ComboBoxPrimaryFile, QStringLiteral("PRI_FILE"));
    m_binder->Bind(ComboBoxIndex, QStringLiteral("PRI_KEY"));
    for (int n = 0; n < 5; ++n) {
        const QString suffix = QString::number(n + 1);
        m_binder->Bind(ComboBoxSecFile[n], QStringLiteral("SEC_FILE") + suffix);
        m_binder->Bind(ComboBoxSecKey[n], QStringLiteral("SEC_KEY") + suffix);
        m_binder->Bind(ComboBoxRelFile[n], QStringLiteral("REL_FILE") + suffix);
        m_binder->Bind(ComboBoxRelKey[n], QStringLiteral("REL_KEY") + suffix);
        m_binder->Bind(ComboBoxFilterFile[n], QStringLiteral("FLTR_FILE") + suffix);
        m_binder->Bind(ComboBoxFilterField[n], QStringLiteral("FLTR_FLD") + suffix);
        m_binder->Bind(EditFilterValue[n], QStringLiteral("FLTR_VAL") + suffix);
    }
    m_binder->Bind(MemoDetail, QStringLiteral("FORMDATA"));
    // Runs for every post of this table, whichever button caused it. The operators are written
    // here because they are not bound, and LABEL is derived from the template text about to be
    // stored, with its present value as the fallback for an empty text.
    TableHeader->BeforePost = [this](TTable &table) {
        StoreOperators(table);
        const TField label = table.FieldByName(QStringLiteral("LABEL"));
        label.SetValue(LabelSheetFlag(table.FieldByName(QStringLiteral("FORMDATA")).AsString(),
                                      label.AsBoolean()));
    };
    // While the record is being edited the controls hold the user's input, so the definition is
    // shown anew in browse state only. The lists are enabled in either case.
    connect(TableHeader.get(), &TTable::RecordChanged, this, [this] {
        if (TableHeader->State() == TDataSetState::Browse)
            DefinitionBecameCurrent();
        KeepListsEnabled();
    });
    // The binder disables its lists outside an edit; after it has shown the state they are
    // enabled again, so a pick is the first edit as much as a key typed.
    connect(TableHeader.get(), &TTable::StateChanged, this, &TCustomFormForm::KeepListsEnabled);
    // Typing into a field takes the definition into edit.
    for (QWidget *widget : findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
            || qobject_cast<QComboBox *>(widget))
            widget->installEventFilter(this);
}

// Closing by itself never saves: a pending edit is dropped. BitBtnOKClick posts before it calls
// close, so by then the table is back in browse state and there is nothing left to cancel.
void TCustomFormForm::closeEvent(QCloseEvent *event)
{
    if (TableHeader->State() != TDataSetState::Browse && TableHeader->State() != TDataSetState::Inactive)
        TableHeader->Cancel();
    TableHeader->Close();
    TMdiChildForm::closeEvent(event);
}

namespace {

// Keys that open a list or step through it: a pick, which needs the definition in edit.
bool IsListOpeningKey(const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_F4:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

// Filters the inputs registered at the end of BuildControls and starts the edit before the control
// handles the event, so that the change lands in a record already taken. Except for F9 and a
// refused edit, the event travels on to the control.
bool TCustomFormForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QComboBox *>(watched))
        StartEditOnPick();
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F9) {
            ButtonFormClick();
            return true;
        }
        // These keys change or open the list without typing a character, so they take the record
        // here and skip the caret handling meant for typed text.
        if (qobject_cast<QComboBox *>(watched) && IsListOpeningKey(key)) {
            StartEditOnPick();
            return TMdiChildForm::eventFilter(watched, event);
        }
        if (IsEditingKey(key) && TableHeader->Active() && TableHeader->HasRecord()
            && TableHeader->State() == TDataSetState::Browse) {
            // Typing starts the edit, as data-aware controls do; taking the record shows
            // it again, so the caret is put back where the key is to land.
            const int caret = MemoDetail->textCursor().position();
            // When the record cannot be taken, the key is swallowed; otherwise the control would
            // show text that belongs to no edit.
            if (!EditRecord(*TableHeader))
                return true;
            if (watched == MemoDetail) {
                QTextCursor cursor = MemoDetail->textCursor();
                // The character count includes the closing paragraph mark, so the last valid
                // position is one less: "abc" counts 4 and allows positions 0 to 3. The limit
                // matters if the text shown again is shorter than before.
                cursor.setPosition(std::min(caret, MemoDetail->document()->characterCount() - 1));
                MemoDetail->setTextCursor(cursor);
            }
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Empty when the table is closed or has no record, so callers need no check of their own.
QString TCustomFormForm::CurrentCode() const
{
    return TableHeader->Active() && TableHeader->HasRecord()
               ? TableHeader->FieldByName(QStringLiteral("CODE")).AsString()
               : QString();
}

// Can be called again on an open window: the clone is closed and set up anew each time. Without
// the data module there is no table to clone, and the window is not shown.
void TCustomFormForm::FormSetup()
{
    if (!FileForm)
        return;
    // The binder stays off while the table is closed, filtered and positioned, so the controls do
    // not follow the steps in between; DefinitionBecameCurrent then loads them once the final
    // record is reached.
    m_binder->SetEnabled(false);
    TableHeader->Close();
    CloneTableSettings(*TableHeader, *FileForm->ReportHeader);
    TableHeader->SetFilter(QStringLiteral("TYPE = 'F'"));
    TableHeader->SetFiltered(true);
    TableHeader->Open();
    // FindKey searches by the active index, so the CODE index has to be set before the lookup
    // below.
    TableHeader->SetIndexName(QStringLiteral("CODE"));
    const QString code = FileForm->ReportHeader->HasRecord()
                             ? FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString()
                             : QString();
    // The data module may stand on a report of another type, which the filter leaves out, or on no
    // record at all; the window then starts on the first form.
    if (!TableHeader->FindKey({code}))
        TableHeader->First();
    RefreshStatus();
    m_binder->SetEnabled(true);
    DefinitionBecameCurrent();
    if (GotoLine == 0) {
        PageControl1->setCurrentIndex(0);
    } else {
        PageControl1->setCurrentIndex(1);
        // The edit is started before the line is selected, because taking the record shows the
        // text again and would lose the selection.
        EditRecord(*TableHeader);
        MemoDetail->setFocus();
        // Blocks count from 0 like GotoLine, so 3 selects the fourth line, from its start to its
        // end. A number past the end of the text leaves the caret where it is.
        const QTextBlock block = MemoDetail->document()->findBlockByNumber(GotoLine);
        if (block.isValid()) {
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            MemoDetail->setTextCursor(cursor);
        }
        // The request holds for one setup; left in place it would open the next definition on the
        // same line and already in edit.
        GotoLine = 0;
    }
    KeepListsEnabled();
    FitFormToScreen(this);
    ShowMDIChild(this);
}

void TCustomFormForm::RefreshStatus()
{
    if (!TableHeader->Active() || !TableHeader->HasRecord()) {
        StatusBar1->clearMessage();
        return;
    }
    StatusBar1->showMessage(CurrentCode() + QStringLiteral(": ")
                            + TableHeader->FieldByName(QStringLiteral("DESC")).AsString());
}

// Reads the boxes and not the table, so files typed but not yet posted are offered too. The
// primary file comes first, blank boxes are skipped, and a file named twice appears twice.
QStringList TCustomFormForm::DefinitionFiles() const
{
    QStringList files;
    if (!ComboBoxPrimaryFile->currentText().trimmed().isEmpty())
        files << ComboBoxPrimaryFile->currentText();
    for (QComboBox *file : ComboBoxSecFile)
        if (!file->currentText().trimmed().isEmpty())
            files << file->currentText();
    return files;
}

// Both handlers read the file box when they run, not when they are attached, so the fields and
// captions follow a file changed later. The file box must live as long as the list; here both
// belong to the window.
void TCustomFormForm::AttachFieldList(TDrawnListBox *list, QComboBox *file)
{
    list->OnDropDown = [this, list, file] {
        FillFieldBox(list, file->currentText(), list->currentText());
    };
    list->DrawText = [file](int index, const QString &name) {
        return ReportFieldCaption(file->currentText(), index, name);
    };
}

// The field is passed in and set again after the filling, so a name the file does not have stays
// visible. Blocked signals keep the refill from looking like a change by the user.
void TCustomFormForm::FillFieldBox(TDrawnListBox *list, const QString &file, const QString &field)
{
    const QSignalBlocker blocker(list);
    FillFieldList(list, file.left(20), field);
    list->setEditText(field);
    list->update();
}

// Setting the boxes fires their change handlers; without the flag, merely showing a record in
// browse state would take it into edit.
void TCustomFormForm::ShowOperators()
{
    m_showingOperators = true;
    ShowReportFilterOperators(*TableHeader, ComboBoxFilterOp);
    m_showingOperators = false;
}

void TCustomFormForm::StoreOperators(TTable &table)
{
    StoreReportFilterOperators(table, ComboBoxFilterOp);
}

// Goes over every combo box of the window, the unbound operator boxes included. Without a record
// they are disabled, since a pick would have nothing to go into.
void TCustomFormForm::KeepListsEnabled()
{
    const bool shown = TableHeader->Active() && TableHeader->HasRecord();
    for (QComboBox *list : findChildren<QComboBox *>())
        list->setEnabled(shown);
}

// Does nothing when the record is already in edit, so repeated clicks and arrow keys do not take
// it again.
void TCustomFormForm::StartEditOnPick()
{
    if (TableHeader->Active() && TableHeader->HasRecord()
        && TableHeader->State() == TDataSetState::Browse)
        EditRecord(*TableHeader);
}

// Brings everything that hangs on the record up to date after a move, a delete or FormSetup. The
// operators and field lists are handled apart from LoadAll, as the binder does not fill them.
void TCustomFormForm::DefinitionBecameCurrent()
{
    if (!TableHeader->Active())
        return;
    ShowOperators();
    ShowDefinitionFieldBoxes(*TableHeader, ComboBoxSecKey, ComboBoxRelKey, ComboBoxFilterField,
                             [this](TDrawnListBox *list, const QString &file,
                                    const QString &field) { FillFieldBox(list, file, field); });
    m_binder->LoadAll();
    RefreshStatus();
}

// True means the caller may go on: either nothing was pending or the post succeeded. On false the
// record is still unsaved, and Navigate and BitBtnOKClick stay where they are.
bool TCustomFormForm::PostPending()
{
    if (!TableHeader->Active() || TableHeader->State() == TDataSetState::Browse)
        return true;
    return PostBoundRecord(*TableHeader, *m_binder);
}

void TCustomFormForm::Navigate(int step)
{
    if (!PostPending())
        return;
    MoveByStep(*TableHeader, step);
    RefreshStatus();
}

// The list leaves its pick as the current record of the data module's table, not of the clone, so
// the code is read there and looked up here. The list offers other report types as well; for a
// code the filter leaves out, the table returns to the record it was on.
void TCustomFormForm::BitBtnSearchClick()
{
    PostPending();
    auto list = FreshLocalisedWindow<TReportListForm>();
    const int result = ReportListSetup(list.get(), QString(),
                                       TReportListForm::OnlyNotStatements | TReportListForm::HideEditing);
    if (result == TReportListForm::PickedResult) {
        const QString code = FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString();
        const qint64 here = TableHeader->RecNo();
        if (!TableHeader->FindKey({code}))
            TableHeader->GotoRecord(here);
    }
    list.Reset();
    RefreshStatus();
}

void TCustomFormForm::BitBtnNewClick()
{
    EnsureRegisteredForm(35);
    if (!NewReportForm)
        return;
    NewReportForm->FormShow();
    ExecModalDialog(*NewReportForm);
}

// Only Yes deletes; No, Cancel and closing the question all leave the definition alone. A pending
// edit is cancelled first, so the delete starts from browse state, and the window then shows the
// record that has become current.
void TCustomFormForm::BitBtnDeleteClick()
{
    if (!TableHeader->Active() || !TableHeader->HasRecord() || TableHeader->IsEmpty())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete report?"), mtConfirmation, mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    if (TableHeader->State() != TDataSetState::Browse)
        TableHeader->Cancel();
    TableHeader->Delete();
    DefinitionBecameCurrent();
}

void TCustomFormForm::BitBtnOKClick()
{
    if (!PostPending())
        return;
    close();
}

// Cancels the edit before closing, so the changes are gone by the time closeEvent looks at the
// state.
void TCustomFormForm::BitBtnCancelClick()
{
    if (TableHeader->Active() && TableHeader->State() != TDataSetState::Browse)
        TableHeader->Cancel();
    close();
}

void TCustomFormForm::ButtonFormClick()
{
    // The code is taken first because closing the window closes the table, after which CurrentCode
    // returns an empty text.
    const QString code = CurrentCode();
    BitBtnOKClick();
    OpenTemplateDesigner(code);
}
