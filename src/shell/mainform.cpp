/*
 * Builds the program's main window, with its menu bar, toolbar strip and MDI area, and holds its
 * start-up, rights, idle log-off and closing steps. The constructor lays out the widgets and hands
 * them to the framework as services; FormSetup settles the icon and language, and FormShow applies
 * the employee's rights and starts the idle timer. Menu items and buttons are found by object
 * name, so the names in the command table, the lists here and the widgets must agree. Practice
 * settings come from tables behind FileForm, and defaults stand in while those are closed. Once
 * InstallAppMessage has run, application events pass through AppMessage, which stamps activity and
 * handles the global keys.
 */
#include "shell/mainform.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/chartrenderer.h"
#include "framework/datagrid.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/ownshortcuts.h"
#include "framework/sharedshortcuts.h"
#include "framework/mainwindowservices.h"
#include "framework/messagedlg.h"
#include "framework/translateform.h"
#include "framework/translation.h"
#include "shell/caption.h"
#include "shell/claimfolders.h"
#include "shell/exitform.h"
#include "shell/glyphsets.h"
#include "shell/iconset.h"
#include "shell/logonform.h"
#include "shell/maincommands.h"
#include "shell/resizeform.h"
#include "shell/standingforms.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor, so it is null outside the window's life;
// the free functions below test it before use.
TMainForm *MainForm = nullptr;
// Set from outside this code; while it is empty, RunLoadImmunizationSchedule skips the step.
std::function<void()> LoadImmunizationScheduleHook;

namespace {

// Glyphs of the pick buttons other windows take from the main window.
QIcon ListGlyph()
{
    // Drawn in code on a transparent 16 by 16 ground: three rows, each a dot at x 3 and a stroke
    // from 6 to 13, make a bulleted list.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1));
    for (int y : {4, 8, 12}) {
        painter.drawPoint(3, y);
        painter.drawLine(6, y, 13, y);
    }
    return QIcon(pixmap);
}

QIcon DateGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 2, 13, 12);
    // The red band covers y 3 to 5 inside the frame and makes the calendar's head; the two rows of
    // three dots below it stand for days.
    painter.fillRect(2, 3, 12, 3, Qt::darkRed);
    for (int y : {8, 11}) {
        for (int x : {4, 7, 10})
            painter.drawPoint(x, y);
    }
    return QIcon(pixmap);
}

// The button stays hidden because it serves as a holder of its icon for other windows, which reach
// it through the main window services.
QToolButton *HiddenGlyphButton(QWidget *parent, const char *name, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->hide();
    return button;
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quillomar"));
    // Set before the rest is built, so that code called from the constructor can already find the
    // window through the global.
    MainForm = this;

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(Panel1Height);
    layout->addWidget(Panel1);
    // Addresses of the six separator members, so that one loop can create each frame and store it
    // in its own member. Entry 0 becomes Panel2 and entry 5 Panel7, hence the i + 2 in the object
    // name.
    QWidget **separators[] = {&Panel2, &Panel3, &Panel4, &Panel5, &Panel6, &Panel7};
    for (int i = 0; i < 6; ++i) {
        auto *separator = new QFrame(Panel1);
        separator->setObjectName(QStringLiteral("Panel%1").arg(i + 2));
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        // Width, height and y are fixed here; SetButtons later changes x alone and shows the
        // separators it needs.
        separator->setGeometry(0, 7, 2, 26);
        separator->hide();
        *separators[i] = separator;
    }

    MdiArea = new QMdiArea(client);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    layout->addWidget(MdiArea, 1);
    setCentralWidget(client);

    SpeedButtonList = HiddenGlyphButton(this, "SpeedButtonList", ListGlyph());
    SpeedButtonDate = HiddenGlyphButton(this, "SpeedButtonDate", DateGlyph());

    // Published once the MDI area, the toolbar panel and both glyph buttons exist, since the
    // services hold bare pointers to them. The destructor takes them back.
    TMainWindowServices services;
    services.MainWindow = this;
    services.MdiArea = MdiArea;
    services.ToolbarPanel = Panel1;
    services.ListButton = SpeedButtonList;
    services.DateButton = SpeedButtonDate;
    SetMainWindowServices(services);

    LogOffTimer = new QTimer(this);
    LogOffTimer->setObjectName(QStringLiteral("LogOffTimer"));
    // One tick a second; the timer stays stopped until FormShow finds that idle log-off is
    // running.
    LogOffTimer->setInterval(1000);
    connect(LogOffTimer, &QTimer::timeout, this, &TMainForm::LogOffTimerTimer);

    // Must come before the shortcuts are settled and the button list is filled, as both work on
    // what it creates.
    CreateCommands();
    // Hosted windows bring keys of their own: a shared key fires the first command in menu
    // order.
    SettleSharedShortcuts();
    for (const char *name : {"SpeedButtonCut", "SpeedButtonCopy", "SpeedButtonPaste", "",
                             "SpeedButtonPatient", "SpeedButtonAddress", "SpeedButtonEmployee",
                             "SpeedButtonCode", "SpeedButtonDiagnosis", "",
                             "SpeedButtonAppointment", "SpeedButtonTask", "SpeedButtonReminder",
                             "", "SpeedButtonCheckIn", "SpeedButtonBilling", "SpeedButtonBatch",
                             "SpeedButtonCC", "SpeedButtonGraph", "", "SpeedButtonBackup",
                             "SpeedButtonCalculator", "SpeedButtonEmail", "SpeedButtonHelp", "",
                             "SpeedButtonLogOff"}) {
        // A name that ToolbarButton cannot find also gives null here, and SetButtons would treat
        // it as a separator, so a renamed button must be renamed in this list too.
        m_standardButtons << (*name ? ToolbarButton(QLatin1String(name)) : nullptr);
    }
    // Two nulls in a row end the list for SetButtons, while a single null makes a separator.
    m_standardButtons << nullptr << nullptr;
    SetButtons(m_standardButtons);
    CreateGlyphSets(this, m_standardButtons);
}

