/*
 * Checks that the settings of a report window survive a trip through text. SaveFormSettings writes
 * one line per control, its object name, a tab and its value, and LoadFormSettings finds the
 * controls by name and sets them again. The tests build TFixtureWindow for both directions, and
 * the dates expected in values() hold only because initTestCase fixes SystemDate first.
 */
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "reports/customreportform.h"
#include "reports/reportprofiles.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

namespace {

// A report window as profiles see it: a name, a date, a list filled on drop-down, a box.
struct TFixtureWindow
{
    QWidget window;
    QLineEdit *name = new QLineEdit(&window);
    TMaskEdit *date = new TMaskEdit(&window);
    TDrawnListBox *list = new TDrawnListBox(&window);
    QCheckBox *box = new QCheckBox(&window);

    TFixtureWindow()
    {
        name->setObjectName(QStringLiteral("EditName"));
        date->setObjectName(QStringLiteral("MaskEditFrom"));
        date->SetEditMask(DateEditMask);
        list->setObjectName(QStringLiteral("ComboSort"));
        // A new window's list stays empty until this runs, so a saved index has nothing to select
        // before it. The count check keeps a second drop-down from adding the five items again.
        list->OnDropDown = [this] {
            if (list->count() == 0)
                list->addItems({"A", "B", "C", "D", "E"});
        };
        box->setObjectName(QStringLiteral("CheckDetail"));
    }
};

} // namespace

class TstReportProfiles : public QObject
{
    Q_OBJECT

private slots:
    // The dates 01/01/1001 to 01/04/1001 stand for days relative to this one: 03/01/2024,
    // 03/15/2024, 03/31/2024 and, 30 days back across a 29-day February, 02/14/2024.
    void initTestCase() { SystemDate = QDateTime(QDate(2024, 3, 15), QTime(9, 0)); }

    void savedAndRestored()
    {
        TFixtureWindow saved;
        saved.name->setText(QStringLiteral("SMITH JOHN"));
        saved.date->setText(QStringLiteral("03/02/2024"));
        saved.list->OnDropDown();
        saved.list->setCurrentIndex(3);
        saved.box->setChecked(true);
        const QString text = SaveFormSettings(saved.window);
        // The index is saved, not the item's text, so 3 means "D". The date is quoted while the
        // name, blank included, is not.
        QCOMPARE(text, QStringLiteral("EditName\tSMITH JOHN\nMaskEditFrom\t\"03/02/2024\"\n"
                                      "ComboSort\t3\nCheckDetail\tY\n"));

        TFixtureWindow fresh;
        LoadFormSettings(fresh.window, text);
        QCOMPARE(fresh.name->text(), QStringLiteral("SMITH JOHN"));
        QCOMPARE(fresh.date->text(), QStringLiteral("03/02/2024"));
        QCOMPARE(fresh.list->currentIndex(), 3);
        QVERIFY(fresh.box->isChecked());
    }

    void values_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("name");
        // These four rows also vary the end of the line: LF, CR LF, CR and none.
        QTest::newRow("first of month") << "MaskEditFrom\t\"01/01/1001\"\n" << "03/01/2024" << false << "";
        QTest::newRow("today") << "MaskEditFrom\t\"01/02/1001\"\r\n" << "03/15/2024" << false << "";
        QTest::newRow("end of month") << "MaskEditFrom\t\"01/03/1001\"\r" << "03/31/2024" << false << "";
        QTest::newRow("30 days back") << "MaskEditFrom\t\"01/04/1001\"" << "02/14/2024" << false << "";
        QTest::newRow("other date kept") << "MaskEditFrom\t\"01/05/1001\"\n" << "01/05/1001" << false << "";
        QTest::newRow("empty date") << "MaskEditFrom\t\"  /  /    \"\n" << "  /  /    " << false << "";
        QTest::newRow("lower-case y clears") << "CheckDetail\ty\n" << "  /  /    " << false << "";
        QTest::newRow("Y ticks, CR LF") << "CheckDetail\tY\r\nEditName\tA \"B\"\r\n" << "  /  /    "
                                        << true << "A \"B\"";
        // Inside quotes a doubled quote stands for one, and what follows the closing quote is
        // dropped.
        QTest::newRow("quoted with doubled quote") << "EditName\t\"say \"\"hi\"\"\" rest\n"
                                                   << "  /  /    " << false << "say \"hi\"";
        QTest::newRow("case of names counts") << "editname\tX\n" << "  /  /    " << false << "";
    }

    void values()
    {
        QFETCH(QString, settings);
        QFETCH(QString, date);
        QFETCH(bool, checked);
        QFETCH(QString, name);
        TFixtureWindow window;
        window.box->setChecked(true);
        // The box starts ticked only where the settings name it, so the lower-case y row proves
        // that loading clears a tick.
        window.box->setChecked(settings.contains(u"CheckDetail") ? true : false);
        LoadFormSettings(window.window, settings);
        QCOMPARE(DateEditText(window.date), date);
        QCOMPARE(window.box->isChecked(), checked);
        QCOMPARE(window.name->text(), name);
    }
};

QTEST_MAIN(TstReportProfiles)
#include "tst_reportprofiles.moc"
