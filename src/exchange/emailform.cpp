/*
 * Runs the window that turns reminders into e-mail messages and sends them. The constructor only
 * builds and wires the widgets; FormCreate must follow, since it opens the window's practice and
 * mail tables and fills the pages. Edits to the settings put the practice record into edit state
 * and stay pending until Process, Send or closing posts them, while edits to a logged message are
 * posted at once. The grid and m_rows run in parallel, so a row leads back to its mail record, and
 * m_loading keeps text set by the program from being stored as user input.
 */
#include "exchange/emailform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "exchange/mailpassword.h"
#include "exchange/remindermail.h"
#include "framework/callback.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/spellingform.h"
#include "framework/stringgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString DateText(const QLineEdit *edit)
{
    return DateEditText(edit);
}

} // namespace

TEmailForm::TEmailForm(QWidget *parent)
    : QDialog(parent), m_firm(std::make_unique<TTable>()), m_mail(std::make_unique<TTable>()),
      m_reminders(std::make_unique<TReminderMail>())
{
    setObjectName(QStringLiteral("EmailForm"));
    setWindowTitle(QStringLiteral("Send E-mail Reminders"));
    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    TabSheet1 = Named<QWidget>(PageControl1, "TabSheet1");
    TabSheet5 = Named<QWidget>(PageControl1, "TabSheet5");
    TabSheetHeading = Named<QWidget>(PageControl1, "TabSheetHeading");
    TabSheetFooter = Named<QWidget>(PageControl1, "TabSheetFooter");
    TabSheet4 = Named<QWidget>(PageControl1, "TabSheet4");
    PageControl1->addTab(TabSheet1, QStringLiteral("&E-mail Options"));
    PageControl1->addTab(TabSheet5, QStringLiteral("Connect&ion"));
    PageControl1->addTab(TabSheetHeading, QStringLiteral("&Message Heading"));
    PageControl1->addTab(TabSheetFooter, QStringLiteral("Message &Footer"));
    PageControl1->addTab(TabSheet4, QStringLiteral("E-Mail &Log"));

    QWidget *p = TabSheet1;
    MaskEditProvider1 = Named<QLineEdit>(p, "MaskEditProvider1");
    MaskEditProvider2 = Named<QLineEdit>(p, "MaskEditProvider2");
    for (QLineEdit *code : {MaskEditProvider1, MaskEditProvider2}) {
        code->setMaxLength(10);
        KeepUpperCase(code);
        code->installEventFilter(this);
    }
    SpeedButtonProvider1 = NamedToolButton(p, "SpeedButtonProvider1", QStringLiteral("..."),
                                           QStringLiteral("List all employees [F5]"));
    SpeedButtonProvider2 = NamedToolButton(p, "SpeedButtonProvider2", QStringLiteral("..."),
                                           QStringLiteral("List all employees [F5]"));
    MaskEditDate1 = Named<QLineEdit>(p, "MaskEditDate1");
    MaskEditDate2 = Named<QLineEdit>(p, "MaskEditDate2");
    QWidget *dateRows[2];
    for (int i = 0; i < 2; ++i) {
        QLineEdit *date = i == 0 ? MaskEditDate1 : MaskEditDate2;
        AttachDateEditKeys(date);
        dateRows[i] = DateEditWithButtons(date);
        // The spin buttons are looked up by the date edit's object name plus the suffix, such as
        // MaskEditDate1Up. A button that is not found is skipped.
        for (const char *spin : {"Up", "Down"})
            if (auto *button = dateRows[i]->findChild<QToolButton *>(date->objectName()
                                                                    + QLatin1String(spin)))
                button->setToolTip(QStringLiteral("Select previous/next date"));
    }
    // After the "From" calendar the "To" date is next.
    connect(dateRows[0]->findChild<QToolButton *>(QStringLiteral("MaskEditDate1Pick")),
            &QToolButton::clicked, this, [this] { MaskEditDate2->setFocus(); });
    CheckBoxDesc = Named<QCheckBox>(p, "CheckBoxDesc");
    CheckBoxDesc->setText(QStringLiteral("Include Reminder Description"));
    BitBtnOK = NamedButton(p, "BitBtnOK", QStringLiteral("&Process"));
    auto *cancel1 = NamedButton(p, "BitBtnCancel", QStringLiteral("&Cancel"));
    auto *options = new QFormLayout(p);
    options->addRow(new QLabel(
        QStringLiteral("Use this form to process E-mail reminder and recall messages."), p));
    options->addRow(QStringLiteral("Providers From:"),
                    CodeWithListButton(MaskEditProvider1, SpeedButtonProvider1));
    options->addRow(QStringLiteral("To:"),
                    CodeWithListButton(MaskEditProvider2, SpeedButtonProvider2));
    options->addRow(QStringLiteral("Reminder Dates From:"), dateRows[0]);
    options->addRow(QStringLiteral("To:"), dateRows[1]);
    options->addRow(CheckBoxDesc);
    auto *optionButtons = new QHBoxLayout;
    optionButtons->addStretch();
    optionButtons->addWidget(BitBtnOK);
    optionButtons->addWidget(cancel1);
    options->addRow(optionButtons);

    p = TabSheet5;
    // Build creates the connection edits; the members assigned below are second pointers to the
    // same widgets, not further edits.
    m_connection = TMailConnectionEdits::Build(p);
    DBEditHost = m_connection.Host;
    DBEditPort = m_connection.Port;
    DBEditUserID = m_connection.UserID;
    MaskEditPass1 = m_connection.Pass1;
    MaskEditPass2 = m_connection.Pass2;
    DBEditEmailAddress = m_connection.EmailAddress;

    // Heading and footer pages share one layout. The last two parameters are references to
    // pointers, so the lambda fills the form's own members.
    const auto memoPage = [](QWidget *page, const char *memoName, const char *spellName,
                             QPlainTextEdit *&memo, QPushButton *&spell) {
        memo = Named<QPlainTextEdit>(page, memoName);
        spell = NamedButton(page, spellName, QStringLiteral("&Spelling"));
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(memo);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(spell);
        layout->addLayout(buttons);
    };
    memoPage(TabSheetHeading, "DBMemoHeading", "BitBtnSpellHeading", DBMemoHeading,
             BitBtnSpellHeading);
    memoPage(TabSheetFooter, "DBMemoFooter", "BitBtnSpellFooter", DBMemoFooter,
             BitBtnSpellFooter);

    p = TabSheet4;
    DBGrid1 = Named<TStringGrid>(p, "DBGrid1");
    DBGrid1->setColumnCount(5);
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Recall Date"), QStringLiteral("Date Sent"),
                                        QStringLiteral("Patient Name"),
                                        QStringLiteral("Patient Code"),
                                        QStringLiteral("E-Mail Address")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBMemoMessage = Named<QPlainTextEdit>(p, "DBMemoMessage");
    BitBtnSend = NamedButton(p, "BitBtnSend", QStringLiteral("Se&nd"));
    BitBtnDelete = NamedButton(p, "BitBtnDelete", QStringLiteral("&Delete..."));
    BitBtnTop = NamedButton(p, "BitBtnTop", QStringLiteral("&Top"));
    BitBtnBottom = NamedButton(p, "BitBtnBottom", QStringLiteral("&Bottom"));
    BitBtnSpellMessage = NamedButton(p, "BitBtnSpellMessage", QStringLiteral("&Spelling"));
    auto *cancel4 = NamedButton(p, "BitBtn12", QStringLiteral("&Cancel"));
    PopupMenuDelete = Named<QMenu>(this, "PopupMenuDelete");
    QAction *deleteOne = PopupMenuDelete->addAction(QStringLiteral("Delete &Message"));
    QAction *deleteAll = PopupMenuDelete->addAction(QStringLiteral("&Clear All Messages"));
    auto *log = new QVBoxLayout(p);
    log->addWidget(DBGrid1, 2);
    log->addWidget(DBMemoMessage, 1);
    auto *logButtons = new QHBoxLayout;
    for (QPushButton *button :
         {BitBtnSend, BitBtnDelete, BitBtnTop, BitBtnBottom, BitBtnSpellMessage, cancel4})
        logButtons->addWidget(button);
    log->addLayout(logButtons);

    (new QVBoxLayout(this))->addWidget(PageControl1);

    // Binding only covers plain settings. The password edits are left out, because
    // MaskEditPass2Exit stores them through StoreMailPassword once the second one has been left.
    Bind(DBEditHost, "EMAIL_HOST");
    Bind(DBEditPort, "EMAIL_PORT");
    Bind(DBEditUserID, "EMAIL_ID");
    Bind(DBEditEmailAddress, "EMAIL");
    Bind(DBMemoHeading, "EMAIL_HEAD");
    Bind(DBMemoFooter, "EMAIL_FOOT");
    connect(BitBtnOK, &QPushButton::clicked, this, &TEmailForm::BitBtnOKClick);
    connect(SpeedButtonProvider1, &QToolButton::clicked, this, [this] { PickProvider(true); });
    connect(SpeedButtonProvider2, &QToolButton::clicked, this, [this] { PickProvider(false); });
    connect(BitBtnSpellHeading, &QPushButton::clicked, this,
            [this] { SpellFirmText(DBMemoHeading); });
    connect(BitBtnSpellFooter, &QPushButton::clicked, this,
            [this] { SpellFirmText(DBMemoFooter); });
    connect(BitBtnSpellMessage, &QPushButton::clicked, this, &TEmailForm::SpellMessage);
    connect(BitBtnSend, &QPushButton::clicked, this, &TEmailForm::BitBtnSendClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, [this] {
        PopupMenuDelete->popup(BitBtnDelete->mapToGlobal(QPoint(0, 0)));
    });
    connect(deleteOne, &QAction::triggered, this, &TEmailForm::DeleteMessage);
    connect(deleteAll, &QAction::triggered, this, &TEmailForm::ClearAllMessages);
    connect(BitBtnTop, &QPushButton::clicked, this, [this] {
        if (DBGrid1->rowCount() > 0)
            DBGrid1->selectRow(0);
    });
    connect(BitBtnBottom, &QPushButton::clicked, this, [this] {
        if (DBGrid1->rowCount() > 0)
            DBGrid1->selectRow(DBGrid1->rowCount() - 1);
    });
    // Also fires when the user moves between columns of one row. The message is then read again
    // from the table, which holds the text as StoreCurrentMessage last posted it.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this,
            [this](int, int, int previous) {
                Q_UNUSED(previous);
                ShowCurrentMessage();
            });
    connect(DBMemoMessage, &QPlainTextEdit::textChanged, this, &TEmailForm::StoreCurrentMessage);
    connect(MaskEditPass2, &QLineEdit::editingFinished, this, &TEmailForm::MaskEditPass2Exit);
    connect(m_connection.ClearPassword, &QPushButton::clicked, this, [this] {
        // The record has to be in edit state before its password can be cleared. If that fails,
        // the error is shown and the stored password stays.
        try {
            EditFirm();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, {mbOK});
            return;
        }
        // Posted with the other settings when the window closes.
        m_connection.ClearStoredPassword(*m_firm);
    });
    for (QPushButton *button : {cancel1, cancel4})
        connect(button, &QPushButton::clicked, this, [this] {
            // Pending settings are dropped before reject, because reject leads to done, which
            // would otherwise post them. Settings already posted by Process or Send are not
            // undone.
            if (m_firm->Active() && m_firm->State() != TDataSetState::Browse)
                m_firm->Cancel();
            reject();
        });
}

