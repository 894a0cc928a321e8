#pragma once

#include <QDateTime>
#include <QMainWindow>

class QCloseEvent;
class QMdiArea;
class QMenuBar;
class QToolButton;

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

    // Components, owned by the window.
    QMenuBar *MainMenu1;
    QWidget *Panel1;              // toolbar panel
    QToolButton *SpeedButtonList; // hidden glyph source of list and select buttons
    QToolButton *SpeedButtonDate; // hidden glyph source of date buttons
    QMdiArea *MdiArea;

    QDateTime LastActivity;
    quint16 LogOffSeconds = 0; // 0: no idle log-off
    bool CloseWithoutAsking = false;

    static constexpr int Panel1Height = 40;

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
    bool AppMessage(QEvent *event);
};

// The main window; nullptr before start-up creates it and after it is freed.
extern TMainForm *MainForm;
