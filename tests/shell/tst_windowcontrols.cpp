#include "../emr/emrfixture.h"

#include "billing/billingform.h"
#include "billing/billoptionsform.h"
#include "claims/authorizationform.h"
#include "claims/billhistoryform.h"
#include "claims/billstatusform.h"
#include "claims/formclaimbatchlist.h"
#include "claims/remitform.h"
#include "claims/ub92form.h"
#include "emr/formspectacles.h"
#include "emr/notedetailform.h"
#include "emr/unbilledvisitsform.h"
#include "exchange/archiveform.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/messagerecorder.h"
#include "patients/ledgerzoomform.h"
#include "patients/recallform.h"
#include "patients/recalllist.h"
#include "schedule/apptdetailform.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include <functional>

// The buttons staff meet on many windows: every Help button does what the toolbar's Help
// does, and the buttons that step a date a day show arrows beside the calendar's picture.

namespace {

using TOpenWindow = std::function<QWidget *()>;

template <class T>
TOpenWindow Opens()
{
    return [] {
        T *window = nullptr;
        CreateLocalisedForm(window);
        return static_cast<QWidget *>(window);
    };
}

} // namespace

Q_DECLARE_METATYPE(TOpenWindow)

class TstWindowControls : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    QPointer<QWidget> m_window;

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void cleanup()
    {
        if (m_window)
            DiscardWindow(m_window);
        SetHelpAction({});
        SetMainWindowServices({});
    }

    void helpButtonsRunTheToolbarsHelp_data()
    {
        QTest::addColumn<TOpenWindow>("open");
        QTest::addColumn<QString>("button");
        const QString help = QStringLiteral("BitBtnHelp");
        QTest::newRow("patient ledger") << Opens<TLedgerZoomForm>() << help;
        QTest::newRow("billing options") << Opens<TBillOptionsForm>() << help;
        QTest::newRow("unbilled visits") << Opens<TUnbilledVisitsForm>() << help;
        QTest::newRow("billing history") << Opens<TBillHistoryForm>() << help;
        QTest::newRow("prior authorizations") << Opens<TAuthorizationForm>() << help;
        QTest::newRow("UB92") << Opens<TUB92Form>() << help;
        QTest::newRow("archiving") << Opens<TArchiveForm>() << help;
        QTest::newRow("reminders") << Opens<TRecallForm>() << help;
        QTest::newRow("reminder list") << Opens<TRecallList>() << help;
        QTest::newRow("claim batch list") << Opens<TFormClaimBatchList>() << help;
        QTest::newRow("remittance") << Opens<TRemitForm>() << QStringLiteral("ButtonHelp");
        QTest::newRow("vision prescription") << Opens<TFormSpectacles>() << help;
        QTest::newRow("note detail") << Opens<TNoteDetailForm>() << help;
        QTest::newRow("transaction entry") << Opens<TBillingForm>() << help;
    }
    void helpButtonsRunTheToolbarsHelp()
    {
        QFETCH(TOpenWindow, open);
        QFETCH(QString, button);
        int runs = 0;
        SetHelpAction([&runs] { ++runs; });
        m_window = open();
        auto *help = m_window->findChild<QAbstractButton *>(button);
        QVERIFY(help);
        QCOMPARE(help->text(), QStringLiteral("&Help"));
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(runs, 1);

        // Without a help file, the words the toolbar's Help says.
        SetHelpAction({});
        TMessageRecorder messages;
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Quillomar has no help file."));
    }

    // With the main window's calendar picture handed to every date button, the step buttons
    // still draw arrows, up for the next day and down for the previous one.
    void dateStepButtonsShowArrows_data()
    {
        QTest::addColumn<TOpenWindow>("open");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("calendar");
        QTest::newRow("bill management") << Opens<TBillStatusForm>() << "SpinButtonFromUp"
                                         << "SpinButtonFromDown" << "SpeedButtonFrom";
        QTest::newRow("archiving") << Opens<TArchiveForm>() << "SpinButtonDateInvoiceUp"
                                   << "SpinButtonDateInvoiceDown" << "SpeedButtonDateInvoice";
        QTest::newRow("patient ledger") << Opens<TLedgerZoomForm>() << "SpinButtonLedgerDate1Up"
                                        << "SpinButtonLedgerDate1Down" << "SpeedButtonLedgerDate1";
        QTest::newRow("reminders") << Opens<TRecallForm>() << "SpinButtonDateUp"
                                   << "SpinButtonDateDown" << "SpeedButtonDate";
        QTest::newRow("appointment detail") << Opens<TApptDetailForm>() << "SpeedButtonNextDay"
                                            << "SpeedButtonPrevDay" << "SpeedButtonDate";
        QTest::newRow("transaction entry's bill options")
            << Opens<TBillingForm>() << "DBEditSymptDateUp" << "DBEditSymptDateDown"
            << "SpeedButtonDate";
    }
    void dateStepButtonsShowArrows()
    {
        QFETCH(TOpenWindow, open);
        QFETCH(QString, up);
        QFETCH(QString, down);
        QFETCH(QString, calendar);
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        QToolButton dateGlyph;
        dateGlyph.setIcon(QIcon(picture));
        TMainWindowServices services;
        services.DateButton = &dateGlyph;
        SetMainWindowServices(services);

        m_window = open();
        auto *upButton = m_window->findChild<QToolButton *>(up);
        auto *downButton = m_window->findChild<QToolButton *>(down);
        auto *calendarButton = m_window->findChild<QToolButton *>(calendar);
        QVERIFY(upButton && downButton && calendarButton);
        QCOMPARE(upButton->arrowType(), Qt::UpArrow);
        QCOMPARE(downButton->arrowType(), Qt::DownArrow);
        QVERIFY(upButton->icon().isNull());
        QVERIFY(downButton->icon().isNull());
        QCOMPARE(calendarButton->icon().cacheKey(), dateGlyph.icon().cacheKey());
    }
};

QTEST_MAIN(TstWindowControls)
#include "tst_windowcontrols.moc"
