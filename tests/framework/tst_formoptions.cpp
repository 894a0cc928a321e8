/*
 * Tests how a window's control values are turned into one text, stored in a table row per owner
 * and option set, and put back into another window. The tests that save and load share one
 * practice and its form, opened once in initTestCase, so rows written by one test are still there
 * for the next. Others call the text functions directly and need no row. Loading goes into a newly
 * built window, which shows that the values came from the table and not from the controls that
 * were saved.
 */
#include "../data/practicefixture.h"

#include "data/tableservices.h"
#include "framework/formoptions.h"
#include "framework/localisedform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// An export window's options: two edits, a combo box, a check box and a control that
// is never chosen.
struct TExportWindow
{
    // The controls are children of Window and are deleted with it. Their object names matter:
    // option texts and name lists refer to controls by these names.
    TExportWindow()
    {
        EditPath = new QLineEdit(&Window);
        EditPath->setObjectName(QStringLiteral("EditPath"));
        ComboBox1 = new QComboBox(&Window);
        ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
        ComboBox1->addItems({QStringLiteral("Tab"), QStringLiteral("Comma"),
                             QStringLiteral("Semicolon")});
        CheckBox1 = new QCheckBox(&Window);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        EditOther = new QLineEdit(&Window);
        EditOther->setObjectName(QStringLiteral("EditOther"));
        // EditOther gets no tag, so a choice by tag 7 passes it over and a name list is needed to
        // include it.
        for (QWidget *control : QList<QWidget *>{EditPath, ComboBox1, CheckBox1})
            SetComponentTag(control, 7);
    }

    QWidget Window;
    QLineEdit *EditPath;
    QComboBox *ComboBox1;
    QCheckBox *CheckBox1;
    QLineEdit *EditOther;
};

} // namespace

