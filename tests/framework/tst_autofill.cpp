/*
 * Checks the lookup that offers a record while a code is typed, and the two ways of accepting its
 * offer, into an edit and into a table field. The rows are added once and shared by the tests, so
 * a test must leave the searched tables as it found them. Each test makes its own window and types
 * through it; the results are read from the panel, the global auto-fill values and the tables.
 * Those globals outlive a window, so they are set back before each run.
 */
#include "../data/practicefixture.h"

#include "data/globals.h"
#include "framework/autofill.h"
#include "framework/formglobals.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// A window with one code edit and the auto-fill panel, at the screen's top left corner.
struct TCodeWindow
{
    // The sizes matter to panelPlacement: the edit has to lie close enough to the left border for
    // a right-aligned panel to run past it. The window must be exposed before global positions are
    // compared.
    TCodeWindow()
    {
        Window.resize(600, 300);
        Edit = new QLineEdit(&Window);
        Edit->setGeometry(5, 100, 40, 22);
        Panel = CreateAutoFillPanel(&Window);
        Window.move(0, 0);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
    }

    // Types the text as the user would: the lookup runs from the change handler.
    void Type(TTable *table, const QString &type, const QString &text,
              int position = afRight)
    {
        // Nothing here connects a change handler to the edit, so the lookup is called by hand. The
        // text has to be set first, because the lookup is given the edit and not the text.
        Edit->setText(text);
        AutoFillLookup(Edit, table, type, position, Panel);
    }

    bool Offered() const { return !Panel.PanelAutoFill->isHidden(); }
    QString Offer() const { return Panel.LabelAutoFill->text(); }

    QWidget Window;
    QLineEdit *Edit;
    TAutoFillPanel Panel;
};

} // namespace

class TstAutoFill : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    // Declared ahead of m_form, which is started with it, so that the host still exists while the
    // form is destroyed.
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    TTable *TableOf(int tag) { return m_form->TableByTag(tag); }

