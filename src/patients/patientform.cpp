/*
 * Drives the patient file window: one cursor, TablePatient, feeds the fields built here and the
 * tab pages made by registered factories. FormSetup opens and positions the table, scroll events
 * redraw through ShowRecord, and PostPatient saves pending input before the window moves on, opens
 * another tab for a new patient or closes. The save rules run inside the post and can refuse it,
 * which PostPatient reports as false, so its callers stop there. Closing the window closes the
 * table and clears the requested position, and a later FormSetup starts the same object again. The
 * flags Loading, Positioning, SilentPage and Closing mark changes made by the code, so that
 * handlers do not take them for the user's.
 */
#include "patients/patientform.h"

#include "data/accessrights.h"
#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/dialphone.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/picklist.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "patients/alertform.h"
#include "patients/guarantorform.h"
#include "patients/patientformprivate.h"
#include "patients/patientinsurancepage.h"
#include "patients/patientledger.h"
#include "patients/patientledgerpage.h"
#include "patients/patientlist.h"
#include "patients/patientpage.h"
#include "patients/patientrules.h"
#include "shell/audittrailform.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QHBoxLayout>
#include <QImage>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TPatientForm *PatientForm = nullptr;

namespace {

// The first test lets a patient with an empty PILOT_STAT through. Of the stored values, 2 alone is
// filtered out, so a patient with PILOT_STAT 1 stays listed and one with 2 does not.
const QString PatientFilter =
    QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')");
// Practice option: zip codes are US zip codes, checked and normalised when typed.
constexpr int UsZipOption = 88;

// The map lives inside the function so that it is built on the first call. A page may therefore
// register itself while static objects of other source files are still being initialised, whatever
// order they run in.
QMap<QString, TPatientPageFactory> &PageFactories()
{
    static QMap<QString, TPatientPageFactory> factories;
    return factories;
}

} // namespace

// The name has to equal the object name of a tab sheet, such as "TabSheetFamily". The factories
// are read once, while the window is constructed, so a registration made later does not reach an
// existing window. Registering a name twice keeps the second factory.
void RegisterPatientPage(const QString &pageName, TPatientPageFactory factory)
{
    PageFactories().insert(pageName, std::move(factory));
}

// The order matters here. The table and its binder come first because the page builders work on
// them, then the empty tab sheets, then their contents. The signal of the tab control is connected
// last, since QTabWidget already reports a current page when its first tab is added.
TPatientForm::TPatientForm(QWidget *parent) : TMdiChildForm(parent), d(new TPrivate)
{
    setObjectName(QStringLiteral("PatientForm"));
    setWindowTitle(TranslateText(QStringLiteral("Patient File")));

    TablePatient = new TTable(nullptr, this);
    TablePatient->setObjectName(QStringLiteral("TablePatient"));
    TablePatient->SetIndexName(QStringLiteral("CODE"));
    // Called after TablePatient exists, because it sets the filter on that table directly.
    // FormSetup applies the mode again each time the window is shown.
    SetDefaultSettingsMode(false);
    TablePatient->OnNewRecord = [](TTable &table) { SetNewPatientDefaults(table); };
    TablePatient->BeforePost = [this](TTable &) { TablePatientBeforePost(); };
    // The shared patient table is a cursor of its own and would go on showing the row as it was
    // before the post, so it is refreshed when open.
    TablePatient->AfterPost = [](TTable &) {
        if (FileForm && FileForm->Patient->Active())
            FileForm->Patient->Refresh();
    };
    // The entry that ends the access is written before the scroll because WriteAuditEntry reads
    // CODE from the current row. The entry that begins the next access follows from
    // TablePatientAfterScroll, once the cursor stands on the new patient.
    TablePatient->BeforeScroll = [this](TTable &) { WriteAuditEntry(2); };
    TablePatient->AfterScroll = [this](TTable &) { TablePatientAfterScroll(); };
    DSPatient = new TFieldBinder(TablePatient, this);
    DSPatient->setObjectName(QStringLiteral("DSPatient"));
    DSPatient->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };

    auto *outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1, 1);

    // The name given here does two jobs: it is the key under which BuildOtherPages looks for a
    // factory, and the key of the page in Pages. Renaming a sheet without its registration leaves
    // the tab empty.
    const auto addTab = [this](const char *name, const char *caption) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QLatin1String(name));
        PageControl1->addTab(sheet, TranslateText(QLatin1String(caption)));
        return sheet;
    };
    TabSheetPage1 = addTab("TabSheetPage1", "Page &1");
    TabSheetPage2 = addTab("TabSheetPage2", "Page &2");
    TabSheetChart = addTab("TabSheetChart", "Chart &3");
    TabSheetOptoRx = addTab("TabSheetOptoRx", "Vision R&X");
    TabSheetFamily = addTab("TabSheetFamily", "&Family");
    TabSheetHistory = addTab("TabSheetHistory", "&Ledger");
    TabSheetBilling = addTab("TabSheetBilling", "&Billing");
    TabSheetCustom = addTab("TabSheetCustom", "C&ustom");
    TabSheetNotes = addTab("TabSheetNotes", "Not&es");
    TabSheetDocuments = addTab("TabSheetDocuments", "Documen&ts");
    TabSheetRecall = addTab("TabSheetRecall", "&Reminders");
    TabSheetAppts = addTab("TabSheetAppts", "&Appointments");
    TabSheetImages = addTab("TabSheetImages", "Ima&ges");
    TabSheetEMR = addTab("TabSheetEMR", "&Visits");
    TabSheetCheckIn = addTab("TabSheetCheckIn", "Chec&k In/Out");
    // Set by hand, because no handler follows the tab control yet at this point.
    CurrentPage = TabSheetPage1;

    BuildPage1();
    BuildPage2();
    BuildCustomPage();
    BuildOtherPages();

    auto *buttons = new QHBoxLayout;
    const auto navButton = [this, buttons](const char *name, const char *text,
                                           const char *hint) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(text));
        button->setToolTip(TranslateText(QLatin1String(hint)));
        buttons->addWidget(button);
        return button;
    };
    const auto pushButton = [this, buttons](const char *name, const char *caption) {
        auto *button = new QPushButton(TranslateText(QLatin1String(caption)), this);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        return button;
    };
    buttons->addStretch(1);
    BitBtnHelp = pushButton("BitBtnHelp", "&Help");
    BitBtnOK = pushButton("BitBtnOK", "&OK");
    BitBtnCancel = pushButton("BitBtnCancel", "&Cancel");
    NavFirst = navButton("NavFirst", "|<", "Go to first patient [Ctrl + Page Up]");
    NavPrior = navButton("NavPrior", "<", "Go to previous patient [Page Up]");
    NavNext = navButton("NavNext", ">", "Go to next patient [Page Down]");
    NavLast = navButton("NavLast", ">|", "Go to last patient [Ctrl + Page Down]");
    outer->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &TPatientForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TPatientForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    connect(NavFirst, &QToolButton::clicked, this, [this] { Navigate(-2); });
    connect(NavPrior, &QToolButton::clicked, this, [this] { Navigate(-1); });
    connect(NavNext, &QToolButton::clicked, this, [this] { Navigate(1); });
    connect(NavLast, &QToolButton::clicked, this, [this] { Navigate(2); });
    // ShowPage raises SilentPage around its own switch, so this handler runs for a tab the user
    // chose and not for one the code selects.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!d->SilentPage)
            PageControl1Change();
    });

    // The context limits the keys to moments when the focus is inside this window, so another
    // window in the same main window can use them too. In default settings mode they do nothing,
    // matching the navigator buttons that FormSetup disables there.
    const auto shortcut = [this](QKeySequence keys, std::function<void()> run) {
        auto *key = new QShortcut(keys, this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [this, run] {
            if (!DefaultSettingsMode())
                run();
        });
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_PageUp), [this] { Navigate(-1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { Navigate(-2); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_PageDown), [this] { Navigate(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { Navigate(2); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F12),
             [this] { QApplication::clipboard()->setText(SummaryLine()); });
}

// The global pointer is cleared only when it still points at this window. If another patient file
// has taken its place, that one stays reachable.
TPatientForm::~TPatientForm()
{
    if (PatientForm == this)
        PatientForm = nullptr;
    delete d;
}

// A pending edit is posted first, so the trail shown includes it, and a refused post shows no
// trail. The leading :: picks the free function of the same name; without it the method would be
// looked up instead.
void TPatientForm::ShowAuditTrail()
{
    if (!PostPatient())
        return;
    ::ShowAuditTrail(TablePatient->HasRecord() ? Field(*TablePatient, "AUDIT") : QString(), this);
}

// Builds the tabs whose contents live in classes of their own. A sheet with no factory, or whose
// factory returns null, keeps an empty layout and gets no entry in Pages, so code that looks up a
// page has to allow for its absence.
void TPatientForm::BuildOtherPages()
{
    for (QWidget *sheet : {TabSheetChart, TabSheetOptoRx, TabSheetFamily, TabSheetHistory,
                           TabSheetBilling, TabSheetNotes, TabSheetDocuments, TabSheetRecall,
                           TabSheetAppts, TabSheetImages, TabSheetEMR, TabSheetCheckIn}) {
        auto *layout = new QVBoxLayout(sheet);
        const auto factory = PageFactories().constFind(sheet->objectName());
        if (factory != PageFactories().constEnd() && *factory) {
            TPatientPage *page = (*factory)(this);
            if (page) {
                // The sheet becomes the parent and therefore deletes the page along with itself.
                // AttachPatient comes last, when the page already has its place in the window and
                // in Pages.
                page->setParent(sheet);
                layout->addWidget(page);
                Pages.insert(sheet->objectName(), page);
                page->AttachPatient(TablePatient);
            }
        }
    }
}

// Puts the window into its resting state, on the first page and with no requested patient. The
// unique connection means that running this again does not make one activation refresh the record
// twice.
void TPatientForm::FormCreate()
{
    if (QMdiSubWindow *frame = MdiSubWindowOf(this))
        connect(frame, &QMdiSubWindow::aboutToActivate, this, &TPatientForm::ShowStoredBalances,
                Qt::UniqueConnection);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetChart), DentalMode);
    ShowPage(TabSheetPage1);
    MatchComboHeights(this);
    CallBack.Clear();
    HideMDIChild(this);
    GotoCode.clear();
    SavedRecordNumber = 0;
    ReturnRecordNumber = 0;
    ReleaseOnClose = false;
    CancelCloses = false;
}

