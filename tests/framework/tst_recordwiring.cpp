#include "../data/practicefixture.h"

#include "data/engine/errors.h"
#include "framework/autofill.h"
#include "framework/formglobals.h"
#include "framework/recordwiring.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// A record window cut down to what the wiring touches: a name, a ZIP code, the employer's
// code and an edit to move to, over a contact row.
struct TContactWindow
{
    explicit TContactWindow(TTable &contact, TRecordWiring::TRecordGuard guard)
    {
        Window.resize(600, 300);
        Name = new QLineEdit(&Window);
        Name->setGeometry(5, 10, 200, 22);
        Zip = new QLineEdit(&Window);
        Zip->setGeometry(5, 40, 100, 22);
        Employer = new QLineEdit(&Window);
        Employer->setGeometry(5, 70, 60, 22);
        Other = new QLineEdit(&Window);
        Other->setGeometry(5, 100, 60, 22);
        Panel = CreateAutoFillPanel(&Window);
        Wiring.Context = &Window;
        Wiring.Record = [&contact] { return &contact; };
        Wiring.LoadEdits = [this] { ++Loads; };
        Wiring.ShowError = [this](const EDatabaseError &error) { Errors << error.Message(); };
        Wiring.Guard = guard;
        Wiring.ProperCaseOnExit({{Name, "LASTNAME"}});
        Wiring.CityFromZipOnExit(Zip);
        Wiring.CodeTypeAhead(
            Employer, "EMPLOYER", [] { return FileForm ? FileForm->Contact : nullptr; },
            QStringLiteral("B"), Panel);
        Window.move(0, 0);
        Window.show();
        QApplication::setActiveWindow(&Window);
        Active = QTest::qWaitForWindowActive(&Window);
    }

    // Types into the edit and leaves it for the next one, as the user does with Tab.
    void TypeAndLeave(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        Other->setFocus();
    }

    QWidget Window;
    QLineEdit *Name, *Zip, *Employer, *Other;
    TAutoFillPanel Panel;
    TRecordWiring Wiring;
    bool Active = false;
    int Loads = 0;
    QStringList Errors;
};

} // namespace

class TstRecordWiring : public QObject
{
    Q_OBJECT

    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    std::unique_ptr<TTable> m_record; // the window's own cursor on the contacts

    // The guarantor under test, blank, current and, when editing, in edit.
    TTable &Guarantor(bool editing)
    {
        m_record = std::make_unique<TTable>();
        CloneTableSettings(*m_record, *m_form->Contact);
        m_record->Open();
        m_record->SetIndexName(QStringLiteral("CODE"));
        if (!m_record->FindKey({QStringLiteral("G1")}))
            qFatal("no guarantor G1");
        m_record->Edit();
        for (const char *field : {"LASTNAME", "CITY", "STATE", "ZIP", "EMPLOYER"})
            m_record->FieldByName(QLatin1String(field)).SetAsString(QString());
        m_record->Post();
        if (editing)
            m_record->Edit();
        return *m_record;
    }

