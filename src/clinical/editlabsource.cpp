/*
 * Edits one lab connection row in a modeless window that keeps its own cursor on the connection
 * table. Two static openers create the window, put the row into insert or edit state and fill the
 * boxes through the field binder. The buttons that pick a value first write the boxes to the row,
 * then set their field and load everything again. OK checks and posts the row and then makes its
 * folders, while Cancel and closing the window drop the pending edit. Both ways end in Release,
 * which hides the window and frees it later.
 */
#include "clinical/editlabsource.h"

#include "clinical/hl7spoolqueue.h"
#include "clinical/newconnectioncode.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/callback.h"
#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/reportlistform.h"
#include "shell/standingforms.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Where results are taken from: nothing while no directory is set, rather than a folder at
// the root of the disk that nobody chose.
QString ImportFromText(const QString &directory)
{
    // Blanks alone count as no directory; a directory that is set goes to LabFolder as typed, not
    // trimmed.
    return directory.trimmed().isEmpty() ? QString()
                                         : LabFolder(directory, QStringLiteral("incoming"));
}

} // namespace

// Builds the widgets and their wiring only; the table stays closed and the boxes unbound until
// FormSetup runs.
TEditLabSource::TEditLabSource(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("EditLabSource"));
    setWindowTitle(QStringLiteral("Lab Connection"));
    TableConnection = new TTable(nullptr, this);
    TableConnection->setObjectName(QStringLiteral("TableConnection"));

    DBEditCode = Named<QLineEdit>(this, "DBEditCode");
    DBTextCode = Named<QLabel>(this, "DBTextCode");
    DBEditFacility = Named<QLineEdit>(this, "DBEditFacility");
    SpeedButtonFacility = NamedToolButton(this, "SpeedButtonFacility", QStringLiteral("..."),
                                          QStringLiteral("Select lab [F5]"));
    DBEditDesc = Named<QLineEdit>(this, "DBEditDesc");
    DBEditDir = Named<QLineEdit>(this, "DBEditDir");
    SpeedButtonDir = NamedToolButton(this, "SpeedButtonDir", QStringLiteral("..."),
                                     QStringLiteral("Select spool directory"));
    LabelImportFrom = Named<QLabel>(this, "LabelImportFrom");
    DBEditOrder = Named<QLineEdit>(this, "DBEditOrder");
    SpeedButtonOrder = NamedToolButton(this, "SpeedButtonOrder", QStringLiteral("..."),
                                       QStringLiteral("Select order form [F5]"));
    DBEditManifest = Named<QLineEdit>(this, "DBEditManifest");
    SpeedButtonManifest = NamedToolButton(this, "SpeedButtonManifest", QStringLiteral("..."),
                                          QStringLiteral("Select manifest form [F5]"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    AutoFill = CreateAutoFillPanel(this);
    for (QLineEdit *edit : {DBEditFacility, DBEditOrder, DBEditManifest})
        KeepUpperCase(edit);

    // Puts a box and its optional button on one line. The stretch of 1 gives the box the spare
    // width, and a null button, as for the description, is left out.
    const auto row = [](QWidget *edit, QToolButton *button) {
        auto *line = new QHBoxLayout;
        line->addWidget(edit, 1);
        if (button)
            line->addWidget(button);
        return line;
    };
    auto *code = new QHBoxLayout;
    code->addWidget(DBEditCode);
    code->addWidget(DBTextCode);
    code->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Source ID"), code);
    form->addRow(QStringLiteral("Source Lab"), row(DBEditFacility, SpeedButtonFacility));
    form->addRow(QStringLiteral("Description"), row(DBEditDesc, nullptr));
    form->addRow(QStringLiteral("Directory"), row(DBEditDir, SpeedButtonDir));
    form->addRow(QStringLiteral("Import From"), LabelImportFrom);
    form->addRow(QStringLiteral("Order Form"), row(DBEditOrder, SpeedButtonOrder));
    form->addRow(QStringLiteral("Manifest Form"), row(DBEditManifest, SpeedButtonManifest));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(480, 300);

    connect(BitBtnOK, &QPushButton::clicked, this, &TEditLabSource::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TEditLabSource::BitBtnCancelClick);
    connect(SpeedButtonFacility, &QToolButton::clicked, this,
            &TEditLabSource::SpeedButtonFacilityClick);
    connect(SpeedButtonDir, &QToolButton::clicked, this, &TEditLabSource::SpeedButtonDirClick);
    connect(SpeedButtonOrder, &QToolButton::clicked, this,
            &TEditLabSource::SpeedButtonOrderClick);
    connect(SpeedButtonManifest, &QToolButton::clicked, this,
            &TEditLabSource::SpeedButtonManifestClick);
    // The signal fires for typed and for loaded text alike, so the import folder follows the
    // directory box in both cases.
    connect(DBEditDir, &QLineEdit::textChanged, this, [this](const QString &text) {
        LabelImportFrom->setText(ImportFromText(text));
    });
    // The lookup is for typing: text set while the box lacks the focus, as when the row is first
    // loaded, brings up no panel.
    connect(DBEditFacility, &QLineEdit::textChanged, this, [this] {
        if (isActiveWindow() && DBEditFacility->hasFocus())
            AutoFillLookup(DBEditFacility, FileForm->Contact, QString(), afRight, AutoFill);
    });
    for (QLineEdit *edit : {DBEditFacility, DBEditOrder, DBEditManifest})
        edit->installEventFilter(this);
}

TEditLabSource::~TEditLabSource() = default;

// Append leaves the table in Insert state, which ShowCode and BitBtnOKClick test to tell a new row
// from an existing one. Nothing is stored until OK posts it.
TEditLabSource *TEditLabSource::NewConnection()
{
    TEditLabSource *editor = nullptr;
    CreateLocalisedForm(editor);
    editor->FormSetup();
    editor->TableConnection->Append();
    // No box is bound to TYPE, so it has to be set on the row here.
    editor->TableConnection->FieldByName(QStringLiteral("TYPE")).SetAsString(QStringLiteral("SP"));
    // The boxes must be loaded before ShowCode, which reads the directory from its box.
    editor->m_binder->LoadAll();
    editor->ShowCode();
    ShowMDIChild(editor);
    editor->DBEditFacility->setFocus();
    return editor;
}

// Returns nullptr after showing the message when the row is not found or cannot be put into edit
// state, so callers must test the result.
TEditLabSource *TEditLabSource::EditConnection(const QString &code)
{
    TEditLabSource *editor = nullptr;
    CreateLocalisedForm(editor);
    editor->FormSetup();
    TTable &table = *editor->TableConnection;
    try {
        // FindKey searches the CODE index that FormSetup selected. A missing row is thrown to the
        // handler just below, so it shares one way out with a failing Edit.
        if (!table.FindKey({code}))
            throw EDatabaseError(TranslateText(QStringLiteral("Lab connection not found: "))
                                 + code);
        table.Edit();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        editor->Release();
        return nullptr;
    }
    editor->m_binder->LoadAll();
    editor->ShowCode();
    ShowMDIChild(editor);
    editor->DBEditFacility->setFocus();
    return editor;
}

// Must run before a row is appended or searched for: it opens the table, selects the index and
// binds the boxes.
void TEditLabSource::FormSetup()
{
    CloneTableSettings(*TableConnection, *FileForm->LabConnection);
    TableConnection->Open();
    TableConnection->SetIndexName(QStringLiteral("CODE"));
    // The binder is made once, so a second call does not bind the boxes twice.
    if (!m_binder) {
        m_binder = new TFieldBinder(TableConnection, this);
        m_binder->OnError = [](const QString &message) {
            TranslatedMessageDlg(message, mtError, mbOK);
        };
        m_binder->Bind(DBEditCode, QStringLiteral("CODE"));
        m_binder->Bind(DBEditFacility, QStringLiteral("FACILITY"));
        m_binder->Bind(DBEditDesc, QStringLiteral("DESC"));
        m_binder->Bind(DBEditDir, QStringLiteral("DIR"));
        m_binder->Bind(DBEditOrder, QStringLiteral("ORDER"));
        m_binder->Bind(DBEditManifest, QStringLiteral("MANIFEST"));
    }
    // Centres the window on the usable screen: with 1920 x 1080 from the origin and a 480 x 300
    // window, (959, 539) less (239, 149) puts its corner at (720, 390).
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TEditLabSource::ShowCode()
{
    // Once a row has its ID, the ID is shown, never typed over.
    const QString code = TableConnection->FieldByName(QStringLiteral("CODE")).AsString();
    // A row in Insert keeps the edit box even when it holds a code, because that ID may still be
    // changed before the first post.
    const bool hasCode = !code.isEmpty() && TableConnection->State() != TDataSetState::Insert;
    DBEditCode->setVisible(!hasCode);
    DBTextCode->setVisible(hasCode);
    DBTextCode->setText(code);
    LabelImportFrom->setText(ImportFromText(DBEditDir->text()));
}

bool TEditLabSource::eventFilter(QObject *watched, QEvent *event)
{
    // F5 does the work of the button beside the box and goes no further, so the box never sees the
    // key.
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        if (watched == DBEditFacility)
            SpeedButtonFacilityClick();
        else if (watched == DBEditOrder)
            SpeedButtonOrderClick();
        else if (watched == DBEditManifest)
            SpeedButtonManifestClick();
        return true;
    }
    // Leaving the lab box with the autofill panel open takes the panel's entry into FACILITY and
    // reloads the boxes to show it. The event still goes on to the base class.
    if (event->type() == QEvent::FocusOut && watched == DBEditFacility
        && AutoFill.PanelAutoFill->isVisible()) {
        try {
            AutoFillAcceptField(*TableConnection, QStringLiteral("FACILITY"),
                                AutoFill.PanelAutoFill);
            m_binder->LoadAll();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TEditLabSource::SpeedButtonFacilityClick()
{
    DBEditFacility->setFocus();
    TContactList *list = nullptr;
    CreateLocalisedForm(list);
    std::unique_ptr<TContactList> owner(list);
    list->SetCallBackRef(DataSetRef(TableConnection), QStringLiteral("FACILITY"), {});
    constexpr int LabsOnly = 11;
    if (list->PickContact(DBEditFacility->text(), LabsOnly, 0) == PickAccepted) {
        // LoadAll refills each bound box from the row, so text typed elsewhere must be written to
        // it first or it would be lost. The other pickers keep the same order.
        m_binder->WriteAll();
        if (TableConnection->State() == TDataSetState::Browse)
            TableConnection->Edit();
        // The list hands over its choice as the current record of the shared Contact table.
        TableConnection->FieldByName(QStringLiteral("FACILITY"))
            .SetAsString(FileForm->Contact->FieldByName(QStringLiteral("CODE")).AsString());
        m_binder->LoadAll();
    }
}

void TEditLabSource::SpeedButtonDirClick()
{
    const QString folder =
        BrowseForFolder(TranslateText(QStringLiteral("Select Spool Directory")),
                        DBEditDir->text());
    // An empty folder means nothing was chosen, and the row is left untouched.
    if (folder.isEmpty())
        return;
    m_binder->WriteAll();
    if (TableConnection->State() == TDataSetState::Browse)
        TableConnection->Edit();
    TableConnection->FieldByName(QStringLiteral("DIR")).SetAsString(folder);
    m_binder->LoadAll();
}

void TEditLabSource::SpeedButtonOrderClick()
{
    PickReport(DBEditOrder, QStringLiteral("ORDER"));
}

void TEditLabSource::SpeedButtonManifestClick()
{
    PickReport(DBEditManifest, QStringLiteral("MANIFEST"));
}

// Runs the registered report list, starting from the code in edit, and stores the picked report's
// code in field. Cancelling changes nothing in the row.
void TEditLabSource::PickReport(QLineEdit *edit, const QString &field)
{
    EnsureRegisteredForm(36);
    auto *list = qobject_cast<TReportListForm *>(RegisteredForm(36));
    // Without a form of the expected type under this number the button does nothing.
    if (!list)
        return;
    TTable &header = *FileForm->ReportHeader;
    const int result =
        ReportListSetup(list, edit->text().trimmed().toUpper(), TReportListForm::OnlyNotStatements);
    try {
        if (result == TReportListForm::PickedResult) {
            m_binder->WriteAll();
            if (TableConnection->State() == TDataSetState::Browse)
                TableConnection->Edit();
            TableConnection->FieldByName(field).SetAsString(
                header.FieldByName(QStringLiteral("CODE")).AsString().trimmed());
            m_binder->LoadAll();
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // Done after the code has been read, and also after a cancel or a caught error, so that the
    // shared header table is not left filtered.
    header.SetFiltered(false);
}

namespace {

// Searches through a second table with the same settings, because a search on table itself would
// move it off the row being inserted. That row is not posted yet, so a hit means another
// connection has the ID.
bool CodeInUse(TTable &table)
{
    TTable others;
    CloneTableSettings(others, table);
    others.SetIndexName(QStringLiteral("CODE"));
    others.Open();
    return others.FindKey({table.FieldByName(QStringLiteral("CODE")).AsString().trimmed()});
}

} // namespace

void TEditLabSource::BitBtnOKClick()
{
    TTable &table = *TableConnection;
    QString folder;
    try {
        // A row that is not being edited has nothing to save, but its folders are still checked
        // below.
        if (table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert) {
            if (!m_binder->WriteAll())
                return;
            // Only a new row's typed ID is checked for duplicates; for an existing row CodeInUse
            // would find the row itself.
            if (table.FieldByName(QStringLiteral("CODE")).AsString().trimmed().isEmpty())
                table.FieldByName(QStringLiteral("CODE"))
                    .SetAsString(NewConnectionCode(DBEditFacility->text()));
            else if (table.State() == TDataSetState::Insert && CodeInUse(table)) {
                // The import and the orders find a connection by its ID, so two connections
                // sharing one would quietly take each other's files.
                TranslatedMessageDlg(QStringLiteral("This connection ID is already in use."),
                                     mtError, mbOK);
                DBEditCode->setFocus();
                return;
            }
            table.Post();
        }
        folder = table.FieldByName(QStringLiteral("DIR")).AsString();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // The connection is kept all the same.
    if (const QString error = EnsureLabFolders(folder); !error.isEmpty())
        TranslatedMessageDlg(error, mtError, mbOK);
    Release();
}

void TEditLabSource::BitBtnCancelClick()
{
    if (TableConnection->State() != TDataSetState::Browse)
        TableConnection->Cancel();
    Release();
}

// Release sets m_released, so a close that comes after OK or Cancel is accepted without cancelling
// and releasing again.
void TEditLabSource::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (!m_released)
        BitBtnCancelClick();
}

// Deletion is deferred because the callers are still running inside this object. An MDI frame owns
// the editor, so deleting the frame frees both; without a frame the window deletes itself.
void TEditLabSource::Release()
{
    m_released = true;
    hide();
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        frame->deleteLater();
    else
        deleteLater();
}
