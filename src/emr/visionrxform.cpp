/*
 * Holds what the spectacles and contact lens prescription windows share: the table row, its
 * binder, the buttons, and the helpers with which each window builds and registers its controls.
 * The opener sets PatientCode and RxRecNo, then FormSetup opens a table of its own and takes the
 * row into edit or appends a new one. From there eventFilter drives the entry: it fills lists on
 * focus, accepts looked-up codes and runs the right-to-left rules on exit. OK posts the row, while
 * closing in any other way cancels what is still in edit. Handlers that change the row go through
 * EditRow first.
 */
#include "emr/visionrxform.h"

#include "billing/billingform.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/dictationform.h"
#include "emr/formcontactlens.h"
#include "emr/formspectacles.h"
#include "emr/rxbillnow.h"
#include "emr/signrx.h"
#include "emr/visionrxwindows.h"
#include "framework/codelist.h"
#include "framework/contactlist.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/picklist.h"
#include "framework/spellingform.h"
#include "framework/tableviews.h"
#include "framework/translation.h"
#include "framework/windowplacement.h"
#include "reports/customprintform.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using billing::Editing;

namespace {

// These two fields get the date keys and are written with SetDateField; a date edit on any other
// field is written as plain text.
bool IsDateField(const QString &field)
{
    return field == u"DATE" || field == u"EXPIRATION";
}

QToolButton *SmallButton(QWidget *parent, const QString &name, const QString &text,
                         const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    // Without focus of its own, a click on the button leaves the focus in the edit beside it, so
    // the edit's exit rules do not run just because its button was pressed.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TVisionRxForm::TVisionRxForm(TRxKind kind, const QString &caption, QWidget *parent)
    : TMdiChildForm(parent), m_kind(kind), m_caption(caption)
{
    setWindowTitle(caption);
    TableRx = new TTable(nullptr, this);
    TableRx->setObjectName(QStringLiteral("TableRx"));
    TablePatient = new TTable(nullptr, this);
    TablePatient->setObjectName(QStringLiteral("TablePatient"));
    TableClient = new TTable(nullptr, this);
    TableClient->setObjectName(QStringLiteral("TableClient"));
    // Runs when OpenRow appends. PatientCode is read at that moment and not when the window is
    // made, so the opener must set it before FormSetup.
    TableRx->OnNewRecord = [this](TTable &rx) {
        SetNewRxDefaults(rx, m_kind, PatientCode, Today());
    };
    // Every post through this table, whether from OK or Print, stamps the signed-on employee on
    // the row.
    TableRx->BeforePost = [](TTable &rx) {
        rx.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(CurrentEmployee);
    };
    // Has to exist before the first Register call, which binds each control to it.
    DSRx = new TFieldBinder(TableRx, this);
    DSRx->OnError = [this](const QString &message) { ShowError(message); };
    AutoFill = CreateAutoFillPanel(this);

    LabelRx = new QLabel(QStringLiteral("RX"), this);
    LabelRx->setObjectName(QStringLiteral("LabelRx"));
    // The notes and their dictation button are made here, while NotesBox later puts them into the
    // layout of the particular window.
    DBMemoNotes = new QPlainTextEdit(this);
    Register(QStringLiteral("NOTES"), DBMemoNotes);
    SpeedButtonDictation = SmallButton(this, QStringLiteral("SpeedButtonDictation"),
                                       QStringLiteral("Mic"), QStringLiteral("Dictation"));
    connect(SpeedButtonDictation, &QToolButton::clicked, this,
            &TVisionRxForm::SpeedButtonDictationClick);

    // Takes any callable as the handler; with the window as the connection's context, the
    // connection ends when the window is destroyed.
    const auto button = [this](const char *name, const QString &caption, auto handler) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    BitBtnOK = button("BitBtnOK", QStringLiteral("&OK"), [this] { BitBtnOKClick(); });
    BitBtnCancel =
        button("BitBtnCancel", QStringLiteral("&Cancel"), [this] { BitBtnCancelClick(); });
    BitBtnPrint = button("BitBtnPrint", QStringLiteral("&Print"), [this] { BitBtnPrintClick(); });
    BitBtnSpelling =
        button("BitBtnSpelling", QStringLiteral("&Spelling"), [this] { BitBtnSpellingClick(); });
    BitBtnHelp = button("BitBtnHelp", QStringLiteral("&Help"), [] { RunHelp(); });
    BitBtnBillNow = button("BitBtnBillNow", QStringLiteral("Create Bill &Now"),
                           [this] { BitBtnBillNowClick(); });
    BitBtnSign = button("BitBtnSign", QStringLiteral("Sign R&X"), [this] { BitBtnSignClick(); });
    ButtonOneYear = button("ButtonOneYear", QStringLiteral("1 Year"), [this] { ExpiresInYears(1); });
    ButtonOneYear->setToolTip(QStringLiteral("Expires in one year"));
    ButtonTwoYears =
        button("ButtonTwoYears", QStringLiteral("2 Years"), [this] { ExpiresInYears(2); });
    ButtonTwoYears->setToolTip(QStringLiteral("Expires in two years"));
}

TVisionRxForm::~TVisionRxForm() = default;

void TVisionRxForm::FormCreate()
{
    // Zero stands for a new prescription: OpenRow only looks for a record when the number is above
    // zero.
    RxRecNo = 0;
}

QComboBox *TVisionRxForm::Box(const QString &field) const
{
    // The cast gives null when the field's control is of another kind, so callers test the result
    // before using it.
    return qobject_cast<QComboBox *>(Control(field));
}

QLineEdit *TVisionRxForm::Edit(const QString &field) const
{
    return qobject_cast<QLineEdit *>(Control(field));
}

// Each entry control has to pass through here. The two maps lead from field to control and back,
// the event filter brings its focus and keys to this window, and the binder ties it to the field
// of the same name. The field name also becomes the object name.
void TVisionRxForm::Register(const QString &field, QWidget *control)
{
    control->setObjectName(field);
    m_controls.insert(field, control);
    m_fieldOf.insert(control, field);
    control->installEventFilter(this);
    DSRx->Bind(control, field);
}

QComboBox *TVisionRxForm::ValueBox(const QString &field, const QStringList &items,
                                   bool listOnEntry, bool signedValue)
{
    auto *box = new QComboBox(this);
    // Editable without insertion: a value missing from the list can be typed, but it is not added
    // to the list.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // With listOnEntry the items wait in m_lists until the box first gets the focus, when FillList
    // puts them in; otherwise they are there from the start.
    if (listOnEntry)
        m_lists.insert(box, items);
    else
        box->addItems(items);
    // The mark is for FormSetup, which locks the signed controls of a prescription that has been
    // signed.
    if (signedValue)
        MarkRxSignedControl(box);
    Register(field, box);
    return box;
}

QComboBox *TVisionRxForm::ListBox(const QString &field, TRxList list, bool signedValue)
{
    return ValueBox(field, RxValueList(list), true, signedValue);
}

QLineEdit *TVisionRxForm::TextEdit(const QString &field)
{
    auto *edit = new QLineEdit(this);
    Register(field, edit);
    return edit;
}

// Returns the holder for the layout, while the edit inside it is the control registered under the
// field, so Edit(field) finds the edit itself.
QWidget *TVisionRxForm::CodeEdit(const QString &field, const TCodeEditOptions &options)
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    auto *edit = new QLineEdit(holder);
    Register(field, edit);
    m_codeEdits.insert(edit, options);
    auto *list = SmallButton(holder, QStringLiteral("SpeedButton") + field, QStringLiteral("..."),
                             options.ButtonHint);
    row->addWidget(edit, 1);
    row->addWidget(list);
    connect(list, &QToolButton::clicked, this, [this, field] { PickCodeFor(field); });
    // The options are captured by copy, since the reference passed in may be gone by the time the
    // user types.
    connect(edit, &QLineEdit::textEdited, this, [this, edit, options] {
        // Text set by code starts no lookup.
        if (!edit->hasFocus())
            return;
        TFileForm &files = PracticeData();
        // Address codes are looked up among the contacts, all other kinds in the code table.
        TTable *table = options.Kind == TCodeKind::Address ? files.Contact : files.Code;
        try {
            AutoFillLookup(edit, table, QString(), options.PanelPosition, AutoFill);
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
        }
    });
    return holder;
}

// The edit is what gets registered; the holder only keeps it together with its calendar and spin
// buttons. With writeOnPick a date from the calendar goes into the row at once, and with
// spinNeedsText the spin buttons leave an empty date alone.
QWidget *TVisionRxForm::DateEdit(const QString &field, bool signedValue, bool writeOnPick,
                                 bool spinNeedsText)
{
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    auto *edit = new QLineEdit(holder);
    if (signedValue)
        MarkRxSignedControl(edit);
    Register(field, edit);
    if (IsDateField(field))
        AttachDateEditKeys(edit);
    auto *calendar = SmallButton(holder, QStringLiteral("Calendar") + field, QStringLiteral("..."),
                                 QStringLiteral("Select date [F5]"));
    auto *down = SmallButton(holder, QStringLiteral("SpinDown") + field, QStringLiteral("-"),
                             QStringLiteral("Select next/previous date [+/-]"));
    auto *up = SmallButton(holder, QStringLiteral("SpinUp") + field, QStringLiteral("+"),
                           QStringLiteral("Select next/previous date [+/-]"));
    row->addWidget(edit, 1);
    row->addWidget(calendar);
    row->addWidget(down);
    row->addWidget(up);
    connect(calendar, &QToolButton::clicked, this, [this, field, writeOnPick] {
        // The picked text is only in the edit after this call, so it takes WriteAll to bring it
        // into the row, and that only while the row is in edit.
        PickDateFor(field);
        if (writeOnPick && Editing(*TableRx))
            DSRx->WriteAll();
    });
    // Kept as a property on the edit, where SpinDate reads it; an edit without the property counts
    // as false.
    if (spinNeedsText)
        edit->setProperty("spinNeedsText", true);
    connect(down, &QToolButton::clicked, this, [this, field] { SpinDate(field, false); });
    connect(up, &QToolButton::clicked, this, [this, field] { SpinDate(field, true); });
    return holder;
}

// Row 0 holds the captions and column 0 the eyes, so the lens columns start at 1, with OD in row 1
// and OS in row 2. A column with Fixed items shows them from the start; one without takes its list
// on first entry. All these boxes are marked as signed values.
QGridLayout *TVisionRxForm::LensTable(const QList<TLensColumn> &columns)
{
    auto *lens = new QGridLayout;
    lens->addWidget(new QLabel(QStringLiteral("OD"), this), 1, 0);
    lens->addWidget(new QLabel(QStringLiteral("OS"), this), 2, 0);
    int column = 1;
    for (const TLensColumn &c : columns) {
        lens->addWidget(new QLabel(QLatin1String(c.Caption), this), 0, column);
        int row = 1;
        for (const char *field : {c.Od, c.Os}) {
            QComboBox *box = c.Fixed.isEmpty()
                                 ? ListBox(QLatin1String(field), c.List, true)
                                 : ValueBox(QLatin1String(field), c.Fixed, false, true);
            lens->addWidget(box, row++, column);
        }
        ++column;
    }
    return lens;
}

// Only places the controls made in the constructor; putting them into this layout makes the holder
// their parent.
QWidget *TVisionRxForm::NotesBox()
{
    auto *holder = new QWidget(this);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(m_kind == TRxKind::Spectacles ? QStringLiteral("NOTES")
                                                              : QStringLiteral("Notes"),
                               holder));
    head->addStretch();
    head->addWidget(SpeedButtonDictation);
    layout->addLayout(head);
    layout->addWidget(DBMemoNotes, 1);
    return holder;
}

