#include "shell/mainform.h"

#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/messagedlg.h"
#include "framework/standinform.h"
#include "framework/translateform.h"
#include "framework/translation.h"
#include "shell/claimfolders.h"
#include "shell/exitform.h"
#include "shell/iconset.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TMainForm *MainForm = nullptr;

namespace {

// Glyphs of the pick buttons other windows take from the main window.
QIcon ListGlyph()
{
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
    painter.fillRect(2, 3, 12, 3, Qt::darkRed);
    for (int y : {8, 11}) {
        for (int x : {4, 7, 10})
            painter.drawPoint(x, y);
    }
    return QIcon(pixmap);
}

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
    auto *toolbarLayout = new QHBoxLayout(Panel1);
    toolbarLayout->setContentsMargins(4, 0, 4, 0);
    toolbarLayout->addStretch();
    layout->addWidget(Panel1);

    MdiArea = new QMdiArea(client);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    layout->addWidget(MdiArea, 1);
    setCentralWidget(client);

    SpeedButtonList = HiddenGlyphButton(this, "SpeedButtonList", ListGlyph());
    SpeedButtonDate = HiddenGlyphButton(this, "SpeedButtonDate", DateGlyph());

    TMainWindowServices services;
    services.MainWindow = this;
    services.MdiArea = MdiArea;
    services.ToolbarPanel = Panel1;
    services.ListButton = SpeedButtonList;
    services.DateButton = SpeedButtonDate;
    SetMainWindowServices(services);
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    SetMainWindowServices({});
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::FormSetup()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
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
    TranslateForm(this);

    LastActivity = QDateTime::currentDateTime();
    if (screen)
        move(screen->availableGeometry().topLeft());

    ApplyIconSet(this);
    NameClaimFolders(true);
}

bool TMainForm::FormCloseQuery()
{
    if (CloseWithoutAsking)
        return true;
    if (BackupRemindersDisabled())
        return true;
    if (!ExitForm)
        CreateLocalisedForm(ExitForm);
    switch (ExitForm->ShowModal()) {
    case TExitForm::ResultExit:
        return true;
    case TExitForm::ResultBackup:
        ShowBackupWindow();
        return false;
    default:
        return false;
    }
}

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

void TMainForm::ShowBackupWindow()
{
    if (BackupForm)
        BackupForm->FormSetup();
    else
        ShowUnavailable(QStringLiteral("Backing up data files"));
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::SetSecurity()
{
    // The menu bar carries no commands yet, so no item waits to be enabled or disabled;
    // every command checks its feature itself when it runs (CheckClearance).
}

void TMainForm::InstallAppMessage()
{
    qApp->installEventFilter(this);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (AppMessage(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::AppMessage(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseMove:
        LastActivity = QDateTime::currentDateTime();
        break;
    default:
        break;
    }
    return false;
}