// Defined here and not in the header, where TTable and TReminderMail are only declared: unique_ptr
// needs the complete types to delete them.
TEmailForm::~TEmailForm() = default;

// Must run after construction and before the window is shown. It is also what reopens the tables,
// since done closes them.
void TEmailForm::FormCreate()
{
    TFileForm &data = PracticeData();
    // Separate table objects give the window its own position and edit state, so browsing the log
    // or cancelling an edit does not move the tables behind PracticeData.
    CloneTableSettings(*m_firm, *data.Firm);
    CloneTableSettings(*m_mail, *data.Mail);
    // LoadLog reads the table from first to last, so this index decides the order of the grid's
    // rows.
    m_mail->SetIndexName(QStringLiteral("DATE"));
    m_firm->Open();
    m_firm->First();
    m_mail->Open();
    // Comes before the edits are filled, so that they show whatever defaults it has put into the
    // record.
    TReminderMail::WriteDefaults(*m_firm);
    // setPlainText emits textChanged just as typing does. Without the flag, filling the heading
    // and footer would put the practice record into edit state as soon as the window opens.
    m_loading = true;
    const auto text = [&](const char *field) {
        return m_firm->FieldByName(QLatin1String(field)).AsString();
    };
    m_connection.Load(*m_firm);
    DBMemoHeading->setPlainText(text("EMAIL_HEAD"));
    DBMemoFooter->setPlainText(text("EMAIL_FOOT"));
    m_loading = false;
    MaskEditDate1->setText(DateToShortText(Today()));
    // The proposed range ends 30 days ahead: opened on March 1, it runs from March 1 to March 31.
    MaskEditDate2->setText(DateToShortText(Today().addDays(30)));
    CheckBoxDesc->setChecked(true);
    PageControl1->setCurrentWidget(TabSheet1);
    LoadLog();
}