// The buttons exist already, and each window only chooses the captions for printing and billing.
// The two expiry buttons are not in this row.
QWidget *TVisionRxForm::ButtonRow(const QString &printCaption, const QString &billCaption)
{
    BitBtnPrint->setText(printCaption);
    BitBtnBillNow->setText(billCaption);
    auto *holder = new QWidget(this);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {BitBtnOK, BitBtnCancel, BitBtnPrint, BitBtnSpelling, BitBtnHelp,
                           BitBtnBillNow, BitBtnSign})
        row->addWidget(b);
    return holder;
}

void TVisionRxForm::OnRightExit(const QString &rightField, const QString &leftField,
                                std::function<void(const QString &text)> rule)
{
    // The right control is looked up now and so must be registered before this call. The left one
    // is looked up only when the rule runs, so it may be built later.
    QWidget *right = Control(rightField);
    m_exitRules.insert(right, [this, right, leftField, rule] {
        const auto textOf = [](QWidget *w) {
            if (auto *box = qobject_cast<QComboBox *>(w))
                return box->currentText();
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                return edit->text();
            return QString();
        };
        const QString text = textOf(right);
        // The left eye is only filled while it is empty. With "-1.25" on the right and nothing on
        // the left the rule runs; with "-1.00" already on the left it does not, so an entered
        // value is never overwritten.
        if (text.isEmpty() || !textOf(Control(leftField)).isEmpty())
            return;
        if (!EditRow())
            return;
        rule(text);
    });
}