TMainForm::~TMainForm()
{
    // The filter and the services both point at this window or its children, so they are withdrawn
    // before the children are destroyed.
    qApp->removeEventFilter(this);
    SetMainWindowServices({});
    // Another main window may have taken over the global meanwhile; its pointer is then left
    // alone.
    if (MainForm == this)
        MainForm = nullptr;
}

// Start-up work that needs the program's settings. The glyph choice is settled first, because it
// decides whether the small icon is loaded here and how wide SetButtons makes its gaps.
void TMainForm::FormSetup()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Fewer than 16 bits of colour rule out the high-resolution glyphs for the whole run.
    if (HighResGlyphs && screen && screen->depth() < 16)
        HighResGlyphs = false;
    if (!HighResGlyphs) {
        const QString iconFile = ProgramFolder + QStringLiteral("QM_SML.ico");
        if (QFile::exists(iconFile)) {
            const QIcon icon(iconFile);
            // An unreadable file leaves the window's own icon.
            if (!icon.isNull() && !icon.availableSizes().isEmpty())
                setWindowIcon(icon);
        }
    }

    // The language is known now; its table stays open for the run. An error here ends
    // start-up with the error's text.
    OpenTranslationTable();
    // Needs the table opened just above.
    TranslateForm(this);

    IdleLogOff.Stamp();
    if (screen)
        move(screen->availableGeometry().topLeft());

    ApplyIconSet(this);
    NameClaimFolders(true);
}

// True lets the window close. The question is skipped when the program closes itself without
// asking or the practice has turned the reminder off.
bool TMainForm::FormCloseQuery()
{
    if (CloseWithoutAsking)
        return true;
    if (BackupRemindersDisabled())
        return true;
    // Created at the first closing attempt and reused, so a cancelled exit does not build a second
    // form.
    if (!ExitForm)
        CreateLocalisedForm(ExitForm);
    switch (ExitForm->ShowModal()) {
    case TExitForm::ResultExit:
        return true;
    case TExitForm::ResultBackup:
        // Choosing the backup cancels this closing; the user has to close the window again
        // afterwards.
        ShowBackupWindow();
        return false;
    default:
        return false;
    }
}

// True means that closing needs no question. A missing FileForm or a closed practice table counts
// as not disabled.
bool TMainForm::BackupRemindersDisabled() const
{
    try {
        if (!FileForm || !FileForm->Firm->Active())
            return false;
        return FileForm->Firm->FieldByName(QStringLiteral("BACK_REM")).AsBoolean();
    } catch (const EDatabaseError &) {
        return false; // the reminder is rather shown once too often than never
    }
}

// The result of the call is ignored: with no action registered under the name, nothing opens and
// the window simply stays.
void TMainForm::ShowBackupWindow()
{
    // The backup window belongs to the exchange library, which registers the command.
    RunCommandAction(QStringLiteral("MenuBackup"));
}