private slots:
    // Adds the rows that the expected offers quote, so a change here means a change in
    // lookupOffers_data. Some collide on purpose: two patients named SMITH and two contacts named
    // DOE with different types, so that a wrong order or a missing type filter shows up.
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // A patient's offer writes the birth date in this global format, so it is fixed here: 5
        // March 1970 must come out as 03/05/1970.
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");

        TTable &patient = *m_form->Patient;
        AddRow(patient, {{"CODE", "000123"}, {"LASTNAME", "SMITH"}, {"FIRSTNAME", "JOHN"},
                         {"BIRTHDATE", QDate(1970, 3, 5)}});
        AddRow(patient, {{"CODE", "000124"}, {"LASTNAME", "SMITH"}, {"FIRSTNAME", "JANE"}});
        AddRow(patient, {{"CODE", "000200"}, {"LASTNAME", "JONES"}, {"FIRSTNAME", "AL"}});

        TTable &contact = *m_form->Contact;
        AddRow(contact, {{"CODE", "100"}, {"TYPE", "I"}, {"COMPANY", "ACME INSURANCE"}});
        AddRow(contact, {{"CODE", "200"}, {"TYPE", "G"}, {"LASTNAME", "DOE"},
                         {"FIRSTNAME", "JOHN"}});
        AddRow(contact, {{"CODE", "300"}, {"TYPE", "P"}, {"LASTNAME", "DOE"},
                         {"FIRSTNAME", "MARY"}, {"COMPANY", "DOE CLINIC"}});

        TTable &lookup = *m_form->Lookup;
        AddRow(lookup, {{"TYPE", "7"}, {"CODE", "HA"}, {"DESC1", "HEADACHE"}});
        AddRow(lookup, {{"TYPE", "8"}, {"CODE", "PEN"}, {"DESC1", "PENICILLIN"}});
        AddRow(lookup, {{"TYPE", "1"}, {"CODE", "NEW"}, {"DESC1", "NEW PATIENT"}});
        AddRow(lookup, {{"TYPE", "15"}, {"CODE", "AMOX"}, {"DESC1", "250MG CAPSULE"}});

        AddRow(*m_form->Employee, {{"EMPLOYEE", "JS"}, {"LASTNAME", "SMYTHE"},
                                   {"FIRSTNAME", "JANE"}});
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    // Runs before each data row as well. Without it AutoFillOff would stay set after
    // autoFillOffChangesNothing and silence the lookups of the tests that follow.
    void init()
    {
        ResetAutoFillValues();
        AutoFillOff = false;
        EnterAsTab = false;
    }

    void lookupOffers_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("offer"); // empty: nothing offered
        QTest::addColumn<QString>("value");

        const QString john = QStringLiteral("000123 - JOHN SMITH,  Birth Date:03/05/1970");
        QTest::newRow("patient code prefix, with birth date") << 4 << "" << "0001" << john
                                                               << "000123";
        QTest::newRow("last name, comma and first letters")
            << 4 << "" << "smith, ja" << "000124 - JANE SMITH" << "000124";
        QTest::newRow("a blank separates last and first name")
            << 4 << "" << "smith ja" << "000124 - JANE SMITH" << "000124";
        // JANE sorts before JOHN. With no first name in X the search ends on the last SMITH, John,
        // while the bare prefix smi below stops at the first one, Jane.
        QTest::newRow("no such first name: the last of that last name")
            << 4 << "" << "smith, x" << john << "000123";
        QTest::newRow("unknown last name with a first name") << 4 << "" << "smyth, j" << ""
                                                             << "";
        QTest::newRow("letters of a last name") << 4 << "" << "smi" << "000124 - JANE SMITH"
                                                << "000124";
        QTest::newRow("nothing matches") << 4 << "" << "qqq" << "" << "";
        QTest::newRow("empty text") << 4 << "" << "" << "" << "";
        QTest::newRow("employee by name") << 2 << "" << "smy" << "JS - JANE SMYTHE" << "JS";
        QTest::newRow("contact by company when no code or name matches")
            << 16 << "" << "acme" << "100 - ACME INSURANCE" << "100";
        QTest::newRow("contact without last name found by code shows the company")
            << 16 << "" << "100" << "100 - ACME INSURANCE" << "100";
        // Both DOE contacts fit the text, so the type alone decides between 200 and 300. It is
        // passed in lower case here, as its case must not matter.
        QTest::newRow("typed contact keeps to its type: G")
            << 16 << "g" << "doe" << "200 - JOHN DOE" << "200";
        QTest::newRow("typed contact keeps to its type: P")
            << 16 << "P" << "doe" << "300 - MARY DOE" << "300";
        QTest::newRow("typed contact by company") << 16 << "I" << "acme ins"
                                                  << "100 - ACME INSURANCE" << "100";
        QTest::newRow("complaint gives its description") << 30 << "7" << "head"
                                                         << "HA - HEADACHE" << "HEADACHE";
        QTest::newRow("allergy gives its description")
            << 30 << "8" << "pen" << "PEN - PENICILLIN" << "PENICILLIN";
        QTest::newRow("other lookup types give the code") << 30 << "1" << "new"
                                                          << "NEW - NEW PATIENT" << "NEW";
        // The type has two parts here: 15 is the lookup type and AMOX the code. The typed text is
        // then matched against the description, 250 against 250MG CAPSULE.
        QTest::newRow("formulation of a medication") << 30 << "15,AMOX" << "250"
                                                     << "AMOX - 250MG CAPSULE"
                                                     << "250MG CAPSULE";
        QTest::newRow("formulation that the medication lacks") << 30 << "15,AMOX" << "500"
                                                               << "" << "";
        QTest::newRow("lookup searches keep to their type") << 30 << "8" << "head" << ""
                                                            << "";
    }

    void lookupOffers()
    {
        QFETCH(int, tag);
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, offer);
        QFETCH(QString, value);

        TCodeWindow window;
        // A marker that shows whether the lookup wrote anything: after a miss the panel is hidden
        // and this value must still be there.
        AutoFillValue = QStringLiteral("before");
        window.Type(TableOf(tag), type, text);
        QCOMPARE(window.Offered(), !offer.isEmpty());
        if (offer.isEmpty()) {
            QCOMPARE(AutoFillValue, QStringLiteral("before"));
            return;
        }
        QCOMPARE(window.Offer(), offer);
        QCOMPARE(AutoFillValue, value);
        QCOMPARE(AutoFillPatient, tag == 4);
    }

    // A search by name must not leave the shared table on another index or limited to a range, or
    // its next user would see other rows in another order. The unchanged record count confirms
    // that no row is cut off, and the cursor must stand on the record offered.
    void tableIsLeftOnItsCodeIndexAtTheRecordFound()
    {
        TCodeWindow window;
        TTable &patient = *m_form->Patient;
        const int rows = patient.RecordCount();
        window.Type(&patient, QString(), QStringLiteral("smith, ja"));
        QCOMPARE(patient.IndexName(), QStringLiteral("CODE"));
        QVERIFY(!patient.HasRange());
        QCOMPARE(patient.RecordCount(), rows);
        QCOMPARE(patient.FieldByName("CODE").AsString(), QStringLiteral("000124"));

        TTable &contact = *m_form->Contact;
        window.Type(&contact, QStringLiteral("G"), QStringLiteral("doe"));
        QCOMPARE(contact.IndexName(), QStringLiteral("CODE"));
    }

    void hintFollowsEnterAsTab_data()
    {
        QTest::addColumn<bool>("enterAsTab");
        QTest::addColumn<QString>("hint");
        QTest::newRow("enter as tab") << true << "Press: [Enter] to accept, [F5] for more.";
        QTest::newRow("tab") << false << "Press: [Tab] to accept, [F5] for more.";
    }

    void hintFollowsEnterAsTab()
    {
        QFETCH(bool, enterAsTab);
        QFETCH(QString, hint);
        EnterAsTab = enterAsTab;
        TCodeWindow window;
        window.Type(m_form->Patient, QString(), QStringLiteral("0001"));
        QCOMPARE(window.Panel.LabelAutoDesc->text(), hint);
    }

    void autoFillOffChangesNothing()
    {
        TCodeWindow window;
        AutoFillOff = true;
        window.Type(m_form->Patient, QString(), QStringLiteral("0001"));
        QVERIFY(!window.Offered());
        QVERIFY(AutoFillValue.isEmpty());
        QVERIFY(window.Offer().isEmpty());
    }

    void panelPlacement_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("where");
        QTest::newRow("right") << int(afRight) << "right";
        QTest::newRow("unknown position goes right") << 9 << "right";
        QTest::newRow("below") << int(afBelow) << "below";
        QTest::newRow("below, right-aligned, stops at the screen's left border")
            << int(afBelowRightAligned) << "below-left0";
        QTest::newRow("above") << int(afAbove) << "above";
    }

    // Expected points come from the edit's real place on the screen. With the edit at 5,100 and 40
    // by 22 in size, right gives 5 + 40 + 25 = 70 across; below gives 100 + 24 = 124 down, as 1.1
    // times 22 is 24.2 and is rounded.
    void panelPlacement()
    {
        QFETCH(int, position);
        QFETCH(QString, where);
        TCodeWindow window;
        window.Type(m_form->Patient, QString(), QStringLiteral("0001"), position);
        QVERIFY(window.Offered());
        const QWidget *panel = window.Panel.PanelAutoFill;
        const QPoint edit = window.Edit->mapToGlobal(QPoint(0, 0));
        const QPoint at = panel->mapToGlobal(QPoint(0, 0));
        const int editHeight = window.Edit->height();
        // Keeps the below-left0 row meaningful: a panel that ends at the edit's right side, 45,
        // crosses the screen's border only if it is wider than 45.
        QVERIFY(panel->width() > window.Edit->width() + edit.x());
        if (where == u"right") {
            QCOMPARE(at, QPoint(edit.x() + window.Edit->width() + 25, edit.y()));
        } else if (where == u"below") {
            QCOMPARE(at, QPoint(edit.x(), edit.y() + qRound(1.1 * editHeight)));
        } else if (where == u"below-left0") {
            QCOMPARE(at, QPoint(0, edit.y() + qRound(1.1 * editHeight)));
        } else {
            // The gap is a tenth of the edit's height, 2.2 rounded to 2, so for an edit at 100 the
            // panel's bottom edge is at 98.
            QCOMPARE(at, QPoint(edit.x(), edit.y() - qRound(0.1 * editHeight)
                                              - panel->height()));
        }
    }

    void acceptPutsTheOfferIntoTheEdit_data()
    {
        QTest::addColumn<bool>("noAlert");
        QTest::addColumn<QStringList>("checks");
        QTest::newRow("alert check runs") << false << QStringList{"000123 L"};
        QTest::newRow("reminders window open: no alert check") << true << QStringList{};
    }

    void acceptPutsTheOfferIntoTheEdit()
    {
        QFETCH(bool, noAlert);
        QFETCH(QStringList, checks);
        QStringList ran;
        // Records each call with its arguments, so a check that runs twice or with other kinds
        // fails the comparison as well.
        AutoFillRecallCheck = [&ran](const QString &code, const QString &kinds) {
            ran << code + u' ' + kinds;
        };
        AutoFillNoAlert = noAlert;
        TCodeWindow window;
        window.Type(m_form->Patient, QString(), QStringLiteral("0001"));
        AutoFillAccept(window.Edit, window.Panel.PanelAutoFill);
        QCOMPARE(window.Edit->text(), QStringLiteral("000123"));
        QVERIFY(!window.Offered());
        QCOMPARE(ran, checks);

        // With the panel hidden the typed text stays and nothing is checked.
        ran.clear();
        window.Type(m_form->Patient, QString(), QStringLiteral("qqq"));
        AutoFillAccept(window.Edit, window.Panel.PanelAutoFill);
        QCOMPARE(window.Edit->text(), QStringLiteral("qqq"));
        QVERIFY(ran.isEmpty());
    }

    // Covers both states the task table can be in: a record new from Append takes the value
    // directly, while a browsing table has to be switched to edit by the accept itself.
    void acceptFieldWritesTheField()
    {
        TTable &task = *m_form->Task;
        if (!task.Active())
            task.Open();
        TCodeWindow window;
        window.Type(m_form->Patient, QString(), QStringLiteral("smith, jo"));
        task.Append();
        AutoFillAcceptField(task, QStringLiteral("PATIENT"), window.Panel.PanelAutoFill);
        QCOMPARE(task.FieldByName("PATIENT").AsString(), QStringLiteral("000123"));
        QVERIFY(!window.Offered());
        task.Post();

        // A browsing table is put into edit for it.
        window.Type(m_form->Patient, QString(), QStringLiteral("smith, ja"));
        AutoFillAcceptField(task, QStringLiteral("PATIENT"), window.Panel.PanelAutoFill);
        QCOMPARE(task.State(), TDataSetState::Edit);
        QCOMPARE(task.FieldByName("PATIENT").AsString(), QStringLiteral("000124"));
        // Drops the second value, so the posted task keeps 000123, and takes the table out of edit
        // before the form is closed.
        task.Cancel();
    }
};

QTEST_MAIN(TstAutoFill)
#include "tst_autofill.moc"