// Rereads the row when the window is activated, so amounts posted elsewhere show up. It works in
// Browse state alone: during an edit or insert a refresh would get in the way of what is being
// typed. While SetUpDone is false, FormSetup or closeEvent is at work and the call does nothing.
void TPatientForm::ShowStoredBalances()
{
    if (!SetUpDone || !TablePatient->Active() || !TablePatient->HasRecord()
        || TablePatient->State() != TDataSetState::Browse)
        return;
    try {
        TablePatient->Refresh();
    } catch (const EDatabaseError &) {
        return; // the record as read stays shown
    }
    ShowRecord();
}

void TPatientForm::changeEvent(QEvent *event)
{
    TMdiChildForm::changeEvent(event);
    // Outside an MDI area the file is a window of its own.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !IsMDIChild(this))
        ShowStoredBalances();
}

void TPatientForm::SetDefaultSettingsMode(bool on)
{
    m_defaultSettingsMode = on;
    // The normal mode hides patient "0" and the rows deleted on the handheld.
    TablePatient->SetFilter(on ? QString() : PatientFilter);
    TablePatient->SetFiltered(!on);
}

// Callers set GotoCode or SavedRecordNumber first and then call this. GotoCode has precedence:
// when it is given but not found, SavedRecordNumber is not tried. With neither set, the window
// opens on the first patient by code.
void TPatientForm::FormSetup()
{
    // A caller may take the window over while a patient is being entered: that patient is
    // saved first, and a refusal keeps the window where it is.
    if (!PostPatient())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetUpDone = false;
    // With the trail off, the cursor moves made during set-up write no audit entries. It is
    // switched on again near the end, when the patient to be shown is known.
    TrailOn = false;
    UnlinkedNotesOnly = false;
    // EmployeeName also remembers codes it did not find, so the cache is emptied here to pick up
    // employees added or renamed since the last set-up.
    d->EmployeeNames.clear();
    // The mode, not whatever last touched the table, decides which patients it shows.
    SetDefaultSettingsMode(m_defaultSettingsMode);

    const bool normal = !DefaultSettingsMode();
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetOptoRx), VisionPractice);
    for (QWidget *sheet : {TabSheetNotes, TabSheetHistory, TabSheetRecall, TabSheetAppts,
                           TabSheetEMR, TabSheetCheckIn, TabSheetFamily})
        PageControl1->setTabVisible(PageControl1->indexOf(sheet), normal);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetCustom), true);
    ButtonSendEmail->setVisible(MainEmailCommandShown());

    try {
        if (!TablePatient->Active()) {
            SetDataSourcesEnabled(this, false);
            // The window uses its own cursor set up like the shared one, so browsing here does not
            // move FileForm->Patient under the lists and pages that read it.
            CloneTableSettings(*TablePatient, *FileForm->Patient);
            TablePatient->Open();
        }
        SetDataSourcesEnabled(this, true);
        ShowPage(TabSheetPage1);
        // The patient is shown once, where the set-up leaves the cursor.
        d->Positioning = true;
        // Whatever index the last use left behind, the search below starts from code order. It
        // also makes the fallback the first patient by code rather than by name or another order.
        TablePatient->SetIndexName(QStringLiteral("CODE"));
        TablePatient->First();

        if (!GotoCode.isEmpty()) {
            if (TablePatient->Locate(QStringLiteral("CODE"), {GotoCode.left(20)})) {
                // The navigator then follows the order of the patient list.
                const qint64 recno = TablePatient->RecNo();
                // The record number is taken before the index changes and used afterwards to put
                // the cursor back on the same row. Positions in the old order mean nothing in the
                // new one.
                TablePatient->SetIndexName(FileForm->Patient->IndexName());
                GotoRecordNumber(*TablePatient, recno);
            }
        } else if (SavedRecordNumber >= 1) {
            GotoRecordNumber(*TablePatient, SavedRecordNumber);
        }

        // Default settings mode edits one special record, which is created on first use. Insert
        // runs SetNewPatientDefaults through OnNewRecord, and Post runs the same save rules as for
        // a real patient, so a refusal there leaves through the handler below.
        if (!normal) {
            if (!TablePatient->Locate(QStringLiteral("CODE"), {DefaultPatientCode})) {
                TablePatient->Insert();
                TablePatient->FieldByName(QStringLiteral("CODE")).SetAsString(DefaultPatientCode);
                TablePatient->Post();
            }
        }
        for (QToolButton *nav : {NavFirst, NavPrior, NavNext, NavLast})
            nav->setEnabled(normal);
        // Lowered before ShowRecord and after the last cursor move, so set-up draws the patient
        // once and later scrolls are handled normally.
        d->Positioning = false;

        HideCodeEdit();
        ShowRecord();
        ArrangeControls();
        ShowMDIChild(this);
        PageControl1->setFocus();
        ReadCustomFieldDefs();
        TrailOn = HasClearance(PatientAccessTrailFeature);
        // The trail has just been decided, so this writes the single entry that begins access to
        // the patient now shown. closeEvent or the next scroll writes the one that ends it.
        WriteAuditEntry(1);
        SetUpDone = true;
        if (TPatientLedgerPage *ledger = LedgerPage())
            ledger->LoadLedgerSwitches();
    } catch (...) {
        // Both the flag and the wait cursor have to be undone before the exception goes on. A
        // Positioning left true would stop every later scroll from redrawing, and Qt stacks
        // override cursors, so each set needs its restore. SetUpDone stays false, which keeps
        // ShowStoredBalances quiet.
        d->Positioning = false;
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    CenterForm(this);
    KeepInsideMainWindow();
}