// Turns the answer of FormCloseQuery into Qt's terms; an ignored close event keeps the window
// open.
void TMainForm::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// Enables or disables each command's menu item and button by the current employee's clearances, so
// it has to run again when the employee changes.
void TMainForm::SetSecurity()
{
    // The commands check their features again when they run; disabling only spares the
    // employee a refusal.
    for (const TMainCommand &command : CommandTable()) {
        bool allowed = true;
        if (command.Check != TRightCheck::None) {
            // All listed features are required, and negative entries are skipped: with rights 89,
            // 90 and -1 the command needs both 89 and 90, and lacking either disables it.
            for (int feature : command.Rights) {
                if (feature >= 0 && !HasClearance(feature))
                    allowed = false;
            }
        }
        if (command.Name) {
            if (QAction *item = MenuItem(QLatin1String(command.Name)))
                item->setEnabled(allowed);
        }
        if (command.Button) {
            if (QToolButton *button = ToolbarButton(QLatin1String(command.Button)))
                button->setEnabled(allowed);
        }
    }
    // Its command asks the feature itself, after the check for employees.
    if (QAction *item = MenuItem(QStringLiteral("MenuPasswords")))
        item->setEnabled(HasClearance(4));
}

void TMainForm::FormShow()
{
    // Held false while the reminders are checked for the employee and set true again afterwards,
    // whether or not anybody is signed on.
    TaskReviewAllowed = false;
    if (!CurrentEmployee.trimmed().isEmpty())
        TEmployeeLogonForm::CheckTaskReminders(CurrentEmployee);
    TaskReviewAllowed = true;
    SetSecurity();

    // Zero minutes and no employees are what the idle log-off gets when the tables are closed.
    int minutes = 0;
    bool hasEmployees = false;
    if (FileForm && FileForm->Firm->Active())
        minutes = FileForm->Firm->FieldByName(QStringLiteral("LOG_OFF")).AsInteger();
    if (FileForm && FileForm->Employee->Active())
        hasEmployees = !FileForm->Employee->IsEmpty();
    // The flag limits the new layout to the first showing; FormShow may run again later.
    if (LinuxMode && !m_relaidOut) {
        m_relaidOut = true;
        TResizeForm::Run(MdiArea);
    }

    IdleLogOff.Start(minutes, hasEmployees);
    // The timer follows the idle state on each showing, so a practice without log-off also stops a
    // timer left running from before.
    if (IdleLogOff.Running())
        LogOffTimer->start();
    else
        LogOffTimer->stop();
}

void TMainForm::LogOffTimerTimer()
{
    if (IdleLogOff.LogOffSeconds() == 0)
        return;
    // Stopped while the sign-on window is up: a modal window runs its own event loop, in which
    // further ticks would arrive and could open a second one.
    LogOffTimer->stop();
    if (IdleLogOff.Due()) {
        // A routine set from outside takes precedence; otherwise the sign-on form is created and
        // shown here.
        if (ShowLogOnWindow) {
            ShowLogOnWindow();
        } else {
            TLogonForm *logon = nullptr;
            CreateLocalisedForm(logon);
            logon->ShowModal();
        }
    }
    // Reached after the modal window closes as well as when log-off was not yet due, so the watch
    // goes on in both cases.
    LogOffTimer->start();
}

void TMainForm::SetMainCaption()
{
    QString practiceType;
    QString practiceName;
    if (FileForm && FileForm->Firm->Active()) {
        practiceType = FileForm->Firm->FieldByName(QStringLiteral("PRACT_TYPE")).AsString();
        practiceName = FileForm->Firm->FieldByName(QStringLiteral("NAME")).AsString();
    }
    QString employeeName;
    if (!CurrentEmployee.trimmed().isEmpty() && FileForm && FileForm->Employee->Active()) {
        TTable &employee = *FileForm->Employee;
        // The key search uses the index in force, so the index is chosen first. FileForm's own
        // table is used, not a copy: it stays on this index and, when found, on the employee's
        // record.
        employee.SetIndexName(QStringLiteral("EMPLOYEE"));
        if (employee.FindKey({CurrentEmployee})) {
            employeeName = employee.FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed()
                + QLatin1Char(' ')
                + employee.FieldByName(QStringLiteral("LASTNAME")).AsString().trimmed();
        }
    }
    // Values that could not be read are passed as empty strings.
    setWindowTitle(MainCaptionText(DentalMode, practiceType, practiceName, employeeName));
}

