/*
 * Checks the window where an employee chooses the grid look, icon set, theme and font. Every test
 * gets a new fixture with three employees and BOB signed on, opens the window, works it by keys
 * and clicks, and reads the stored rows back through separate cursors. Choices for the grid and
 * font take effect in global values at once, before anything is saved. OK stores the look with the
 * employee and the font with the practice, while Cancel has to put the global values back.
 */
#include "signonfixture.h"

#include "data/globals.h"
#include "framework/formglobals.h"
#include "shell/preferenceform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// The signed-on employee's row as stored, read past the data module's cursor.
struct TStoredLook
{
    // Starts at -1, so an employee who is not found cannot be mistaken for one with a stored 0.
    qint64 IconSet = -1;
    qint64 GridColor = -1;
    bool NoLines = false;
    QString Theme;
};

// Opens the employee table anew on the EMPLOYEE index, which FindKey needs to search by code. An
// unknown code returns the initial values.
TStoredLook StoredLook(TSignOnFixture &fixture, const QString &code)
{
    TTable employee(fixture.Form().Database());
    employee.SetTableName(fixture.Employee().TableName());
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    employee.Open();
    TStoredLook look;
    if (employee.FindKey({code})) {
        look.IconSet = employee.FieldByName(QStringLiteral("ICON_SET")).AsInteger();
        look.GridColor = employee.FieldByName(QStringLiteral("GRID_COLOR")).AsInteger();
        look.NoLines = employee.FieldByName(QStringLiteral("GRID_NLINE")).AsBoolean();
        look.Theme = employee.FieldByName(QStringLiteral("THEME")).AsString();
    }
    return look;
}

// Picks an entry of a combo box with the keyboard, as a user does.
void PickWithKeys(QComboBox *combo, int index)
{
    combo->setFocus();
    // Home gives a fixed starting point, so the number of Down presses equals the index wherever
    // the box stood before.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int n = 0; n < index; ++n)
        QTest::keyClick(combo, Qt::Key_Down);
}

} // namespace

class TstPreferenceForm : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, so the window is destroyed first, while its tables still exist.
    // cleanup keeps the same order.
    std::unique_ptr<TSignOnFixture> m_fixture;
    std::unique_ptr<TPreferenceForm> m_form;

    // Calls FormShow itself before showing the window, so the controls are filled when the test
    // starts to use them. The returned reference is valid until the next call or cleanup.
    TPreferenceForm &Open()
    {
        m_form = std::make_unique<TPreferenceForm>();
        m_form->FormShow();
        m_form->show();
        return *m_form;
    }