    static QString Text(TTable &table, const char *field)
    {
        return table.FieldByName(QLatin1String(field)).AsString().trimmed();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        AddRow(*m_form->Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "X"}});
        AddRow(*m_form->Contact, {{"CODE", "B7"}, {"TYPE", "B"}, {"COMPANY", "BAKERY"}});
        AddRow(*m_form->Lookup, {{"TYPE", "5"}, {"CODE", "90210"}, {"DESC1", "Beverly Hills"},
                                 {"DESC2", "CA"}});
    }

    void cleanupTestCase()
    {
        m_record.reset();
        m_form.reset();
        m_fixture.reset();
    }

    void init()
    {
        ResetAutoFillValues();
        AutoFillOff = false;
    }

    // Leaving the name proper-cases it into the record: while it is edited, and, on a shown
    // record, also from browsing when the case changes; a record only browsed in a window
    // that acts while editing keeps the text as typed.
    void properCaseOnLeavingTheName_data()
    {
        QTest::addColumn<int>("guard");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("stored");
        QTest::newRow("while editing") << int(TRecordWiring::WhileEditing) << true
                                       << "Mary Smith";
        QTest::newRow("browsed, acting while editing")
            << int(TRecordWiring::WhileEditing) << false << "";
        QTest::newRow("browsed, shown record starts its edit")
            << int(TRecordWiring::OnShownRecord) << false << "Mary Smith";
    }
    void properCaseOnLeavingTheName()
    {
        QFETCH(int, guard);
        QFETCH(bool, editing);
        QFETCH(QString, stored);
        TTable &contact = Guarantor(editing);
        TContactWindow window(contact, TRecordWiring::TRecordGuard(guard));
        QVERIFY(window.Active);
        window.TypeAndLeave(window.Name, QStringLiteral("mary smith"));
        QCOMPARE(Text(contact, "LASTNAME"), stored);
        QVERIFY(window.Errors.isEmpty());
        contact.Cancel();
    }

    // A record that cannot be edited (held at another workstation, say) is said through the
    // window's error display; nothing escapes the edit's handler and nothing is stored.
    void properCaseErrorIsShown()
    {
        TTable &contact = Guarantor(false);
        contact.BeforeEdit = [](TTable &) { throw EDatabaseError(QStringLiteral("Record held.")); };
        TContactWindow window(contact, TRecordWiring::OnShownRecord);
        QVERIFY(window.Active);
        window.TypeAndLeave(window.Name, QStringLiteral("mary smith"));
        contact.BeforeEdit = nullptr;
        QCOMPARE(window.Errors, QStringList{QStringLiteral("Record held.")});
        QCOMPARE(Text(contact, "LASTNAME"), QString());
    }

    // Leaving the ZIP code fills city and state from the ZIP codes and shows them; a city
    // already there is kept.
    void zipFillsCityAndState()
    {
        TTable &contact = Guarantor(true);
        TContactWindow window(contact, TRecordWiring::WhileEditing);
        QVERIFY(window.Active);
        contact.FieldByName(QStringLiteral("ZIP")).SetAsString(QStringLiteral("90210"));
        window.TypeAndLeave(window.Zip, QStringLiteral("90210"));
        QCOMPARE(Text(contact, "CITY"), QStringLiteral("Beverly Hills"));
        QCOMPARE(Text(contact, "STATE"), QStringLiteral("CA"));
        QCOMPARE(window.Loads, 1);

        contact.FieldByName(QStringLiteral("CITY")).SetAsString(QStringLiteral("Elsewhere"));
        contact.FieldByName(QStringLiteral("STATE")).SetAsString(QString());
        window.TypeAndLeave(window.Zip, QStringLiteral("90210"));
        QCOMPARE(Text(contact, "CITY"), QStringLiteral("Elsewhere"));
        QCOMPARE(Text(contact, "STATE"), QString());
        contact.Cancel();
    }

    // Typing a business's name offers its code; leaving the edit takes the code into the
    // record.
    void typeAheadPicksTheCode()
    {
        TTable &contact = Guarantor(true);
        TContactWindow window(contact, TRecordWiring::WhileEditing);
        QVERIFY(window.Active);
        window.Employer->setFocus();
        QTest::keyClicks(window.Employer, QStringLiteral("bak"));
        QVERIFY(!window.Panel.PanelAutoFill->isHidden());
        QCOMPARE(window.Panel.LabelAutoFill->text(), QStringLiteral("B7 - BAKERY"));
        window.Other->setFocus();
        QCOMPARE(Text(contact, "EMPLOYER"), QStringLiteral("B7"));
        QVERIFY(window.Errors.isEmpty());
        contact.Cancel();
    }
};

QTEST_MAIN(TstRecordWiring)
#include "tst_recordwiring.moc"