void TPatientForm::KeepInsideMainWindow()
{
    // The main window may be smaller than the screen the file's size is made for (its
    // first size is): the frame then takes the area its children share, and no more.
    QMdiSubWindow *frame = MdiSubWindowOf(this);
    QWidget *area = frame ? frame->parentWidget() : nullptr;
    if (!area)
        return;
    QRect place = frame->geometry();
    // Shrinking comes before moving, so that the upper bounds below cannot be negative. With an
    // area of 1200 by 700 and a frame of 1014 by 644 at 300, 100, the size stays and the frame
    // moves to 186, 56. In an area of 800 by 600 it becomes 800 by 600 at 0, 0.
    place.setSize(place.size().boundedTo(area->size()));
    place.moveLeft(qBound(0, place.left(), area->width() - place.width()));
    place.moveTop(qBound(0, place.top(), area->height() - place.height()));
    frame->setGeometry(place);
}

void TPatientForm::ArrangeControls()
{
    // A list button is as narrow as its dots (in the font it has now), so the first page
    // keeps its room for the fields and the photo in a main window of its first size.
    for (QPushButton *button : TabSheetPage1->findChildren<QPushButton *>()) {
        if (button->text() == u"...")
            button->setMaximumWidth(button->fontMetrics().horizontalAdvance(button->text())
                                    + 2 * button->fontMetrics().height());
    }
    // A screen 800 by 600 gives a window of 792 by 600, and one 1280 wide gives 1014 by 644.
    // Without a primary screen the larger case applies. FormSetup calls KeepInsideMainWindow
    // afterwards, which may reduce the frame further.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->size() : QSize(1280, 1024);
    if (available.width() < 1024)
        resize(available.width() - 8, qMin(available.height(), 644));
    else
        resize(1014, 644);
}

// Switches the tab without posting or loading anything, so it can be called from within a post, as
// TablePatientBeforePost does. A caller that needs the page's contents renewed follows it with
// UpdatePage.
void TPatientForm::ShowPage(QWidget *page)
{
    d->SilentPage = true;
    PageControl1->setCurrentWidget(page);
    d->SilentPage = false;
    CurrentPage = page;
}

void TPatientForm::PageControl1Change()
{
    CurrentPage = PageControl1->currentWidget();
    UpdatePage();
}

// Loads the page now in front. A new patient has to be stored before another page can work with
// it, so an insert is posted first and a refusal leaves the page unloaded. A pending edit of an
// existing patient is not posted here.
void TPatientForm::UpdatePage()
{
    if (!TablePatient->Active())
        return;
    if (TablePatient->State() == TDataSetState::Insert) {
        if (!PostPatient())
            return;
        HideCodeEdit();
    }
    // The pages that are not in front are told first, and only then does the current one load.
    // Without a current page they are all told.
    for (auto page = Pages.constBegin(); page != Pages.constEnd(); ++page) {
        if (*page && (!CurrentPage || page.key() != CurrentPage->objectName()))
            (*page)->OtherPageLoaded();
    }
    if (CurrentPage == TabSheetCustom) {
        TabSheetCustom->setFocus();
        ShowCustomFields();
    } else if (CurrentPage) {
        const auto page = Pages.constFind(CurrentPage->objectName());
        if (page != Pages.constEnd() && *page)
            (*page)->LoadPage();
    }
    // A cell being typed into is written before anything else happens.
    DrawGridCustom->setCurrentItem(nullptr);
}

// CodeEditShown is kept as a flag because the widget's own visibility also depends on the tab and
// the window: on a hidden tab the edit would count as not visible although a new code is still
// being entered.
void TPatientForm::HideCodeEdit()
{
    d->CodeEditShown = false;
    DBEditCode->hide();
    DBTextCode->show();
    LabelClient->show();
    // Focus moves only if the first page is really in view. Otherwise it would be pulled away from
    // the tab or window the user is working in.
    if (PageControl1->currentWidget() == TabSheetPage1 && isVisible())
        BitBtnSearch->setFocus();
}

void TPatientForm::ShowCodeEdit()
{
    d->CodeEditShown = true;
    DBTextCode->hide();
    DBEditCode->show();
    DBEditCode->setFocus();
}

bool TPatientForm::CodeEditShown() const
{
    return d->CodeEditShown;
}

// Follows each cursor move with a redraw. On any tab but the first the page is reloaded too,
// because its contents belong to the previous patient, except while the window closes.
void TPatientForm::TablePatientAfterScroll()
{
    if (d->Positioning)
        return;
    ShowRecord();
    if (CurrentPage != TabSheetPage1 && !d->Closing)
        UpdatePage();
    WriteAuditEntry(1);
}