private slots:
    void init()
    {
        // The global values outlive a test, so they are reset before the fixture is built, and the
        // form values once more in cleanup.
        ResetProgramValues();
        ResetFormValues();
        m_fixture = std::make_unique<TSignOnFixture>();
        QUIL_REQUIRE_PRACTICE(m_fixture->Practice());
        m_fixture->AddEmployee({.Code = "ANN", .FirstName = "Ann", .LastName = "Lee"});
        m_fixture->AddEmployee({.Code = "BOB", .FirstName = "Bob", .LastName = "Ray"});
        m_fixture->AddEmployee({.Code = "CAL", .FirstName = "Cal", .LastName = "Ito"});
        // BOB is neither the first nor the last code, so reading or saving a neighbouring row
        // would be noticed.
        CurrentEmployee = QStringLiteral("BOB");
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
        ResetFormValues();
    }

    // Both colour looks expect the same default colour, as the colour button is not pressed. The
    // standard look stores 0, which stands for no colour.
    void gridChoiceIsStored_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<qint64>("color");
        QTest::addColumn<bool>("noLines");
        QTest::newRow("colour with lines, no colour picked")
            << int(TPreferenceForm::GridColorLines) << qint64(16773344) << false;
        QTest::newRow("colour without lines")
            << int(TPreferenceForm::GridColorNoLines) << qint64(16773344) << true;
        QTest::newRow("standard") << int(TPreferenceForm::GridStandard) << qint64(0) << false;
    }

    void gridChoiceIsStored()
    {
        QFETCH(int, choice);
        QFETCH(qint64, color);
        QFETCH(bool, noLines);
        // Start from the opposite look, so every field has to change.
        {
            TTable &employee = m_fixture->Employee();
            QVERIFY(m_fixture->PositionOn(QStringLiteral("BOB")));
            employee.Edit();
            // For the standard row, which expects 0, the start is 255 without lines; for the
            // colour rows it is 0 with the opposite line setting.
            employee.FieldByName(QStringLiteral("GRID_COLOR")).SetAsInteger(color ? 0 : 255);
            employee.FieldByName(QStringLiteral("GRID_NLINE")).SetAsBoolean(!noLines);
            employee.Post();
        }
        TPreferenceForm &form = Open();
        PickWithKeys(form.ComboBoxGrid, choice);
        QCOMPARE(form.ComboBoxGrid->currentIndex(), choice);
        // The sample grid follows at once.
        QCOMPARE(GridLines, !noLines);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        const TStoredLook stored = StoredLook(*m_fixture, QStringLiteral("BOB"));
        QCOMPARE(stored.GridColor, color);
        QCOMPARE(stored.NoLines, noLines);
        // The stored colour also acts as the switch: alternate colouring is on exactly when it is
        // not 0.
        QCOMPARE(GridAltColorOn, color != 0);
        QCOMPARE(GridLines, !noLines);
    }

    void sampleGridShowsTheFirstSixEmployees()
    {
        TPreferenceForm &form = Open();
        QTableWidget *grid = form.StringGrid1;
        const auto row = [grid](int n) {
            QStringList cells;
            for (int column = 0; column < 3; ++column)
                cells << grid->item(n, column)->text().trimmed();
            return cells;
        };
        // The headings are ordinary cells in row 0, so the first employee stands in row 1.
        QCOMPARE(row(0), (QStringList{"Code", "First Name", "Last Name"}));
        QCOMPARE(row(1), (QStringList{"ANN", "Ann", "Lee"}));
        QCOMPARE(row(3), (QStringList{"CAL", "Cal", "Ito"}));
        // Three employees fill rows 1 to 3, and the rest of the six sample rows are padded with
        // asterisks.
        for (int n = 4; n <= 6; ++n)
            QCOMPARE(row(n), (QStringList{"*", "*", "*"}));
    }

    void iconSetAndThemeAreStored()
    {
        {
            TTable &employee = m_fixture->Employee();
            QVERIFY(m_fixture->PositionOn(QStringLiteral("BOB")));
            employee.Edit();
            employee.FieldByName(QStringLiteral("ICON_SET")).SetAsInteger(7);
            employee.FieldByName(QStringLiteral("THEME")).SetAsString(QStringLiteral("Aero"));
            employee.Post();
        }
        TPreferenceForm &form = Open();
        // An icon set out of range ticks the first box; a theme not listed selects none.
        QVERIFY(form.CheckBoxIconSet[0]->isChecked());
        QCOMPARE(form.ComboBoxTheme->currentIndex(), -1);

        // The boxes have no caption: a click hits the box itself.
        const auto tick = [&form](int set) {
            QCheckBox *box = form.CheckBoxIconSet[set];
            // Clicks near the left edge at half height, since the middle of a wider widget could
            // miss the box.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        };
        tick(2);
        tick(2); // ticking twice keeps it
        // The four boxes act as one choice: ticking the third clears the first.
        for (int set = 0; set < 4; ++set)
            QCOMPARE(form.CheckBoxIconSet[set]->isChecked(), set == 2);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);

        const TStoredLook stored = StoredLook(*m_fixture, QStringLiteral("BOB"));
        QCOMPARE(stored.IconSet, 2);
        QCOMPARE(IconSet, 2);
        // Nothing was selected in the theme box, so OK replaces the unlisted Aero with an empty
        // theme.
        QCOMPARE(stored.Theme, QString());
    }

    void cancelRestoresFontAndGridLook()
    {
        // Set before the window opens, because these are the values that Cancel has to bring back.
        FontOverrideName = QStringLiteral("Arial");
        FontOverrideSize = 8;
        TPreferenceForm &form = Open();
        // Stands in for the font dialog, which would otherwise wait for a user. Returning true
        // means a font was accepted.
        form.PickFont = [](QFont &font) {
            font = QFont(QStringLiteral("Courier"), 12);
            return true;
        };
        QTest::mouseClick(form.ButtonFont, Qt::LeftButton);
        QCOMPARE(FontOverrideName, QStringLiteral("Courier"));
        PickWithKeys(form.ComboBoxGrid, TPreferenceForm::GridColorNoLines);
        QVERIFY(GridAltColorOn);
        QTest::mouseClick(form.BitBtnCancel, Qt::LeftButton);

        QCOMPARE(FontOverrideName, QStringLiteral("Arial"));
        QCOMPARE(FontOverrideSize, quint16(8));
        QVERIFY(!GridAltColorOn);
        QVERIFY(GridLines);
        // The grid look was only previewed, so the employee's row still has no colour.
        QCOMPARE(StoredLook(*m_fixture, QStringLiteral("BOB")).GridColor, 0);
    }

    void okKeepsTheFontInThePractice()
    {
        TPreferenceForm &form = Open();
        form.PickFont = [](QFont &font) {
            font = QFont(QStringLiteral("Courier"), 11);
            return true;
        };
        form.PickColor = [](int &color) {
            color = 0x00C0FFEE;
            return true;
        };
        QTest::mouseClick(form.ButtonFont, Qt::LeftButton);
        // The colour look is selected before the colour is picked, and the picked colour must
        // replace the default that the look brings with it.
        PickWithKeys(form.ComboBoxGrid, TPreferenceForm::GridColorLines);
        QTest::mouseClick(form.ButtonColor, Qt::LeftButton);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);

        QCOMPARE(FontOverrideName, QStringLiteral("Courier"));
        QCOMPARE(FontOverrideSize, quint16(11));
        QCOMPARE(StoredLook(*m_fixture, QStringLiteral("BOB")).GridColor, 0x00C0FFEE);
        // The font is looked for in the practice record and not in the employee's row, through a
        // cursor that reads what was posted.
        TTable firm(m_fixture->Form().Database());
        firm.SetTableName(m_fixture->Form().Firm->TableName());
        firm.Open();
        firm.First();
        QCOMPARE(firm.FieldByName(QStringLiteral("FONT_NAME")).AsString().trimmed(),
                 QStringLiteral("Courier"));
        QCOMPARE(firm.FieldByName(QStringLiteral("FONT_SIZE")).AsInteger(), 11);
    }
};

QTEST_MAIN(TstPreferenceForm)
#include "tst_preferenceform.moc"