class TstFormOptions : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the form goes before the host and the fixture it
    // was started from. cleanupTestCase keeps to the same order.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // Reads the stored rows as "CODE|DESC2|NOTES" through a table of its own, set up like the
    // form's Lookup, so the scan doesn't move the form's record. Sorting makes the result
    // independent of the table's order. NOTES is not trimmed, so stray blanks in a saved text
    // would show up in a comparison.
    QStringList OptionRows()
    {
        TTable table;
        CloneTableSettings(table, *m_form->Lookup);
        table.Open();
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next()) {
            if (table.FieldByName(QStringLiteral("TYPE")).AsString().trimmed() != u"30")
                continue;
            rows << table.FieldByName(QStringLiteral("CODE")).AsString().trimmed() + u'|'
                    + table.FieldByName(QStringLiteral("DESC2")).AsString().trimmed() + u'|'
                    + table.FieldByName(QStringLiteral("NOTES")).AsString();
        }
        rows.sort();
        return rows;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        if (!m_form->Lookup->Active())
            m_form->Lookup->Open();
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    // Has to stay the first test that saves: Qt Test runs the slots in the order they are
    // declared, and the comparison below expects exactly one row in the whole result of
    // OptionRows, which later tests add to.
    void savingTwiceKeepsOneRowWithTheNewerText()
    {
        TExportWindow window;
        window.EditPath->setText(QStringLiteral("old"));
        SaveFormOptions(&window.Window, QStringLiteral("PatientExport"), QStringLiteral("dr1"), 7,
                        {});
        window.EditPath->setText(QStringLiteral("abc"));
        window.ComboBox1->setCurrentIndex(2);
        window.CheckBox1->setChecked(true);
        SaveFormOptions(&window.Window, QStringLiteral("PatientExport"), QStringLiteral("dr1"), 7,
                        {});
        // Owner, set and control names are stored in capitals. The combo box is kept as its index,
        // here 2 for "Semicolon", and the ticked check box as T.
        QCOMPARE(OptionRows(),
                 QStringList{"DR1|PATIENTEXPORT|EDITPATH:abc,COMBOBOX1:2,CHECKBOX1:T"});

        TExportWindow fresh;
        fresh.EditOther->setText(QStringLiteral("untouched"));
        // Set and owner are spelled in another case than when saved, and must still find the row.
        LoadFormOptions(&fresh.Window, QStringLiteral("patientexport"), QStringLiteral("DR1"));
        QCOMPARE(fresh.EditPath->text(), QStringLiteral("abc"));
        QCOMPARE(fresh.ComboBox1->currentIndex(), 2);
        QVERIFY(fresh.CheckBox1->isChecked());
        QCOMPARE(fresh.EditOther->text(), QStringLiteral("untouched"));
    }

    // Sets named alike in their first ten characters, and owners, keep rows of their own.
    void setsAndOwnersAreKeptApart()
    {
        TExportWindow window;
        window.EditPath->setText(QStringLiteral("first"));
        // With tag 0 the name list alone chooses, so these rows hold EditPath and nothing else.
        // The two set names first differ in their last character, the fourteenth, so a key cut to
        // ten characters would let the second save overwrite the first.
        SaveFormOptions(&window.Window, QStringLiteral("AddressExport1"), QStringLiteral("A"), 0,
                        QStringLiteral("EDITPATH"));
        window.EditPath->setText(QStringLiteral("second"));
        SaveFormOptions(&window.Window, QStringLiteral("AddressExport2"), QStringLiteral("A"), 0,
                        QStringLiteral("EDITPATH"));
        window.EditPath->setText(QStringLiteral("other owner"));
        SaveFormOptions(&window.Window, QStringLiteral("AddressExport1"), QStringLiteral("B"), 0,
                        QStringLiteral("EDITPATH"));

        // A new window starts with an empty edit, so the text returned can't be left over from an
        // earlier load.
        const auto loaded = [](const char *set, const char *owner) {
            TExportWindow fresh;
            LoadFormOptions(&fresh.Window, QLatin1String(set), QLatin1String(owner));
            return fresh.EditPath->text();
        };
        QCOMPARE(loaded("AddressExport1", "A"), QStringLiteral("first"));
        QCOMPARE(loaded("AddressExport2", "A"), QStringLiteral("second"));
        QCOMPARE(loaded("AddressExport1", "B"), QStringLiteral("other owner"));
    }

    void choosingByNameListAndTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("by tag") << 7 << QString() << "EDITPATH:p,COMBOBOX1:1,CHECKBOX1:F";
        QTest::newRow("by names, any case")
            << 0 << "checkbox1,editother" << "CHECKBOX1:F,EDITOTHER:o";
        // EDIT begins EDITPATH and COMBOBOX begins COMBOBOX1, but a part of a name must not choose
        // a control.
        QTest::newRow("name must be whole") << 0 << "EDIT,COMBOBOX" << "";
        // Tag and names add up: the tag brings three controls and the list the fourth.
        QTest::newRow("tag and names") << 7 << "EditOther" << "EDITPATH:p,COMBOBOX1:1,"
                                                               "CHECKBOX1:F,EDITOTHER:o";
        QTest::newRow("tag 0 chooses nothing by tag") << 0 << QString() << "";
    }

    void choosingByNameListAndTag()
    {
        QFETCH(int, tag);
        QFETCH(QString, names);
        QFETCH(QString, text);
        TExportWindow window;
        window.EditPath->setText(QStringLiteral("p"));
        window.EditOther->setText(QStringLiteral("o"));
        window.ComboBox1->setCurrentIndex(1);
        QCOMPARE(FormOptionsText(&window.Window, tag, names), text);
    }

    // In the stored text a comma ends an item and a colon parts name from value, so both must be
    // escaped inside a value. The percent sign needs it as well: left as it is, the "%2C" typed by
    // the user would come back as a comma.
    void valuesHoldingSeparatorsComeBackWhole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("comma and colon") << "a,b:c";
        QTest::newRow("percent and a code") << "50% of %2C";
        QTest::newRow("windows path") << "C:\\Export\\out.csv";
    }

    void valuesHoldingSeparatorsComeBackWhole()
    {
        QFETCH(QString, value);
        TExportWindow window;
        window.EditPath->setText(value);
        // The rows of this test share one set and owner, so every run replaces the value saved by
        // the run before.
        SaveFormOptions(&window.Window, QStringLiteral("Paths"), QStringLiteral("C"), 0,
                        QStringLiteral("EDITPATH"));
        TExportWindow fresh;
        LoadFormOptions(&fresh.Window, QStringLiteral("Paths"), QStringLiteral("C"));
        QCOMPARE(fresh.EditPath->text(), value);
    }

    // Texts saved before values were escaped read as they always did.
    void olderTextsReadAsBefore()
    {
        TExportWindow window;
        // The percent sign in "50%" has no code after it and must stay as typed. The "x" is no
        // index, and the combo box is expected on 0, where it also starts.
        ApplyFormOptionsText(&window.Window,
                             QStringLiteral("EDITPATH:50%,COMBOBOX1:x,CHECKBOX1:T,EDITOTHER:a:b"));
        QCOMPARE(window.EditPath->text(), QStringLiteral("50%"));
        QCOMPARE(window.ComboBox1->currentIndex(), 0);
        QVERIFY(window.CheckBox1->isChecked());
        QCOMPARE(window.EditOther->text(), QString()); // an item with two colons is dropped
    }

    void anOwnerWithoutARowLeavesTheControls()
    {
        // The three controls are moved off their starting values first; otherwise a load that
        // wrongly reset them would go unnoticed.
        TExportWindow window;
        window.EditPath->setText(QStringLiteral("typed"));
        window.ComboBox1->setCurrentIndex(1);
        window.CheckBox1->setChecked(true);
        LoadFormOptions(&window.Window, QStringLiteral("PatientExport"), QStringLiteral("NOBODY"));
        QCOMPARE(window.EditPath->text(), QStringLiteral("typed"));
        QCOMPARE(window.ComboBox1->currentIndex(), 1);
        QVERIFY(window.CheckBox1->isChecked());
    }
};

QTEST_MAIN(TstFormOptions)
#include "tst_formoptions.moc"
