#pragma once

#include "shell/idlelogoff.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMainWindow>

#include <functional>
#include <span>

class QAction;
class QCloseEvent;
class QMdiArea;
class QMenu;
class QMenuBar;
class QTimer;
class QToolButton;
struct TMainCommand;

// Loads the practice's vaccine schedule into memory; set by the clinical records, which
// stand above the shell. Run once the practice's data are open and again after
// "Update Immunizations"; unset, nothing is loaded.
extern std::function<void()> LoadImmunizationScheduleHook;

// The MDI parent of the whole system. It hosts every window, carries the menu bar and the
// toolbar panel, and holds the hidden glyph sources that other windows' pick buttons take
// their glyphs from.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Set-up once at start-up, after the interface language is known.
    void FormSetup();
    // Whether the window may close now; asks about a backup unless the practice switched
    // the reminder off or a maintenance run closes the program.
    bool FormCloseQuery();
    // Makes AppMessage see every event of the application before it is dispatched.
    void InstallAppMessage();
    // Enables the menu commands by the signed-on employee's access features; called after
    // every sign-on and after the security settings are saved.
    void SetSecurity();

    // The first show: applies the rights and starts the idle log-off.
    void FormShow();
    // The title: the kind of practice, the practice name and the signed-on employee.
    void SetMainCaption();
    // Menu items and toolbar buttons that an open practice offers.
    void SetStandardFeatures();
    void ShowEMRFeatures();
    // Loads the vaccine schedule through LoadImmunizationScheduleHook; a failure is shown.
    void RunLoadImmunizationSchedule();
    // The Programs menu after the practice's custom programs.
    void SetProgramMenus();
    // Lays the toolbar out from left to right; nullptr places a separator, and two in a row
    // end the list. Invisible buttons take no room.
    void SetButtons(const QList<QToolButton *> &buttons);
    // The idle log-off timer's tick.
    void LogOffTimerTimer();

    // Runs a command of the menu bar or toolbar as the user would, by the object name of its
    // menu item or toolbar button; false when there is no such command.
    bool RunCommand(const QString &objectName);
    // The menu item or toolbar button with the object name; nullptr when there is none.
    QAction *MenuItem(const QString &objectName) const;
    QToolButton *ToolbarButton(const QString &objectName) const;

    // Components, owned by the window.
    QMenuBar *MainMenu1;
    QWidget *Panel1;              // toolbar panel
    QToolButton *SpeedButtonList; // hidden glyph source of list and select buttons
    QToolButton *SpeedButtonDate; // hidden glyph source of date buttons
    QMdiArea *MdiArea;

    QTimer *LogOffTimer;          // 1 s, started by the first show when there are employees
    QWidget *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7; // toolbar separators

    TIdleLogOff IdleLogOff;
    bool CloseWithoutAsking = false;
    bool TaskReviewAllowed = true;
    // Shows the re-sign-on window modally; replaced by tests, which cannot answer a modal
    // window from inside the timer tick.
    std::function<void()> ShowLogOnWindow;

    static constexpr int Panel1Height = 40;

    // The dental chart as transaction entry and the print runs draw it: they fill the
    // states (chart, then periodontal; empty reads as all zero) and call DrawChart, which
    // redraws the hidden picture ImageChart. The drawing itself is TChartRenderer's.
    QByteArray ChartData;
    QByteArray PerioData;
    bool ShowPrimary = false;
    QImage ImageChart;
    void DrawChart();
    void DrawTooth(int tooth, QImage &picture, const QByteArray &perio, const QByteArray &chart);
    static void QuilFloodFill(QImage &picture, int x, QRgb colour, int y);
    static bool ChangeColor(QRgb pixel, QRgb fill);

    // Whether the signed-on employee holds the rights of the command a menu item or toolbar
    // button names, the refusal shown as the command says; true for a name of no command.
    static bool CommandCleared(const QString &objectName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The practice's "Disable Backup Reminders"; false when it cannot be read.
    bool BackupRemindersDisabled() const;
    // The backup command of the toolbar.
    void ShowBackupWindow();
    // The application-wide hook: every key and mouse move anywhere in the program counts
    // as activity for the idle log-off.
    bool AppMessage(QObject *watched, QEvent *event);
    // Enter, Up or Down moves the focus like Tab unless the focused control uses the key.
    bool EnterAsTabKey(QObject *watched, int key);

    static std::span<const TMainCommand> CommandTable();
    void CreateCommands();
    void Run(const TMainCommand &command, bool fromMenu);
    bool SignOnShowing() const;
    bool ChildWindowsOpen() const;
    void OpenRegistered(int number);
    // The opening step of the running command: its registered action when a window above the
    // shell registered one (true), else nothing (false, the caller opens its own window).
    // Handlers call it after their own refusals and preparation.
    bool RunRegisteredAction();

    // Handlers of the commands with logic of their own (maincommands.cpp).
    void MenuOpenPracticeClick();
    void MenuLogOffClick();
    void MenuExitClick();
    void MenuAppointmentsClick();
    void MenuPasswordsClick();
    void MenuRebuildIndexesClick();
    void MenuRebuildDataClick();
    void MenuPackDataClick();
    void MenuDataEncryptionClick();
    void MenuRestoreClick();
    void MenuCreditCardClick();
    void MenuEmployeesClick();
    void MenuAddNewFormsClick();
    void MenuUpdateImmunizationsClick();
    void MenuSetupProgramsClick();
    void MenuSystemDateClick();
    void MenuProgramClick(int number);
    void MenuApproveVisitsClick();
    void MenuReviewLabsClick();
    void MenuBackupClick();
    void EditCutClick();
    void EditCopyClick();
    void EditPasteClick();
    void SpeedButtonCalculatorClick();
    void SpeedButtonHelpClick();
    void MaintenanceRun(const QString &title);

    QList<QAction *> m_programItems;
    QList<QToolButton *> m_standardButtons;
    const TMainCommand *m_runningCommand = nullptr;
    bool m_relaidOut = false; // the MDI area's one-time relayout under LinuxMode
};

// Forwards to the main window when there is one.
void SetMainCaption();
// A picture of the chart through the main window's DrawChart; drawn directly when there is
// no main window (print runs and tests without one).
QImage DrawDentalChart(const QByteArray &chart, const QByteArray &perio, bool primary);

// The main window; nullptr before start-up creates it and after it is freed.
extern TMainForm *MainForm;