// Copies the current row into the controls that are filled by hand, and works with no record by
// blanking them. It empties TypedDates and rewrites the date edits from the table, so a typed date
// has to go through WriteDateEdit before this is called or it is lost.
void TPatientForm::ShowRecord()
{
    ShowCodeLabels();
    if (!TablePatient->Active())
        return;
    // While this is set, WriteDateEdit, DBEditZipExit and the event filter ignore what happens to
    // the controls, so filling them does not start an edit of the patient.
    d->Loading = true;
    TTable &patient = *TablePatient;
    const bool has = patient.HasRecord();

    DBTextCode->setText(has ? Field(patient, "CODE") : QString());
    d->TypedDates.clear();
    for (const auto &[edit, field] : std::as_const(d->DateEdits)) {
        const TField date = patient.FieldByName(field);
        edit->setText(has && !date.IsNull() ? DateToShortText(date.AsDate()) : BlankDate);
    }
    for (const auto &[combo, field] : std::as_const(d->Lists)) {
        const QString code = has ? patient.FieldByName(field).AsString() : QString();
        // Lists are matched by the stored code, not by their caption. An empty field falls back to
        // an entry stored as one space, if the list has one. A code that no entry carries gives
        // index -1, which shows the list with nothing selected.
        int index = combo->findData(code);
        if (index < 0 && code.isEmpty())
            index = combo->findData(QStringLiteral(" "));
        combo->setCurrentIndex(index);
    }

    QImage photo;
    if (has)
        photo.loadFromData(patient.FieldByName(QStringLiteral("PICTURE")).AsBytes());
    if (!photo.isNull() && photo.width() > 0 && photo.height() > 0) {
        const int w = photo.width();
        const int h = photo.height();
        // The longer side fills the box and the other keeps the proportion: a photo 400 wide and
        // 200 high gets the full box width and half its height. The product is formed in 64 bits
        // so that a large picture cannot overflow it.
        d->PhotoFrame = h < w ? QSize(PatientPhotoBox, int(qint64(h) * PatientPhotoBox / w))
                              : QSize(int(qint64(w) * PatientPhotoBox / h), PatientPhotoBox);
        // The integer division can round the short side of a very long, thin picture down to 0.
        // Holding both sides at 1 or more keeps the size usable for scaling.
        DBImage1->setFixedSize(d->PhotoFrame.expandedTo(QSize(1, 1)));
        DBImage1->setPixmap(QPixmap::fromImage(photo.scaled(DBImage1->size())));
    } else {
        DBImage1->setFixedSize(PatientPhotoBox, PatientPhotoBox);
        DBImage1->clear();
    }

    LabelAge->setText(PatientAgeText(
        has ? patient.FieldByName(QStringLiteral("BIRTHDATE")).AsDate() : QDate(), Today()));
    LabelClient->setVisible(true);

    // The same captions as the ledger tab shows under its ledger.
    const TAccountCaptions captions = AccountCaptions(patient);
    LabelClient->setText(captions.Client);
    LabelBalance->setText(
        has ? MoneyText(patient.FieldByName(QStringLiteral("BALANCE")).AsMoney()) : QString());
    LabelFamilyBalance->setText(captions.FamilyBalance);
    LabelLastPmt->setText(captions.LastPayment);

    if (has) {
        const QString code = Field(patient, "CODE").trimmed();
        WindowTitle = JoinNameParts({Field(patient, "FIRSTNAME"), Field(patient, "MIDDLE"),
                                     Field(patient, "LASTNAME"),
                                     code.isEmpty() ? QString() : u'(' + code + u')'});
    } else {
        WindowTitle.clear();
    }
    QString provider;
    if (has && !Field(patient, "PROVIDER").trimmed().isEmpty()) {
        // EmployeeName returns the first name and then the last name, so the parts are turned
        // round here: first "Ann" and last "Lee" show as "Lee, Ann".
        if (const auto name = EmployeeName(Field(patient, "PROVIDER")))
            provider = name->second + QStringLiteral(", ") + name->first;
    }
    LabelProvider->setText(provider);
    // A new patient has nothing to show yet: the caption is then the window's name alone.
    setWindowTitle(DefaultSettingsMode()
                       ? TranslateText(QStringLiteral("Enter Default Patient Fields"))
                   : WindowTitle.isEmpty()
                       ? TranslateText(QStringLiteral("Patient File"))
                       : TranslateText(QStringLiteral("Patient File")) + QStringLiteral(" - ")
                             + WindowTitle);
    d->Loading = false;
    if (TabSheetCustom == PageControl1->currentWidget())
        ShowCustomFields();
}

// Turns the codes stored with the patient into readable names. Each lookup opens a cursor of its
// own, so the shared tables keep their position, at the price of up to six table openings for one
// record shown. Blank codes cost nothing.
void TPatientForm::ShowCodeLabels()
{
    if (!FileForm || !TablePatient->Active() || !TablePatient->HasRecord()) {
        for (QLabel *label : {LabelEmployer, LabelReferral, LabelPCP, LabelAttorney, LabelSchool,
                              LabelPharmacy})
            label->clear();
        return;
    }
    TTable &patient = *TablePatient;
    // Gives an empty text for a blank or unknown code, so a label never keeps the name from the
    // previous patient. The company flag chooses between the COMPANY field and the person's joined
    // names.
    const auto lookUp = [](TTable &shared, const QString &keyField, const QString &code,
                           bool company) -> QString {
        if (code.trimmed().isEmpty())
            return QString();
        TTable lookup;
        CloneTableSettings(lookup, shared);
        lookup.Open();
        if (!lookup.Locate(keyField, {code.trimmed()}))
            return QString();
        return company ? Field(lookup, "COMPANY")
                       : JoinNameParts({Field(lookup, "FIRSTNAME"), Field(lookup, "LASTNAME")});
    };
    const QString code = QStringLiteral("CODE");
    LabelEmployer->setText(lookUp(*FileForm->Contact, code, Field(patient, "EMPLOYER"), true));
    LabelReferral->setText(lookUp(Field(patient, "REF_TYPE") == u"P" ? *FileForm->Patient
                                                                      : *FileForm->Contact,
                                  code, Field(patient, "REF_CODE"), false));
    const auto employee = [this](const QString &code) {
        const auto name = code.trimmed().isEmpty() ? std::nullopt : EmployeeName(code);
        return name ? JoinNameParts({name->first, name->second}) : QString();
    };
    // The type decides which table the code belongs to: "E" is looked up among the contacts,
    // anything else among the employees. The same code may exist in both, so the type has to be
    // read along with it.
    LabelPCP->setText(Field(patient, "PCPROVTYP") == u"E"
                          ? lookUp(*FileForm->Contact, code, Field(patient, "PCPROV"), false)
                          : employee(Field(patient, "PCPROV")));
    LabelAttorney->setText(lookUp(*FileForm->Contact, code, Field(patient, "ATTY_CODE"), false));
    LabelSchool->setText(lookUp(*FileForm->Contact, code, Field(patient, "SCHOOL"), true));
    LabelPharmacy->setText(lookUp(*FileForm->Contact, code, Field(patient, "PHARMACY"), true));
}

// Returns first name and last name, or nothing for an unknown code. Both outcomes are cached under
// the trimmed code, so browsing through many patients of one provider reads the employee table
// once. FileForm must exist when this is called.
std::optional<QPair<QString, QString>> TPatientForm::EmployeeName(const QString &code)
{
    const QString key = code.trimmed();
    const auto known = d->EmployeeNames.constFind(key);
    if (known != d->EmployeeNames.constEnd())
        return *known;
    std::optional<QPair<QString, QString>> name;
    TTable &employees = *FileForm->Employee;
    if (!employees.Active())
        employees.Open();
    // The shared cursor stays where it stands.
    const auto column = [&employees](const char *field) {
        return employees.FieldIndex(QLatin1String(field));
    };
    // The row that comes back is compared with the key once more, so a name is taken only when the
    // trimmed codes agree exactly.
    if (const auto row = employees.LookupKey(QStringLiteral("EMPLOYEE"), {key});
        row && row->value(column("EMPLOYEE")).toString().trimmed() == key)
        name = qMakePair(row->value(column("FIRSTNAME")).toString(),
                         row->value(column("LASTNAME")).toString());
    d->EmployeeNames.insert(key, name);
    return name;
}