void SetMainCaption()
{
    if (MainForm)
        MainForm->SetMainCaption();
}

// Takes its input from ChartData, PerioData and ShowPrimary and leaves the picture in ImageChart,
// so callers set those members first, as DrawDentalChart does.
void TMainForm::DrawChart()
{
    ImageChart = TChartRenderer::DrawChart(ChartData, PerioData, ShowPrimary);
}

// Takes perio before chart, the reverse of the order in DrawChart. Both are byte arrays, so the
// compiler would not notice a swap.
void TMainForm::DrawTooth(int tooth, QImage &picture, const QByteArray &perio,
                          const QByteArray &chart)
{
    TChartRenderer::DrawTooth(tooth, picture, perio, chart, ShowPrimary);
}

// The colour stands between x and y; all three are integers, so arguments in the wrong order would
// still compile.
void TMainForm::QuilFloodFill(QImage &picture, int x, QRgb colour, int y)
{
    TChartRenderer::QuilFloodFill(picture, x, colour, y);
}

bool TMainForm::ChangeColor(QRgb pixel, QRgb fill)
{
    return TChartRenderer::ChangeColor(pixel, fill);
}

// With a main window the data goes through its members and stays there as the current chart;
// without one the renderer is called directly and nothing is kept.
QImage DrawDentalChart(const QByteArray &chart, const QByteArray &perio, bool primary)
{
    if (!MainForm)
        return TChartRenderer::DrawChart(chart, perio, primary);
    MainForm->ChartData = chart;
    MainForm->PerioData = perio;
    MainForm->ShowPrimary = primary;
    MainForm->DrawChart();
    return MainForm->ImageChart;
}