// The plain form of the rule: the right eye's text goes to the left field unchanged.
void TVisionRxForm::CopyOnExit(const QString &rightField, const QString &leftField)
{
    OnRightExit(rightField, leftField,
                [this, leftField](const QString &text) { SetField(leftField, text); });
}

// On failure the window has already been closed when this returns false. PatientCode and RxRecNo
// must be set before the call, since opening the row uses them.
bool TVisionRxForm::FormSetup()
{
    try {
        // The window works on a table of its own with the settings of the shared one, so its edits
        // and cursor moves do not disturb other users of that table.
        CloneTableSettings(*TableRx, *PracticeData().Rx);
        TableRx->Open();
        if (!OpenRow()) {
            close();
            return false;
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        close();
        return false;
    }
    RowOpened();
    // A filled SIGNED field means the prescription is signed: the title says so and the controls
    // marked as signed values are locked. It is checked after RowOpened, once the row is current.
    if (!TableRx->FieldByName(QStringLiteral("SIGNED")).IsNull()) {
        setWindowTitle(m_caption + QStringLiteral(" - ") + TranslateText(QStringLiteral("Signed")));
        LockSignedRxControls(this);
    }
    const QString invoice = TableRx->FieldByName(QStringLiteral("INVOICE")).AsString();
    if (!invoice.isEmpty())
        LabelRx->setText(QStringLiteral("RX Number ") + invoice);
    FitFormToScreen(this);
    ShowMDIChild(this);
    return true;
}

bool TVisionRxForm::OpenRow()
{
    // An existing prescription is taken into edit at once, so its lock is held while the window is
    // open and a second workstation is told so here. Only the lock error is handled; other
    // database errors reach the handler in FormSetup.
    if (RxRecNo > 0) {
        if (!GotoRecordNumber(*TableRx, RxRecNo)) {
            ShowError(QStringLiteral("Record in use."));
            return false;
        }
        try {
            TableRx->Edit();
        } catch (const ERecordLocked &) {
            ShowError(QStringLiteral("Record in use."));
            return false;
        }
        return true;
    }
    TableRx->Append();
    return true;
}

// Does nothing at this level. It is called after a code has gone into its field, with true from
// the list window and false from the lookup panel on leaving the edit.
void TVisionRxForm::CodeAccepted(const QString &, bool) {}

bool TVisionRxForm::EditRow()
{
    // True means the row is in edit and may be written, whether it was so before or has just been
    // taken. On false an error has been shown, or there is no open table or record.
    if (!TableRx->Active() || !TableRx->HasRecord())
        return false;
    if (Editing(*TableRx))
        return true;
    try {
        TableRx->Edit();
        return true;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
}

// Writes to the row and not to the control, so the row must be in edit; callers ask EditRow first.
void TVisionRxForm::SetField(const QString &field, const QString &text)
{
    TableRx->FieldByName(field).SetAsString(text);
}

void TVisionRxForm::ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

void TVisionRxForm::FillList(QComboBox *box)
{
    const auto it = m_lists.constFind(box);
    // A box without a waiting list, or one already filled, is left as it is, so the list goes in
    // only once.
    if (it == m_lists.cend() || box->count() > 0)
        return;
    // Adding items to an empty box selects the first one and overwrites the text, so the text is
    // saved, the selection cleared and the text put back. The blocker keeps these steps from
    // looking like a change by the user.
    const QSignalBlocker blocker(box);
    const QString text = box->currentText();
    box->addItems(*it);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

bool TVisionRxForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        // Focus that leaves or returns with the whole window neither enters nor leaves.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return TMdiChildForm::eventFilter(watched, event);
    }
    if (type == QEvent::FocusIn && widget) {
        if (auto *box = qobject_cast<QComboBox *>(widget)) {
            FillList(box);
            const QString field = m_fieldOf.value(box);
            // Entering RX02 or RX08 gives an empty RX02 the value "Sph". A window without an RX02
            // box skips this, and EditRow comes last so that the row is only taken when there is
            // something to write.
            if ((field == u"RX02" || field == u"RX08") && Box(QStringLiteral("RX02"))
                && Box(QStringLiteral("RX02"))->currentText().isEmpty() && EditRow())
                SetField(QStringLiteral("RX02"), QStringLiteral("Sph"));
        }
    } else if (type == QEvent::FocusOut && widget) {
        // Leaving a code edit with the lookup panel still open accepts the panel's entry. What was
        // typed is written to the row first, so the accepted code goes in after it and is the one
        // that stays.
        if (m_codeEdits.contains(widget) && AutoFill.PanelAutoFill->isVisible()) {
            const QString field = m_fieldOf.value(widget);
            try {
                DSRx->WriteAll();
                AutoFillAcceptField(*TableRx, field, AutoFill.PanelAutoFill);
                CodeAccepted(field, false);
            } catch (const EDatabaseError &error) {
                ShowError(error.Message());
            }
        }
        // Runs after the lookup has been accepted. Errors are caught here because an exception
        // must not pass through Qt's event delivery.
        const auto rule = m_exitRules.constFind(widget);
        if (rule != m_exitRules.cend()) {
            try {
                (*rule)();
            } catch (const EConvertError &error) {
                ShowError(error.Message());
            } catch (const EDatabaseError &error) {
                ShowError(error.Message());
            }
        }
    } else if (type == QEvent::KeyPress && widget && m_codeEdits.contains(widget)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F5) {
            PickCodeFor(m_fieldOf.value(widget));
            return true;
        }
        // Escape is used up only when it closes the panel; with no panel open it goes on to its
        // normal handling.
        if (key == Qt::Key_Escape && AutoFill.PanelAutoFill->isVisible()) {
            AutoFill.PanelAutoFill->hide();
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Reached from the edit's button and from F5. A field without a line edit is ignored.
void TVisionRxForm::PickCodeFor(const QString &field)
{
    QLineEdit *edit = Edit(field);
    if (!edit)
        return;
    const TCodeEditOptions options = m_codeEdits.value(edit);
    edit->setFocus();
    // Hidden before the list window opens, since otherwise the edit losing its focus would accept
    // the panel's entry through eventFilter.
    AutoFill.PanelAutoFill->hide();
    TFileForm &files = PracticeData();
    try {
        int result = 0;
        QString code;
        // Both lists leave the chosen record current in the shared table, from which the code is
        // read whatever the result. It is only used once the result is known to be PickAccepted.
        if (options.Kind == TCodeKind::BillingCode) {
            auto list = FreshLocalisedWindow<TCodeList>(this);
            result = list->PickCode(edit->text(), 0);
            code = files.Code->FieldByName(QStringLiteral("CODE")).AsString();
            list.Reset();
        } else {
            auto list = FreshLocalisedWindow<TContactList>(this);
            result = list->PickContact(edit->text(), options.ContactView, 0);
            code = files.Contact->FieldByName(QStringLiteral("CODE")).AsString();
        }
        if (result != PickAccepted || !EditRow())
            return;
        SetField(field, code.trimmed());
        CodeAccepted(field, true);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TVisionRxForm::PickDateFor(const QString &field)
{
    QLineEdit *edit = Edit(field);
    if (!edit)
        return;
    edit->setFocus();
    QString text = edit->text();
    // PickDate starts from the text in the edit, and a text that cannot be converted to a date
    // ends here with the message.
    try {
        PickDate(text);
    } catch (const EConvertError &error) {
        ShowError(error.Message());
        return;
    }
    // A blank date from the picker leaves the edit as it was.
    if (text == BlankDate)
        return;
    // Selecting all and inserting replaces the whole text like typing does and keeps the edit's
    // undo history, which setText would clear.
    edit->selectAll();
    edit->insert(text);
}

void TVisionRxForm::SpinDate(const QString &field, bool up)
{
    QLineEdit *edit = Edit(field);
    if (!edit || !EditRow())
        return;
    // An edit made with spinNeedsText does not start from a date of its own: while it is empty the
    // spin buttons do nothing.
    if (edit->property("spinNeedsText").toBool() && edit->text().trimmed().isEmpty())
        return;
    // The helper changes the edit's text; only when it reports a change is the new text written to
    // the row.
    if (!(up ? DateEditNextDay(edit) : DateEditPrevDay(edit)))
        return;
    try {
        if (IsDateField(field))
            SetDateField(*TableRx, field, edit->text());
        else
            SetField(field, edit->text());
    } catch (const EConvertError &error) {
        ShowError(error.Message());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TVisionRxForm::ExpiresInYears(int years)
{
    QLineEdit *exam = Edit(QStringLiteral("DATE"));
    if (!exam || !EditRow())
        return;
    try {
        // The expiry counts from the exam date as it stands in the edit, not from today. A text
        // that cannot be converted shows the error and leaves EXPIRATION unchanged.
        const QDate date = ShortTextToDate(exam->text().trimmed());
        TableRx->FieldByName(QStringLiteral("EXPIRATION")).SetAsDate(RxExpiry(date, years));
    } catch (const EConvertError &error) {
        ShowError(error.Message());
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TVisionRxForm::BitBtnOKClick()
{
    try {
        // A value the binder refuses keeps the window open with the row still in edit. EAbort also
        // keeps it open, but without a message from here.
        if (Editing(*TableRx)) {
            if (!DSRx->WriteAll())
                return;
            TableRx->Post();
        }
    } catch (const EAbort &) {
        return;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    // Read before close, because closeEvent closes the table; the other views are refreshed only
    // once the row is posted and this window has let go of it.
    const QString tableName = TableRx->TableName();
    close();
    if (!tableName.isEmpty())
        RefreshTableViews(tableName);
}

void TVisionRxForm::BitBtnCancelClick()
{
    // The row is given up before the window closes; closeEvent would cancel it too if it were
    // still in edit.
    if (TableRx->Active() && Editing(*TableRx))
        TableRx->Cancel();
    close();
}

QString TVisionRxForm::ReportCode() const
{
    return m_kind == TRxKind::ContactLens ? QStringLiteral("CONTACTRX")
                                          : QStringLiteral("VISIONRX");
}

TCustomPrintForm *TVisionRxForm::BitBtnPrintClick()
{
    // The print window is opened first and returned on every path after that. It is tied to this
    // prescription only at the end, when the row has been saved.
    TCustomPrintForm *print = OpenCustomPrint(ReportCode());
    if (!print || !TableRx->Active())
        return print;
    if (Editing(*TableRx)) {
        if (TranslatedMessageDlg(QStringLiteral("Printing will also save changes to this "
                                                "record. Do you wish to continue?"),
                                 mtConfirmation, mbYes | mbNo)
            != mrYes)
            return print;
        try {
            // Printing works on the saved record, so the changes are written and posted first. A
            // refused value or an error leaves SingleRecord unset.
            if (!DSRx->WriteAll())
                return print;
            TableRx->Post();
        } catch (const EDatabaseError &error) {
            ShowError(error.Message());
            return print;
        }
    }
    print->Run.SingleRecord = TableRx->RecNo();
    return print;
}

TBillingForm *TVisionRxForm::BitBtnBillNowClick()
{
    if (!TableRx->Active() || !TableRx->HasRecord())
        return nullptr;
    TBillingForm *window = nullptr;
    try {
        // Typed values have to be in the row before BillRxNow reads its billing codes from it; a
        // refused value stops the billing.
        if (Editing(*TableRx) && !DSRx->WriteAll())
            return nullptr;
        window = BillRxNow(*TableRx, RxBillCodeFields(m_kind), *TablePatient, *TableClient,
                           PatientCode);
    } catch (const EAbort &) {
        return nullptr;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return nullptr;
    }
    if (!window) {
        // A posted row is held again, as the window holds it until it closes.
        if (TableRx->Active() && TableRx->HasRecord() && !Editing(*TableRx))
            EditRow();
        return nullptr;
    }
    // The bill's window is kept and this one closed before the focus is set, so the focus ends up
    // in the billing window.
    BillNowWindow = window;
    close();
    window->BitBtnNew->setFocus();
    return window;
}

void TVisionRxForm::BitBtnSignClick()
{
    try {
        // Written first, so that the signature is put on the row with what was just typed.
        DSRx->WriteAll();
        SignRx(*TableRx, RxSignColumns(m_kind), CurrentEmployee);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TVisionRxForm::BitBtnSpellingClick()
{
    // The spelling window is made on first use and tested afterwards, as it may still not be
    // there. Only the notes are checked.
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(DBMemoNotes);
}

void TVisionRxForm::SpeedButtonDictationClick()
{
    QString dictated;
    if (!TakeDictation(this, dictated, windowTitle()) || !EditRow())
        return;
    // The typed notes go into the row before NOTES is read back. Without this the dictated text
    // would be added to the older notes and typing not yet written would be lost.
    DSRx->WriteAll();
    const QString notes = TableRx->FieldByName(QStringLiteral("NOTES")).AsString();
    SetField(QStringLiteral("NOTES"), AddDictation(notes, dictated));
}

void TVisionRxForm::closeEvent(QCloseEvent *event)
{
    AutoFill.PanelAutoFill->hide();
    if (TableRx->Active()) {
        // Whatever is still in edit here is dropped, which is why OK and Print post the row
        // themselves. Cancelling comes before the table is closed.
        if (Editing(*TableRx))
            TableRx->Cancel();
        TableRx->Close();
    }
    HideMDIChild(this, event);
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
    // Deleted later and not at once, because the close event is still being handled and callers
    // such as BitBtnOKClick go on after close returns.
    if (ReleaseOnClose)
        deleteLater();
}

// Hands over a function that opens either window from a request, so the caller needs only the
// request and gets back a plain widget.
void RegisterVisionRxWindows()
{
    SetVisionRxWindows([](QWidget *owner, const TVisionRxRequest &request) -> QWidget * {
        TVisionRxForm *window = nullptr;
        if (request.Window == TVisionRxWindow::ContactLens) {
            window = new TFormContactLens();
        } else {
            auto *spectacles = new TFormSpectacles();
            window = spectacles;
        }
        AddMDIChild(window);
        ApplyFormFont(window);
        // Must come before the assignments below, since it sets RxRecNo to zero and would wipe out
        // the requested record.
        window->FormCreate();
        // Only the spectacles window has a copy mode; for contact lenses the cast gives null and
        // the request's CopyMode is not used.
        if (auto *spectacles = qobject_cast<TFormSpectacles *>(window))
            spectacles->CopyRx = request.CopyMode;
        window->PatientCode = request.PatientCode;
        window->RxRecNo = request.RxRecordNumber;
        // The patient file owns the window: it goes with it.
        if (owner)
            QObject::connect(owner, &QObject::destroyed, window, [window] { window->close(); });
        // Comes last, as it opens the row with the patient, record number and copy mode set above.
        window->FormSetup();
        return window;
    });
}