// Runs inside Post. The pages first hand in what they hold, since the rules judge the whole
// record. A warning is shown and the post goes on; a refusal shows the page and field concerned
// and then ends the post.
void TPatientForm::TablePatientBeforePost()
{
    for (const QPointer<TPatientPage> &page : std::as_const(Pages))
        if (page)
            page->BeforePatientPost();
    const TPatientSaveResult result = ApplyPatientSaveRules(*TablePatient, TrailOn);
    for (const QString &warning : result.Warnings) {
        if (isVisible()) {
            ShowPage(TabSheetPage1);
            if (d->CodeEditShown)
                DBEditSS->setFocus();
            raise();
        }
        // Read by BitBtnOKClick after the post: the record is saved, but the window stays open so
        // that the user can act on the warning.
        StayOpenAfterPost = true;
        TranslatedMessageDlg(warning, mtWarning, mbOK);
    }
    if (!result.Refused())
        return;
    const TPatientRefusal &refusal = *result.Refusal;
    if (refusal.Page != TPatientPageId::None) {
        // Any page other than the first two lies on the billing tab, the three insurance slots
        // included. ShowPage is used because a normal tab change would run UpdatePage, which can
        // post again while this post is still under way.
        ShowPage(refusal.Page == TPatientPageId::Page1   ? TabSheetPage1
                 : refusal.Page == TPatientPageId::Page2 ? TabSheetPage2
                                                         : TabSheetBilling);
        static const char *const slotPages[] = {"TabSheetPrimary", "TabSheetSecondary",
                                                "TabSheetTertiary"};
        int slot = -1;
        if (refusal.Page == TPatientPageId::Primary)
            slot = 0;
        else if (refusal.Page == TPatientPageId::Secondary)
            slot = 1;
        else if (refusal.Page == TPatientPageId::Tertiary)
            slot = 2;
        if (slot >= 0) {
            // The search climbs from the slot's sheet to the nearest tab control above it. The
            // direct parent will not do, because QTabWidget keeps its pages in an inner stacked
            // widget.
            if (auto *sub = TabSheetBilling->findChild<QWidget *>(QLatin1String(slotPages[slot])))
                for (QWidget *w = sub->parentWidget(); w; w = w->parentWidget())
                    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                        tabs->setCurrentWidget(sub);
                        break;
                    }
        }
        if (QWidget *edit = FieldEdit(refusal.FieldName))
            edit->setFocus();
        raise();
    }
    TranslatedMessageDlg(refusal.Message, mtError, mbOK);
    // Leaves the post by exception. PostPatient catches EAbort without a further message, as the
    // refusal has already been shown above.
    Abort();
}

// Finds the control to focus for a refused field, or null, in which case the focus stays where it
// is. CODE has an edit only while a new code is being entered; at other times it is a plain label.
QWidget *TPatientForm::FieldEdit(const QString &fieldName) const
{
    static const QMap<QString, QString> edits{
        {QStringLiteral("LASTNAME"), QStringLiteral("DBEditLastName")},
        {QStringLiteral("FIRSTNAME"), QStringLiteral("DBEditFirstName")},
        {QStringLiteral("BIRTHDATE"), QStringLiteral("DBEditBirthDate")},
        {QStringLiteral("SEX"), QStringLiteral("DBComboBoxSex")},
        {QStringLiteral("EMPLOYER"), QStringLiteral("DBEditEmployer")},
        {QStringLiteral("PROVIDER"), QStringLiteral("DBEditProvider")},
        {QStringLiteral("SCHOOL"), QStringLiteral("DBEditSchool")},
        {QStringLiteral("REF_CODE"), QStringLiteral("DBEditReferralCode")},
        {QStringLiteral("ATTY_CODE"), QStringLiteral("DBEditAttorney")},
        {QStringLiteral("INS1_CODE"), QStringLiteral("DBEditIns1Code")},
        {QStringLiteral("INS2_CODE"), QStringLiteral("DBEditIns2Code")},
        {QStringLiteral("INS3_CODE"), QStringLiteral("DBEditIns3Code")},
    };
    if (fieldName == u"CODE")
        return d->CodeEditShown ? DBEditCode : nullptr;
    const QString name = edits.value(fieldName);
    if (name.isEmpty()) {
        // The billing tab's own controls are bound to the same field names.
        return nullptr;
    }
    return findChild<QWidget *>(name);
}

// Has to succeed before any field of the patient is written. It returns true at once if an edit or
// insert is already under way, and false without a record. When the table refuses the edit, the
// given text, or else the table's own message, is shown here, so callers need not report it.
bool TPatientForm::TryEdit(const QString &refusal)
{
    if (!TablePatient->Active() || !TablePatient->HasRecord())
        return false;
    if (TablePatient->State() != TDataSetState::Browse)
        return true;
    try {
        TablePatient->Edit();
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(refusal.isEmpty() ? error.Message() : refusal, mtError, mbOK);
        return false;
    }
}