bool TEmailForm::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the two provider edits only. F5 there opens the same list as the
    // button beside the edit, and returning true keeps the key from being handled again.
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5
        && (watched == MaskEditProvider1 || watched == MaskEditProvider2)) {
        PickProvider(watched == MaskEditProvider1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Leads the user through the fields: an accepted "From" moves on to "To", and "To" moves on to the
// first date even when its list was cancelled. The chosen code is read from the current record of
// the shared employee table, so it must be fetched right after the list closes.
void TEmailForm::PickProvider(bool first)
{
    QLineEdit *edit = first ? MaskEditProvider1 : MaskEditProvider2;
    if (PickFromRegisteredList(5, edit) == PickAccepted) {
        const QString code =
            PracticeData().Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
        edit->setText(code);
        if (first) {
            // An empty "To" takes the same code, giving a range of one provider; a code already
            // entered there is kept.
            if (MaskEditProvider2->text().trimmed().isEmpty())
                MaskEditProvider2->setText(code);
            MaskEditProvider2->setFocus();
        }
    }
    if (!first)
        MaskEditDate1->setFocus();
}

void TEmailForm::SpellFirmText(QPlainTextEdit *memo)
{
    // Edit state is entered before the checker opens, so a failure is reported here and no
    // correction is made to text that could not be saved. The corrections themselves reach the
    // record through the memo's Bind.
    try {
        EditFirm();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(memo);
}

void TEmailForm::SpellMessage()
{
    const int row = DBGrid1->currentRow();
    // The spelling check needs a selected row whose record can still be found and has an address;
    // otherwise the button does nothing.
    if (row < 0 || row >= m_rows.size() || !m_mail->GotoRecord(m_rows[row])
        || m_mail->FieldByName(QStringLiteral("ADDRESS")).AsString().trimmed().isEmpty())
        return;
    // The checked text is stored as the memo changes, like typing into it.
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(DBMemoMessage);
}

// Called on each change, so it enters edit state only from browse. Later changes join the edit
// that is already open, and one Post or Cancel settles them all.
void TEmailForm::EditFirm()
{
    if (m_firm->State() == TDataSetState::Browse)
        m_firm->Edit();
}

// Does nothing for a closed table or one without a pending edit, so callers need no check of their
// own. Errors from Post are left to the caller to catch.
void TEmailForm::PostFirm()
{
    if (m_firm->Active() && m_firm->State() != TDataSetState::Browse)
        m_firm->Post();
}

// textEdited is emitted for typing but not for setText, so only the user's own changes are stored
// here. The text is trimmed in the field while the edit keeps it as typed.
void TEmailForm::Bind(QLineEdit *edit, const char *field)
{
    connect(edit, &QLineEdit::textEdited, this, [this, edit, field] {
        if (m_loading || !m_firm->Active())
            return;
        EditFirm();
        m_firm->FieldByName(QLatin1String(field)).SetValue(edit->text().trimmed());
    });
}

void TEmailForm::Bind(QPlainTextEdit *edit, const char *field)
{
    // A plain text edit has no signal for user edits alone; this one also follows setPlainText,
    // which makes the m_loading test necessary. The text is stored untrimmed, so blank lines and
    // indents survive.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, field] {
        if (m_loading || !m_firm->Active())
            return;
        EditFirm();
        m_firm->FieldByName(QLatin1String(field)).SetAsString(edit->toPlainText());
    });
}

// Rebuilds the grid and m_rows from the mail table. It has to run after records were added,
// deleted or sent, because both lists are only a copy, and it puts the selection back on the first
// row.
void TEmailForm::LoadLog()
{
    m_loading = true;
    // Emptied before the grid, so that a current-cell signal sent while rows are removed finds no
    // record number and cannot move the table.
    m_rows.clear();
    DBGrid1->setRowCount(0);
    for (m_mail->First(); !m_mail->Eof(); m_mail->Next()) {
        const int row = DBGrid1->rowCount();
        DBGrid1->insertRow(row);
        // Appended once for each inserted row, which keeps m_rows[row] the record number of grid
        // row "row". Sorting or removing rows in the grid alone would break that link.
        m_rows << m_mail->RecNo();
        const auto date = [&](const char *field) {
            const QDate value = m_mail->FieldByName(QLatin1String(field)).AsDate();
            // A message without a valid date, such as one with no MAIL_DATE yet, gets an empty
            // cell.
            return value.isValid() ? DateToShortText(value) : QString();
        };
        const QStringList cells{date("DATE"), date("MAIL_DATE"),
                                m_mail->FieldByName(QStringLiteral("NAME")).AsString(),
                                m_mail->FieldByName(QStringLiteral("PATIENT")).AsString(),
                                m_mail->FieldByName(QStringLiteral("ADDRESS")).AsString()};
        for (int column = 0; column < cells.size(); ++column)
            DBGrid1->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_loading = false;
    if (DBGrid1->rowCount() > 0)
        DBGrid1->selectRow(0);
    // Needed for an empty log, where no row is selected and no signal would clear the memo of the
    // message shown before.
    ShowCurrentMessage();
}

void TEmailForm::ShowCurrentMessage()
{
    const int row = DBGrid1->currentRow();
    // The old value is put back at the end instead of false, because this can run from a signal
    // inside LoadLog, which still needs the flag set.
    const bool loading = m_loading;
    m_loading = true;
    if (row >= 0 && row < m_rows.size() && m_mail->GotoRecord(m_rows[row]))
        DBMemoMessage->setPlainText(m_mail->FieldByName(QStringLiteral("MESSAGE")).AsString());
    else
        DBMemoMessage->clear();
    m_loading = loading;
}

// Runs on each change of the message memo and posts it right away, so there is no pending message
// edit to settle when the row changes or the window closes.
void TEmailForm::StoreCurrentMessage()
{
    const int row = DBGrid1->currentRow();
    // The table's position is not tied to the grid, as LoadLog leaves it past the last record. The
    // record is therefore looked up by its number before it is edited.
    if (m_loading || row < 0 || row >= m_rows.size() || !m_mail->GotoRecord(m_rows[row]))
        return;
    try {
        m_mail->Edit();
        m_mail->FieldByName(QStringLiteral("MESSAGE")).SetAsString(DBMemoMessage->toPlainText());
        m_mail->Post();
    } catch (const EDatabaseError &error) {
        // A failed Post can leave the record in edit state. The edit is dropped before the dialog
        // opens, and the typed text remains in the memo.
        if (m_mail->State() != TDataSetState::Browse)
            m_mail->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
}

// Creates messages for the chosen dates and providers, then shows them in the log page. Nothing is
// sent here; that takes the Send button.
void TEmailForm::BitBtnOKClick()
{
    int made = 0;
    try {
        // Pending settings, among them the heading and footer, are posted before the same table is
        // handed to Process.
        PostFirm();
        const QString from = DateText(MaskEditDate1);
        const QString to = DateText(MaskEditDate2);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the window repaint during a long run. Clicks and keys are held back, so Process
        // cannot be pressed again while it is still working.
        m_reminders->Progress = [](int) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        made = m_reminders->Process(EditTextToDate(from), EditTextToDate(to),
                                    MaskEditProvider1->text(), MaskEditProvider2->text(),
                                    CheckBoxDesc->isChecked(), *m_firm);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &error) {
        // PostFirm can fail before the wait cursor was set, so it is removed only if there is one.
        // Leaving it would keep the whole application on the wait cursor.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        // Database errors carry their text as a QString in Message; other exceptions only have the
        // bytes of what, which are converted from the local encoding.
        const auto *database = dynamic_cast<const EDatabaseError *>(&error);
        TranslatedMessageDlg(database ? database->Message() : QString::fromLocal8Bit(error.what()),
                             mtError, {mbOK});
        return;
    }
    TranslatedMessageDlg(QString::number(made) + QStringLiteral(" new messages ready to send."),
                         mtInformation, {mbOK});
    LoadLog();
    PageControl1->setCurrentWidget(TabSheet4);
}

// Posts the settings and reads them back before anything is sent, so a connection field just typed
// is used by this send. The result arrives later through the Failed and Finished callbacks.
void TEmailForm::BitBtnSendClick()
{
    TMailSettings settings;
    try {
        PostFirm();
        settings = PracticeMailSettings(*m_firm);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        return;
    }
    // Checked before the callbacks are set, so a send in progress keeps its own.
    if (m_reminders->Sending())
        return;
    m_reminders->Failed = [](const QString &text) {
        TranslatedMessageDlg(text, mtError, {mbOK});
    };
    // The reminder object goes with this window, and a send's answers with it.
    m_reminders->Finished = [this](int) { SendEnded(); };
    BitBtnSend->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // If Send throws, SendEnded is called from the handler to bring back the button and the
    // cursor.
    try {
        m_reminders->Send(settings);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
        SendEnded();
    }
}

// Common end of a send, whether it finished or could not start. The log is read again so that
// changed records, such as a new sent date, appear in the grid.
void TEmailForm::SendEnded()
{
    BitBtnSend->setEnabled(true);
    unsetCursor();
    LoadLog();
}

void TEmailForm::DeleteMessage()
{
    const int row = DBGrid1->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    // Anything but Yes, including closing the question, leaves the log as it is.
    if (TranslatedMessageDlg(QStringLiteral("Delete selected e-mail?"), mtConfirmation,
                             {mbYes, mbNo, mbCancel}) != mrYes)
        return;
    // If the record can no longer be found, nothing is deleted and the reload below removes its
    // row.
    if (m_mail->GotoRecord(m_rows[row]))
        m_mail->Delete();
    LoadLog();
}

void TEmailForm::ClearAllMessages()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete all e-mail history?"), mtConfirmation,
                             {mbYes, mbNo, mbCancel}) != mrYes)
        return;
    m_mail->First();
    // There is no Next here: the loop relies on Delete leaving the table on the following record.
    // With three messages the body runs three times; an added Next would skip every second one.
    while (!m_mail->Eof())
        m_mail->Delete();
    LoadLog();
}

void TEmailForm::MaskEditPass2Exit()
{
    QString password;
    // An empty entry is ignored, so passing through the edit does not erase the stored password.
    // Erasing is left to the ClearPassword button.
    if (!m_connection.ReadPassword(password) || password.isEmpty())
        return;
    try {
        EditFirm();
        // Changes only the record being edited; it is posted with the other settings.
        StoreMailPassword(*m_firm, password);
        m_connection.ClearPassword->setEnabled(true);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
}

// QDialog's accept and reject both end here, so Escape and the title bar's close button post
// pending settings too. The Cancel buttons avoid that by cancelling the edit first.
void TEmailForm::done(int result)
{
    try {
        PostFirm();
    } catch (const EDatabaseError &error) {
        // Without this the record would still be in edit state when the table is closed below. The
        // window closes even though the settings could not be saved.
        m_firm->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, {mbOK});
    }
    m_firm->Close();
    m_mail->Close();
    QDialog::done(result);
}