// Brings the window to the state for an open practice: forms on file, menu items and buttons
// shown, then the immunization schedule. Database errors are reported, and the later steps still
// run.
void TMainForm::SetStandardFeatures()
{
    if (FileForm) {
        // A practice switched to vision needs the forms its prescriptions print on, as
        // "Add New Forms" would add them.
        bool typeFormsMissing = false;
        try {
            TTable &reports = *FileForm->ReportHeader;
            // Stored before the searches below, so that the handler knows the answer even when one
            // of them or the loading fails.
            typeFormsMissing = !FileForm->MissingPracticeTypeReports().isEmpty();
            // A report table that is not open counts as complete; in an open one, the absence of
            // either code is enough to load the defaults.
            const bool standardMissing =
                reports.Active()
                && (!reports.Locate(QStringLiteral("CODE"), {QStringLiteral("DEPOSIT")})
                    || !reports.Locate(QStringLiteral("CODE"), {QStringLiteral("AUDIT")}));
            if (standardMissing || typeFormsMissing)
                FileForm->LoadDefaultReports();
        } catch (const EDatabaseError &error) {
            // When type forms were missing, the check below reports what is still absent, so the
            // error is not shown here as well.
            if (!typeFormsMissing)
                TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
        try {
            // Asked afresh after the loading, so the message names just the forms that are still
            // missing.
            const QStringList missing = FileForm->MissingPracticeTypeReports();
            if (!missing.isEmpty())
                TranslatedMessageDlg(
                    QStringLiteral("The vision forms %1 are not on file, so prescriptions and "
                                   "exams cannot be printed. Add them with Utilities > Add New "
                                   "Forms.")
                        .arg(missing.join(QStringLiteral(", "))),
                    mtError, mbOK);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
    for (const char *name :
         {"MenuLogOff", "MenuProductCategories", "MenuOpenPractice", "MenuVoiceCommands",
          "MenuPasswords", "MenuAdjustFees", "MenuContractPayments", "MenuFinanceCharges",
          "MenuEstimates", "MenuBatchPayments", "MenuRemindersSub", "MenuBillManagement",
          "MenuManageOrders", "MenuCreditCard", "MenuInsurancePayments", "MenuInventory",
          "MenuBankDeposit", "MenuAuditLog", "MenuSQLQueries", "MenuGraph", "MenuQuickBooks",
          "MenuExportText", "MenuExportPatients", "MenuExportAppointments"}) {
        if (QAction *item = MenuItem(QLatin1String(name)))
            item->setVisible(true);
    }
    if (QAction *item = MenuItem(QStringLiteral("MenuReminders")))
        item->setVisible(false);
    int station = 0;
    if (FileForm && FileForm->Firm->Active())
        station = FileForm->Firm->FieldByName(QStringLiteral("DS_SYNC_ID")).AsInteger();
    // Shown from station 2 upwards; 0, which also stands for a closed practice table, and 1 keep
    // it hidden.
    if (QAction *item = MenuItem(QStringLiteral("MenuSynchronization")))
        item->setVisible(station > 1);
    // Must precede ShowEMRFeatures, which ends by laying out the toolbar: a button still hidden at
    // that point gets no place.
    for (const char *name : {"SpeedButtonGraph", "SpeedButtonBatch", "SpeedButtonLogOff",
                             "SpeedButtonEmail", "SpeedButtonCC"}) {
        if (QToolButton *button = ToolbarButton(QLatin1String(name)))
            button->setVisible(true);
    }
    ShowEMRFeatures();
    RunLoadImmunizationSchedule();
}

// Does nothing without a hook or FileForm. Database errors end in a message; other exceptions pass
// on to the caller.
void TMainForm::RunLoadImmunizationSchedule()
{
    if (!LoadImmunizationScheduleHook || !FileForm)
        return;
    try {
        LoadImmunizationScheduleHook();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TMainForm::ShowEMRFeatures()
{
    if (QToolButton *button = ToolbarButton(QStringLiteral("SpeedButtonCheckIn")))
        button->setVisible(true);
    for (const char *name :
         {"MenuMedications", "MenuExamWordLists", "MenuMedicalRecords", "MenuUnbilledVisits",
          "MenuApproveVisits", "MenuReviewLabs", "MenuImportLabs", "MenuArchiveEncounters",
          "MenuExportEncounters"}) {
        if (QAction *item = MenuItem(QLatin1String(name)))
            item->setVisible(true);
    }
    // Laid out again because buttons have just become visible and the ones after them must move
    // along.
    SetButtons(m_standardButtons);
}

// Fills the menu items for the practice's own programs from numbered fields: the item at index 0
// reads PRG_NAME1 and PRG_FILE1. Each item in the list therefore needs its pair of fields in the
// practice table.
void TMainForm::SetProgramMenus()
{
    for (int n = 1; n <= m_programItems.size(); ++n) {
        QAction *item = m_programItems.at(n - 1);
        QString name;
        QString file;
        if (FileForm && FileForm->Firm->Active()) {
            name = FileForm->Firm->FieldByName(QStringLiteral("PRG_NAME%1").arg(n)).AsString();
            file = FileForm->Firm->FieldByName(QStringLiteral("PRG_FILE%1").arg(n)).AsString();
        }
        // Both a name and a file are needed; with either blank the item is hidden and keeps its
        // former text.
        const bool shown = !name.trimmed().isEmpty() && !file.trimmed().isEmpty();
        if (shown)
            item->setText(name);
        item->setVisible(shown);
    }
}

// Places the buttons from left to right. With a button 25 wide and no gap, x goes from 4 to 29, a
// separator then stands at 31 and the next button at 35; with the gap of 7 these become 36, 38 and
// 49.
void TMainForm::SetButtons(const QList<QToolButton *> &buttons)
{
    const QList<QWidget *> separators{Panel2, Panel3, Panel4, Panel5, Panel6, Panel7};
    Panel1->hide();
    for (QWidget *separator : separators)
        separator->hide();
    // Visibility is asked of the button itself, as the panel is hidden while laying out.
    int x = 4;
    const int gap = HighResGlyphs ? 7 : 0;
    int k = 0;
    for (int i = 0; i < buttons.size() && i < 101; ++i) {
        QToolButton *button = buttons.at(i);
        if (!button) {
            // A second null right after this one is the end mark, so no separator is drawn for it.
            if (i + 1 < buttons.size() && !buttons.at(i + 1))
                break;
            // There are six separators; a further one would move Panel7 again instead of reading
            // past the list.
            QWidget *separator = separators.at(qMin(k, 5));
            separator->move(x + 2, separator->y());
            separator->show();
            x += 6 + gap;
            ++k;
            continue;
        }
        // A hidden button takes no room, so the following ones close up.
        if (button->isHidden())
            continue;
        button->move(x, (Panel1Height - button->height()) / 2);
        x += button->width() + gap;
    }
    Panel1->show();
}

// Searches all descendants and takes the first match; an unknown name gives null, so the result
// must be tested.
QAction *TMainForm::MenuItem(const QString &objectName) const
{
    const QList<QAction *> actions = findChildren<QAction *>(objectName);
    return actions.value(0);
}

// Looks at direct children of Panel1 alone, so the two hidden glyph buttons, which belong to the
// main window, are not found here.
QToolButton *TMainForm::ToolbarButton(const QString &objectName) const
{
    return Panel1->findChild<QToolButton *>(objectName, Qt::FindDirectChildrenOnly);
}

// Installed on the application object, so the filter sees events of all windows, not just this
// one.
void TMainForm::InstallAppMessage()
{
    qApp->installEventFilter(this);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // True stops the event before its receiver gets it.
    if (AppMessage(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Handles keys in order of precedence: a window's own shortcuts, F4 and F1, the calculator's
// Enter, then Enter as Tab. Returns true when the key has been used up.
bool TMainForm::AppMessage(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Stamped before the tests below, so a key counts as activity even when it is then left to
        // its window.
        IdleLogOff.Stamp();
        // A key travels up the parents when not taken; only its first delivery is ours.
        if (watched != QApplication::focusWidget())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // A window that keeps its own keys (the book's F4) runs its command instead.
        if (TakenByOwnShortcut(key))
            return false;
        const int code = key->key();
        // Requiring no modifier leaves combinations such as Alt+F4 to the system and the windows.
        if (code == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) {
            SpeedButtonCalculatorClick();
            return true;
        }
        if (code == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            SpeedButtonHelpClick();
            return true;
        }
        // While the calculator is up, Enter is its "=" and never a Tab.
        if ((code == Qt::Key_Return || code == Qt::Key_Enter) && CalcForm
            && CalcForm->isVisible()) {
            CalcForm->PressKey(QStringLiteral("="));
            return true;
        }
        if (EnterAsTab && key->modifiers() == Qt::NoModifier)
            return EnterAsTabKey(watched, code);
        return false;
    }
    // Movement counts as activity but is passed on untouched.
    case QEvent::MouseMove:
        IdleLogOff.Stamp();
        return false;
    default:
        return false;
    }
}

// Turns Enter and Down into Tab and Up into Shift+Tab for the focused control. False leaves the
// key to the control.
bool TMainForm::EnterAsTabKey(QObject *watched, int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool upDown = key == Qt::Key_Up || key == Qt::Key_Down;
    if (!enter && !upDown)
        return false;
    auto *focused = qobject_cast<QWidget *>(watched);
    if (!focused)
        return false;
    // Controls that use the key themselves keep it.
    if (qobject_cast<QAbstractButton *>(focused) || qobject_cast<QTextEdit *>(focused)
        || qobject_cast<QPlainTextEdit *>(focused) || qobject_cast<QScrollBar *>(focused))
        return false;
    // An open list needs the keys for choosing an entry; on a closed one they move the focus
    // instead of changing the choice.
    if (auto *combo = qobject_cast<QComboBox *>(focused)) {
        if (combo->view() && combo->view()->isVisible())
            return false;
    }
    if (auto *grid = qobject_cast<QAbstractItemView *>(focused)) {
        // A focused grid moves between its rows with Up and Down.
        if (upDown)
            return false;
        // A table that cannot be edited also keeps Enter.
        if (qobject_cast<QTableView *>(grid)
            && grid->editTriggers() == QAbstractItemView::NoEditTriggers)
            return false;
    }
    // A cell being typed into (its editor lives inside the grid's viewport): Up and Down
    // move between the rows, and a data grid walks its columns on Enter itself. In any
    // other grid Enter leaves the grid, as Tab does.
    for (QWidget *inside = focused; inside && !inside->isWindow();
         inside = inside->parentWidget()) {
        if (qobject_cast<QAbstractItemView *>(inside)) {
            if (upDown || qobject_cast<TDataGrid *>(inside))
                return false;
            break;
        }
    }
    QKeyEvent tab(QEvent::KeyPress, key == Qt::Key_Up ? Qt::Key_Backtab : Qt::Key_Tab,
                  key == Qt::Key_Up ? Qt::ShiftModifier : Qt::NoModifier);
    // The new event passes through the application filter again, but EnterAsTabKey refuses Tab and
    // Backtab, so it reaches the control without looping. sendEvent returns after delivery and
    // does not take ownership, which is why the event may live on the stack.
    QApplication::sendEvent(focused, &tab);
    return true;
}