// Stores whatever is pending. True means nothing is left unsaved, which includes a closed table
// and a record that was only browsed. On false the user has been told why where the failure arose,
// and the caller should leave the cursor and the window as they are.
bool TPatientForm::PostPatient()
{
    if (!TablePatient->Active() || TablePatient->State() == TDataSetState::Browse)
        return true;
    if (!DSPatient->WriteAll())
        return false;
    // The date edits are not written by the binder. Those typed into but not yet left are written
    // here, so pressing OK straight from a date field keeps the date.
    for (const auto &[edit, field] : std::as_const(d->DateEdits))
        if (d->TypedDates.contains(edit))
            WriteDateEdit(edit, field);
    try {
        TablePatient->Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    DBTextCode->setText(Field(*TablePatient, "CODE"));
    ShowRecord();
    return true;
}

// Compares the typed text with the stored date first, so passing through the field does not start
// an edit. An empty field counts as BlankDate, hence a blank edit over a null date changes
// nothing. Text that is no date is reported and replaced by the stored value.
void TPatientForm::WriteDateEdit(TMaskEdit *edit, const QString &fieldName)
{
    if (d->Loading || !TablePatient->Active() || !TablePatient->HasRecord())
        return;
    d->TypedDates.remove(edit);
    const QString text = DateEditText(edit);
    const TField field = TablePatient->FieldByName(fieldName);
    const QString stored = field.IsNull() ? BlankDate : DateToShortText(field.AsDate());
    if (text == stored || !TryEdit())
        return;
    try {
        SetDateField(*TablePatient, fieldName, text);
    } catch (const std::exception &) {
        TranslatedMessageDlg(QStringLiteral("'%1' is not a valid date").arg(text.trimmed()),
                             mtError, mbOK);
        edit->setText(stored);
    }
}

// Kind 1 writes the beginning of access to a patient, any other kind the end. The code is read
// from the current row, so it must be called while the cursor still stands on that patient. A
// record being inserted is skipped, as it is not on file yet.
void TPatientForm::WriteAuditEntry(int kind)
{
    if (!TrailOn || !FileForm || !TablePatient->Active() || !TablePatient->HasRecord()
        || TablePatient->State() == TDataSetState::Insert)
        return;
    TAuditForm::WriteRecordAccess(*FileForm->Audit,
                                  QLatin1String(kind == 1 ? TAuditForm::PatientAccessBegin
                                                          : TAuditForm::PatientAccessEnd),
                                  Field(*TablePatient, "CODE"));
}

// Steps -2, -1 and 1 mean first, previous and next; any other value means last. The post comes
// first because a refusal must keep the cursor on the record that still needs correcting. The
// recall check then concerns the patient arrived at.
void TPatientForm::Navigate(int step)
{
    if (!TablePatient->Active() || !PostPatient())
        return;
    if (step == -2)
        TablePatient->First();
    else if (step == -1)
        TablePatient->Prior();
    else if (step == 1)
        TablePatient->Next();
    else
        TablePatient->Last();
    if (TablePatient->HasRecord())
        TAlertForm::CheckRecall(Field(*TablePatient, "CODE"), QStringLiteral("L"));
    if (d->CodeEditShown)
        HideCodeEdit();
}

void TPatientForm::BitBtnNewClick()
{
    if (!PostPatient())
        return;
    if (!d->CodeEditShown)
        ShowCodeEdit();
    // Insert fills in the defaults through OnNewRecord, so the proposed code is set afterwards and
    // has the last word. With no proposal the code is left as it is for the user to enter.
    TablePatient->Insert();
    const QString proposed = ProposedPatientCode();
    if (!proposed.isEmpty())
        TablePatient->FieldByName(QStringLiteral("CODE")).SetAsString(proposed);
    ShowRecord();
    DBEditLastName->setFocus();
}

void TPatientForm::BitBtnDeleteClick()
{
    if (!TablePatient->Active() || !TablePatient->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // A patient that was never stored has nothing to delete: cancelling the insert is enough, and
    // DeletePatientRecord is not called.
    if (TablePatient->State() == TDataSetState::Insert) {
        TablePatient->Cancel();
        HideCodeEdit();
        ShowRecord();
        return;
    }
    if (TablePatient->State() == TDataSetState::Edit)
        TablePatient->Cancel();
    // An edit has been cancelled just before, so the deletion starts from a browsed row.
    // DeletePatientRecord answers with the reason it refused, and an empty text means the record
    // is gone.
    if (const QString refusal = DeletePatientRecord(*TablePatient); !refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        return;
    }
    if (d->CodeEditShown)
        HideCodeEdit();
    FileForm->Patient->Refresh();
    ShowRecord();
    // With no patient left there is nothing to show. In default settings mode the deleted record
    // was the only one the window is for.
    if (FileForm->Patient->IsEmpty() || DefaultSettingsMode())
        close();
}

void TPatientForm::BitBtnOKClick()
{
    // Cleared before the post, since the post itself may set it. After a warning the first OK
    // saves and stays; a second OK with nothing changed finds the table browsing, posts nothing
    // and closes.
    StayOpenAfterPost = false;
    if (!PostPatient())
        return;
    if (!StayOpenAfterPost)
        close();
}

void TPatientForm::BitBtnCancelClick()
{
    // A cell being typed into is written before anything else happens.
    DrawGridCustom->setCurrentItem(nullptr);
    const TDataSetState state = TablePatient->State();
    // On another tab Cancel drops a pending edit and goes back to the first page instead of
    // closing. CancelCloses skips this step, so that one press closes the window from any tab.
    if (PageControl1->currentWidget() != TabSheetPage1 && !CancelCloses) {
        if (state == TDataSetState::Edit)
            TablePatient->Cancel();
        ShowPage(TabSheetPage1);
        UpdatePage();
        ShowRecord();
        return;
    }
    if (state == TDataSetState::Insert) {
        TablePatient->Cancel();
        // Giving up a new patient returns to the record remembered in ReturnRecordNumber. It is
        // used once and then cleared, so a later cancelled insert does not jump there; without it
        // the cursor steps back one row.
        if (ReturnRecordNumber >= 1) {
            GotoRecordNumber(*TablePatient, ReturnRecordNumber);
            ReturnRecordNumber = 0;
        } else {
            TablePatient->Prior();
        }
        HideCodeEdit();
        ShowRecord();
        if (TablePatient->IsEmpty())
            close();
        return;
    }
    if (state == TDataSetState::Edit)
        TablePatient->Cancel();
    close();
}

void TPatientForm::BitBtnSearchClick()
{
    if (!PostPatient())
        return;
    HideCodeEdit();
    auto list = FreshLocalisedWindow<TPatientList>();
    const int result = ShowPatientList(list.get(), QString(), TPatientList::OptionHideEditButtons);
    list.Reset();
    if (result == PickAccepted && FileForm->Patient->HasRecord()) {
        // The list moves the shared patient table, so the choice is carried over by record number.
        // This window also takes over that table's index, which makes the navigator follow the
        // order the user saw in the list. The shared index is put back to CODE last, after it has
        // been read.
        TablePatient->SetIndexName(FileForm->Patient->IndexName());
        GotoRecordNumber(*TablePatient, FileForm->Patient->RecNo());
        ShowRecord();
    }
    FileForm->Patient->SetIndexName(QStringLiteral("CODE"));
}

void TPatientForm::BitBtnCoPayClick()
{
    // The co-pay posts to this patient's account: a pending edit is saved first so the
    // payment does not meet the row held in edit here.
    if (!TablePatient->Active() || !TablePatient->HasRecord() || !PostPatient())
        return;
    TPatientInsurancePage *insurance = InsurancePage();
    if (!insurance)
        return;
    insurance->CoPayClick(DBEditProvider->text().trimmed());
    ShowRecord();
}

// WriteAll first puts the typed text into the record. If the option asks for it, the normalised
// form replaces it, and the city lookup then reads ZIP from the record, so it works with the
// normalised value and not with the text of the edit.
void TPatientForm::DBEditZipExit()
{
    if (d->Loading || !TablePatient->Active() || !TablePatient->HasRecord())
        return;
    const QString typed = DBEditZip->text().trimmed();
    if (typed.isEmpty() || !DSPatient->WriteAll())
        return;
    try {
        TPracticeOptionSet options;
        options.Load();
        if (options.GetFlag(UsZipOption)) {
            QString zip;
            if (!NormalizeZipCode(typed, zip)) {
                TranslatedMessageDlg(QStringLiteral("ZIP code entered is not a valid US ZIP Code."),
                                     mtError, mbOK);
                DBEditZip->setFocus();
            } else if (zip != Field(*TablePatient, "ZIP") && TryEdit()) {
                TablePatient->FieldByName(QStringLiteral("ZIP")).SetAsString(zip);
            }
        }
        FileForm->GetCityFromZip(Field(*TablePatient, "ZIP"), Field(*TablePatient, "CITY"),
                                 *TablePatient);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Gives null when the page was not registered or is of another class, so callers test the result
// before using it. LedgerPage works the same way.
TPatientInsurancePage *TPatientForm::InsurancePage() const
{
    return qobject_cast<TPatientInsurancePage *>(Pages.value(TabSheetBilling->objectName()));
}

TPatientLedgerPage *TPatientForm::LedgerPage() const
{
    return qobject_cast<TPatientLedgerPage *>(Pages.value(TabSheetHistory->objectName()));
}

void TPatientForm::SpeedButtonClientClick()
{
    PickResponsibleParty({}, {});
}

// The record is put into edit before the selection opens, because the request names this table and
// the fields CLIENTTYPE and CLIENT as its target. The client button passes no presets;
// GuarantorCreated passes the kind and code of a party just made.
void TPatientForm::PickResponsibleParty(const QString &presetType, const QString &presetCode)
{
    if (!TryEdit(QStringLiteral("Patient file in use on another workstation.")))
        return;
    if (!SelectResponsibleParty)
        return;
    TResponsiblePartyRequest request;
    request.Record = TablePatient;
    request.TypeField = QStringLiteral("CLIENTTYPE");
    request.CodeField = QStringLiteral("CLIENT");
    request.Patient = TablePatient;
    request.ShowZoom = true;
    request.PresetType = presetType;
    request.PresetCode = presetCode;
    // A party made in the window's lists arrives when its own window closes, long after this
    // pick has returned.
    const QString asking = Field(*TablePatient, "CODE").trimmed();
    // The window may be gone by the time this is called, so it holds a guarded pointer and its own
    // copy of the patient's code instead of reading the record later.
    request.TargetValue = [self = QPointer<TPatientForm>(this), asking](const QString &code) {
        if (self)
            self->GuarantorCreated(asking, code);
    };
    int result = 0;
    try {
        result = SelectResponsibleParty(request);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    ShowRecord();
    const QString kind = Field(*TablePatient, "CLIENTTYPE").trimmed();
    const QString party = Field(*TablePatient, "CLIENT").trimmed();
    if (result == 116 && kind == u"P") {
        // The newly chosen party is saved with this patient before the cursor leaves for the
        // party's own record. If the post is refused, the window stays on the patient.
        if (TablePatient->State() != TDataSetState::Browse && !PostPatient())
            return;
        TablePatient->SetIndexName(QStringLiteral("CODE"));
        TablePatient->FindKey({party});
        ShowRecord();
    } else if (result == 116 && kind == u"G") {
        EnsureRegisteredForm(96);
        if (auto *guarantors = qobject_cast<TGuarantorForm *>(RegisteredForm(96))) {
            guarantors->GotoCode = party;
            guarantors->FormSetup();
        }
    } else if (result == 13 && Field(*TablePatient, "ADDRESS1").trimmed().isEmpty()) {
        // Reached only when the patient has no first address line, so an address already on file
        // is not overwritten by the party's.
        try {
            TakePartyAddress(kind, party);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
        ShowRecord();
    }
}

// Reopens the pick with the party that was just created. The work is queued, so it runs from the
// event loop after the present handlers have returned, and the checks on the record are made at
// that later time.
void TPatientForm::GuarantorCreated(const QString &asking, const QString &code)
{
    if (code.trimmed().isEmpty())
        return;
    // The party's window is still closing: the pick opens again once it is gone.
    QMetaObject::invokeMethod(
        this,
        [this, asking, code = code.trimmed()] {
            // Caught inside the queued call because Qt does not support exceptions passing through
            // its event loop.
            try {
                // The file went on to another patient meanwhile: that one did not ask.
                if (!TablePatient->Active() || !TablePatient->HasRecord()
                    || Field(*TablePatient, "CODE").trimmed() != asking)
                    return;
                const auto onFile = [code](TTable &shared) {
                    TTable cursor;
                    CloneTableSettings(cursor, shared);
                    cursor.SetIndexName(QStringLiteral("CODE"));
                    cursor.Open();
                    return cursor.FindKey({code});
                };
                // The code arrives without its kind, so the files are asked. The contacts come
                // first: a code present in both gives "G", and one found in neither opens nothing.
                const QString kind = onFile(*FileForm->Contact)   ? QStringLiteral("G")
                                     : onFile(*FileForm->Patient) ? QStringLiteral("P")
                                                                  : QString();
                if (!kind.isEmpty())
                    PickResponsibleParty(kind, code);
            } catch (const EDatabaseError &error) {
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
            }
        },
        Qt::QueuedConnection);
}

// Copies the six address fields from the party's record, read through a separate cursor. The
// change stays pending in the patient's edit until the next post, so Cancel can still drop it.
void TPatientForm::TakePartyAddress(const QString &kind, const QString &party)
{
    if (kind != u"P" && kind != u"G")
        return;
    TTable source;
    CloneTableSettings(source, kind == u"P" ? *FileForm->Patient : *FileForm->Contact);
    source.SetIndexName(QStringLiteral("CODE"));
    source.Open();
    if (!source.FindKey({party}) || !TryEdit())
        return;
    for (const char *field : {"ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP", "PHONE_HOME"})
        TablePatient->FieldByName(QLatin1String(field))
            .SetAsString(source.FieldByName(QLatin1String(field)).AsString());
    if (kind != u"P")
        return;
    // A patient standing behind another usually carries the family's cover too.
    for (int slot = 1; slot <= 3; ++slot) {
        // The three slots are copied whether filled or not, so with slot 2 the fields INS2_CODE to
        // INS2_GROUP become blank if the party has no second cover. The relation field is not
        // copied but set to the same value in each slot.
        const QString prefix = QStringLiteral("INS%1_").arg(slot);
        for (const char *field : {"CODE", "GUAR", "NAME", "ID", "GROUP"})
            TablePatient->FieldByName(prefix + QLatin1String(field))
                .SetAsString(source.FieldByName(prefix + QLatin1String(field)).AsString());
        TablePatient->FieldByName(prefix + QStringLiteral("GREL")).SetAsString(QStringLiteral("O"));
    }
}

void TPatientForm::Dial(QLineEdit *edit)
{
    DialPhone(edit ? edit->text() : QString());
}

void TPatientForm::PickContactInto(QLineEdit *edit, const char *field, int view)
{
    edit->setFocus();
    const QString fieldName = QLatin1String(field);
    if (fieldName == u"SCHOOL" && !TryEdit())
        return;
    auto list = FreshLocalisedWindow<TContactList>();
    list->SetCallBackRef(DataSetRef(TablePatient), fieldName, {});
    // The choice is left as the current row of the shared contact table, so it has to be read from
    // there before anything else moves that table.
    const int result = list->PickContact(edit->text(), view, 0);
    if (result == PickAccepted && TryEdit()) {
        TablePatient->FieldByName(fieldName).SetAsString(Field(*FileForm->Contact, "CODE"));
        ShowRecord();
    }
}

void TPatientForm::PickEmployeeInto(QLineEdit *edit, const char *field)
{
    const int result = PickFromRegisteredList(5, edit);
    if (result == PickAccepted && TryEdit()) {
        TablePatient->FieldByName(QLatin1String(field))
            .SetAsString(Field(*FileForm->Employee, "EMPLOYEE"));
        ShowRecord();
    }
}

void TPatientForm::PickLookupInto(QLineEdit *edit, const char *field, const QString &type)
{
    edit->setFocus();
    if (!PostPatient())
        return;
    auto list = FreshLocalisedWindow<TLookupList>();
    list->LookupType = type;
    list->SearchText = edit->text();
    const int result = list->ShowModal();
    // The chosen row is read from the list's own table, so the list must still exist at this
    // point. The pending record was posted before the list opened, hence the fresh TryEdit here.
    if (result == PickAccepted && list->ListTable() && TryEdit()) {
        TablePatient->FieldByName(QLatin1String(field)).SetAsString(Field(*list->ListTable(), "CODE"));
        ShowRecord();
    }
}

// The type chooses the list: "P" offers patients and the other types contacts, with "D" opening
// them in view 5 and the rest in view 0. This matches ShowCodeLabels, which looks the stored code
// up among the patients for "P".
void TPatientForm::PickReferral()
{
    DBEditReferralCode->setFocus();
    const QString type = Field(*TablePatient, "REF_TYPE").trimmed();
    if (type.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("You must first select the referral type before "
                                            "listing referrals."),
                             mtError, mbOK);
        return;
    }
    if (type == u"P") {
        if (PickFromRegisteredList(70, DBEditReferralCode) == PickAccepted && TryEdit()) {
            TablePatient->FieldByName(QStringLiteral("REF_CODE"))
                .SetAsString(Field(*FileForm->Patient, "CODE"));
            ShowRecord();
        }
        return;
    }
    PickContactInto(DBEditReferralCode, "REF_CODE", type == u"D" ? 5 : 0);
}

void TPatientForm::PickPrimaryCare()
{
    DBEditPCProv->setFocus();
    const QString type = Field(*TablePatient, "PCPROVTYP").trimmed();
    if (type.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("You must first select the provider type before "
                                            "listing referrals."),
                             mtError, mbOK);
        return;
    }
    // "I" takes the code from the employees, any other type from the contacts. ShowCodeLabels has
    // to look in the same table for the label to show the right name.
    if (type == u"I")
        PickEmployeeInto(DBEditPCProv, "PCPROV");
    else
        PickContactInto(DBEditPCProv, "PCPROV", 5);
}

// Builds the text that Shift+Ctrl+F12 puts on the clipboard, or an empty text without a record.
// The insurer appears only if its code is found among the contacts, which are read through a
// separate cursor.
QString TPatientForm::SummaryLine()
{
    if (!TablePatient->Active() || !TablePatient->HasRecord())
        return QString();
    TTable &p = *TablePatient;
    QString address = Field(p, "ADDRESS1");
    if (!Field(p, "ADDRESS2").trimmed().isEmpty())
        address += QStringLiteral(", ") + Field(p, "ADDRESS2");
    QString insurer;
    const QString ins1 = Field(p, "INS1_CODE");
    if (!ins1.trimmed().isEmpty()) {
        TTable contacts;
        CloneTableSettings(contacts, *FileForm->Contact);
        contacts.Open();
        if (contacts.Locate(QStringLiteral("CODE"), {ins1.trimmed()}))
            insurer = ins1 + QStringLiteral(" - ") + Field(contacts, "COMPANY");
    }
    const TField birth = p.FieldByName(QStringLiteral("BIRTHDATE"));
    const QStringList parts{Field(p, "CODE"),     Field(p, "LASTNAME"),   Field(p, "FIRSTNAME"),
                            Field(p, "MIDDLE"),   address,                Field(p, "CITY"),
                            Field(p, "STATE"),    Field(p, "ZIP"),        Field(p, "PHONE_HOME"),
                            Field(p, "SS"),
                            birth.IsNull() ? QString() : DateToShortText(birth.AsDate()),
                            insurer,              Field(p, "SEX")};
    // Each of the thirteen parts is closed by a bar, and empty parts keep their place. Code 12,
    // last name Lee and no first name start the line as "|12|Lee||", so a reader can count
    // positions.
    QString line = QStringLiteral("|");
    for (const QString &part : parts)
        line += part + u'|';
    return line;
}

bool TPatientForm::eventFilter(QObject *watched, QEvent *event)
{
    // A tick box of a browsed patient cannot change it; a click on it starts the edit of the
    // patient first, as typing into an edit does, and then ticks it.
    if ((event->type() == QEvent::MouseButtonPress
         || event->type() == QEvent::MouseButtonDblClick)
        && !d->Loading) {
        auto *box = qobject_cast<QCheckBox *>(watched);
        if (box && box->property(BoundReadOnlyProperty).toBool()) {
            // The property is read again after TryEdit, and the box is ticked only if the edit has
            // released it. The original press is swallowed in every case, so the box changes once
            // and not twice.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && TryEdit()
                && !box->property(BoundReadOnlyProperty).toBool())
                box->click();
            return true;
        }
    }
    // Typing into a field starts the edit of the patient, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !d->Loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint();
        const bool erasing = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace
                             || key->matches(QKeySequence::Paste)
                             || key->matches(QKeySequence::Cut);
        bool dateKey = false;
        // Some keys act on a date without producing any text, so typing and erasing alone would
        // miss them. They count only in a date edit.
        for (const auto &date : std::as_const(d->DateEdits))
            dateKey = dateKey || (date.first == watched && IsDateEditKey(key));
        // If the edit cannot start, the key is swallowed, so the control does not show text that
        // the record would not take.
        if ((typing || erasing || dateKey) && TablePatient->State() == TDataSetState::Browse
            && !TryEdit())
            return true;
        if (key->key() == Qt::Key_F5) {
            // In a date edit F5 goes to the date routine and the result is written at once,
            // without waiting for the field to be left. In the edits listed below it presses the
            // list button beside them. Elsewhere the key goes on to the base class.
            for (const auto &[edit, field] : std::as_const(d->DateEdits))
                if (watched == edit) {
                    int code = key->key();
                    if (TryEdit()) {
                        DateEditKeyDown(edit, code, key->modifiers());
                        WriteDateEdit(edit, field);
                    }
                    return true;
                }
            static const QMap<QString, QString> buttons{
                {QStringLiteral("DBEditEmployer"), QStringLiteral("SpeedButtonEmployer")},
                {QStringLiteral("DBEditProvider"), QStringLiteral("SpeedButtonProvider")},
                {QStringLiteral("DBEditType1"), QStringLiteral("SpeedButtonType1")},
                {QStringLiteral("DBEditType2"), QStringLiteral("SpeedButtonType2")},
                {QStringLiteral("DBEditSchool"), QStringLiteral("SpeedButtonSchool")},
                {QStringLiteral("DBEditReferralCode"), QStringLiteral("SpeedButtonReferral")},
                {QStringLiteral("DBEditAttorney"), QStringLiteral("SpeedButtonAttorney")},
                {QStringLiteral("DBEditPharmacy"), QStringLiteral("SpeedButtonPharmacy")},
                {QStringLiteral("DBEditPCProv"), QStringLiteral("SpeedButtonPCP")},
                {QStringLiteral("DBEdit10"), QStringLiteral("SpeedButtonContType")}};
            const QString buttonName = buttons.value(watched->objectName());
            if (QPushButton *button = buttonName.isEmpty()
                                          ? nullptr
                                          : findChild<QPushButton *>(buttonName)) {
                button->click();
                return true;
            }
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TPatientForm::closeEvent(QCloseEvent *event)
{
    // A cell being typed into is written before anything else happens.
    DrawGridCustom->setCurrentItem(nullptr);
    // A refused post keeps the window open with the record still pending. Everything below assumes
    // that nothing is left to save.
    if (!PostPatient()) {
        event->ignore();
        return;
    }
    // The ledger and the other pages do their closing work while the table is still open, so they
    // can still read the patient.
    if (TPatientLedgerPage *ledger = LedgerPage())
        ledger->SaveLedgerSwitches();
    for (const QPointer<TPatientPage> &page : std::as_const(Pages)) {
        if (page)
            page->PatientFormClosing();
    }
    d->Closing = true;
    SetUpDone = false;
    if (PageControl1->currentWidget() != TabSheetPage1)
        ShowPage(TabSheetPage1);
    GotoCode.clear();
    SavedRecordNumber = 0;
    // Taken while the row can still be read, because CallBack needs the code after the table is
    // closed. Without a record the previous LastCode stays in place.
    if (TablePatient->Active() && TablePatient->HasRecord())
        LastCode = Field(*TablePatient, "CODE").left(20);
    if (d->CodeEditShown)
        HideCodeEdit();
    // The end of access is written before the trail is switched off and the table closed, since
    // the entry needs both the switch and the patient's code.
    WriteAuditEntry(2);
    TrailOn = false;
    CurrentPage = TabSheetPage1;
    SetDataSourcesEnabled(this, false);
    TablePatient->Close();
    d->Closing = false;
    HideMDIChild(this, event);
    // Runs after the table is closed and the flags are reset, so a caller may set the window up
    // again for another patient. It receives the code alone and cannot count on a record here.
    CallBack.Apply(LastCode);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetEMR), true);
    if (ReleaseOnClose) {
        CallBack.Clear();
        // The window cannot be discarded while its own close handler is still running. The timer
        // with zero delay waits until the event loop is reached, and passing this as context drops
        // the call if the window has been destroyed before then.
        QTimer::singleShot(0, this, [this] { DiscardWindow(this); });
    }
}
