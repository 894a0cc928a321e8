/*
 * Tests of TFieldBinder, which ties the controls of a window to the fields of a table's current
 * record. TSetup builds a small table, opens it on its CODE tag, binds the window's controls by
 * name and collects the binder's error messages. A test then plays the user with simulated keys,
 * clicks and focus changes, or sets fields from code, and compares the control, the field and the
 * error list. Typing needs Table->Edit() first, because the controls are read-only while browsing.
 * Typed text reaches its field on Return, on leaving the control or through WriteAll, and the
 * stored record only on Post.
 */
#include "../engine/enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/fielddef.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTextEdit>
#include <QtTest>

namespace {

const QString Patients = QStringLiteral("patients");

// Plain literals, so that the same pointer serves for the lookup and as the failure message of
// QVERIFY2.
struct TBindingName
{
    const char *Control;
    const char *Field;
};

// AMOUNT and SEEN are bound twice: to a spin box or date edit, and to a plain line edit that
// accepts text no number or date could have, which the refused-value test needs. Each control name
// here must be an object name set in TPatientWindow, or the lookup in Start aborts the run.
const QList<TBindingName> Bindings{
    {"codeEdit", "CODE"},     {"nameEdit", "NAME"},     {"notesEdit", "NOTES"},
    {"remarkEdit", "REMARK"}, {"activeCheck", "ACTIVE"}, {"paidCheck", "PAID"},
    {"seenEdit", "SEEN"},     {"qtySpin", "QTY"},        {"amountSpin", "AMOUNT"},
    {"kindCombo", "KIND"},    {"amountText", "AMOUNT"},  {"seenText", "SEEN"},
};

// Makes the two records the tests rely on: P1 with a value in each field and P2 with only its
// code. The tests compare these literals directly, so a changed value here has to be changed there
// too.
void CreatePatients(TDatabase &db)
{
    // The sizes matter to the tests: CODE's 6 becomes the line edit's maximum length, and AMOUNT's
    // two decimals decide that 7.125 is shown as 7.12.
    db.CreateTable(Patients,
                   QStringLiteral("CODE,Char,6;NAME,Char,20;NOTES,Memo;REMARK,Memo;ACTIVE,Logical;"
                                  "PAID,Logical;SEEN,Date;QTY,Integer;AMOUNT,Numeric,10,2;"
                                  "KIND,Char,10"));
    // This tag puts P1 before P2 for Next and Prior, and FindKey searches it in
    // typedValuesArePosted.
    db.AddIndex(Patients, {QStringLiteral("CODE"), QStringLiteral("CODE"), false});
    TTable table(&db);
    table.SetTableName(Patients);
    table.Open();
    table.Append();
    table.FieldByName("CODE").SetAsString("P1");
    table.FieldByName("NAME").SetAsString("Smith");
    table.FieldByName("NOTES").SetAsString("Line one\nLine two");
    table.FieldByName("REMARK").SetAsString("Remark");
    table.FieldByName("ACTIVE").SetAsBoolean(true);
    table.FieldByName("PAID").SetAsBoolean(false);
    table.FieldByName("SEEN").SetAsDate(QDate(2024, 3, 15));
    table.FieldByName("QTY").SetAsInteger(3);
    table.FieldByName("AMOUNT").SetAsString("12.50");
    table.FieldByName("KIND").SetAsString("New");
    table.Post();
    // Every other field of P2 is empty.
    table.Append();
    table.FieldByName("CODE").SetAsString("P2");
    table.Post();
}

// A window as a form would lay it out; the controls are found by their names.
class TPatientWindow : public QWidget
{
public:
    TPatientWindow()
    {
        auto *layout = new QFormLayout(this);
        // The layout belongs to the window, so addRow makes the window the control's parent: it
        // deletes the control, and findChild can reach it by the object name.
        auto add = [&](QWidget *control, const char *name) {
            control->setObjectName(QLatin1String(name));
            layout->addRow(QLatin1String(name), control);
        };
        add(new QLineEdit, "codeEdit");
        add(new QLineEdit, "nameEdit");
        add(new QPlainTextEdit, "notesEdit");
        add(new QTextEdit, "remarkEdit");
        auto *active = new QCheckBox;
        // Only this box can show an empty logical as partially checked. paidCheck stays two-state,
        // so an empty PAID appears there as unchecked.
        active->setTristate(true);
        add(active, "activeCheck");
        add(new QCheckBox, "paidCheck");
        auto *seen = new QDateEdit;
        // Month first, which the QDateEdit overload of Retype counts on when it starts at the
        // month section.
        seen->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
        add(seen, "seenEdit");
        auto *qty = new QSpinBox;
        qty->setRange(-1000, 100000);
        add(qty, "qtySpin");
        auto *amount = new QDoubleSpinBox;
        amount->setRange(-1000000, 1000000);
        // A spin box shows its special text when its value is the minimum, so -1000000 stands for
        // an empty AMOUNT here. qtySpin has no such text and shows an empty QTY as 0.
        amount->setSpecialValueText(QStringLiteral("none"));
        add(amount, "amountSpin");
        auto *kind = new QComboBox;
        // Editable, so that a value outside the list, such as "Walk-in", can be typed and
        // lineEdit() is not null.
        kind->setEditable(true);
        kind->addItems({"New", "Returning", "Referred"});
        add(kind, "kindCombo");
        add(new QLineEdit, "amountText");
        add(new QLineEdit, "seenText");
    }

    // Finds a control by type and object name and never returns null: a missing name or a wrong
    // type ends the whole run through qFatal. Asking for QWidget matches a control of whatever
    // kind.
    template <typename T> T *Control(const char *name)
    {
        T *control = findChild<T *>(QLatin1String(name));
        if (!control)
            qFatal("No control %s", name);
        return control;
    }
};

struct TSetup
{
    TEngineFixture Fixture;
    std::unique_ptr<TDatabase> Db;
    std::unique_ptr<TTable> Table;
    std::unique_ptr<TPatientWindow> Window;
    std::unique_ptr<TFieldBinder> Binder;
    // Filled by the binder's OnError in the order of the reports. A test that expects no refusal
    // checks that it is empty.
    QStringList Errors;

    // False when the engine of the run is not available.
    bool Start()
    {
        // The result is also false when the window is not exposed within Qt's default wait, so a
        // failed QVERIFY in START can mean either.
        if (!Fixture.Unavailable().isEmpty())
            return false;
        Db = Fixture.Connect();
        CreatePatients(*Db);
        Table = std::make_unique<TTable>(Db.get());
        Table->SetTableName(Patients);
        // Without the tag the order would be left to the table; with it P1 is current after Open
        // and one Next reaches P2.
        Table->SetIndexName("CODE");
        Table->Open();
        Window = std::make_unique<TPatientWindow>();
        Binder = std::make_unique<TFieldBinder>(Table.get());
        // Set before the first Bind, so a message sent while binding would be kept as well. The
        // lambda holds this, and the destructor drops the binder before Errors goes.
        Binder->OnError = [this](const QString &message) { Errors << message; };
        for (const TBindingName &binding : Bindings)
            Binder->Bind(Window->Control<QWidget>(binding.Control), QLatin1String(binding.Field));
        // Showing the window gives the controls their laid-out sizes, which Click needs when it
        // aims by the box's height.
        Window->show();
        return QTest::qWaitForWindowExposed(Window.get());
    }

    ~TSetup()
    {
        // The binder and the window go before the table they show.
        Binder.reset();
        Window.reset();
        Table.reset();
        // Last of the four, because the table was built on this database's raw pointer. After an
        // early return from Start the pointers are null and the resets do nothing.
        Db.reset();
    }

    template <typename T> T *Control(const char *name) { return Window->Control<T>(name); }
    // Reads the field as the cursor holds it, including a value written but not posted. Comparing
    // it with the control's text tells typed from written.
    QString Field(const char *name) { return Table->FieldByName(name).AsString(); }
};

// A macro rather than a function because QVERIFY returns from the function it stands in: the test
// itself must end there, and the setup must live in the test's scope.
#define START(setup)                                                                              \
    TSetup setup;                                                                                 \
    QUIL_REQUIRE_ENGINE(setup.Fixture);                                                           \
    QVERIFY(setup.Start())

// The text edits, spin boxes and date edits have a read-only state of their own. Check boxes and
// combo boxes have none, so for them being disabled counts as read-only.
bool ReadOnly(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        return plain->isReadOnly();
    if (auto *rich = qobject_cast<QTextEdit *>(control))
        return rich->isReadOnly();
    if (auto *box = qobject_cast<QAbstractSpinBox *>(control))
        return box->isReadOnly();
    return !control->isEnabled();
}

// Replaces the text by typing over a selection and sends no Return, so the value stays pending. An
// empty text types nothing and leaves the old text selected; a Backspace must follow to delete it.
void Retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Typing into a date edit goes section by section, each selected in turn.
void Retype(QDateEdit *edit, const QString &digits)
{
    // The edit moves on when a section is full, so with MM/dd/yyyy "04012024" fills month 04, day
    // 01 and year 2024.
    edit->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(edit, digits);
}

// QDateEdit is a QAbstractSpinBox too, so the pointer's static type picks the overload: a date
// edit passed as its base class would be typed over as a whole, not by section.
void Retype(QAbstractSpinBox *box, const QString &text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
}

// On the box itself: a check box takes clicks on its indicator and label only.
void Click(QCheckBox *box)
{
    // Six pixels from the left edge and halfway down lands on the indicator. The default, the
    // middle of the widget, can miss it when the form stretches the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Delivers the event directly, without moving the real focus, so the result does not depend on the
// window being active. The multi-line edits need this because Return only starts a new line in
// them.
void LeaveControl(QWidget *control)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(control, &out);
}

} // namespace

class TFieldBinderTest : public QObject
{
    Q_OBJECT

private slots:
    void showsRecordReadOnlyWhileBrowsing();
    void typedValuesArePosted();
    void emptyValuesAreWrittenEmpty();
    void refusedValueIsReportedAndShownAgain_data();
    void refusedValueIsReportedAndShownAgain();
    void fieldsSetByCodeShowInControls();
    void gridShowsWrittenValueBeforePost();
    void datesFollowTheProgramsFormat_data();
    void datesFollowTheProgramsFormat();
    void bindings();
};

// Walks through three states: the filled record P1, the nearly empty P2 and the closed table. The
// controls must be read-only in the first and the last.
void TFieldBinderTest::showsRecordReadOnlyWhileBrowsing()
{
    START(s);
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QStringLiteral("P1"));
    QCOMPARE(s.Control<QLineEdit>("nameEdit")->text(), QStringLiteral("Smith"));
    QCOMPARE(s.Control<QPlainTextEdit>("notesEdit")->toPlainText(),
             QStringLiteral("Line one\nLine two"));
    QCOMPARE(s.Control<QTextEdit>("remarkEdit")->toPlainText(), QStringLiteral("Remark"));
    QCOMPARE(s.Control<QCheckBox>("activeCheck")->checkState(), Qt::Checked);
    QCOMPARE(s.Control<QCheckBox>("paidCheck")->checkState(), Qt::Unchecked);
    QCOMPARE(s.Control<QDateEdit>("seenEdit")->date(), QDate(2024, 3, 15));
    QCOMPARE(s.Control<QDateEdit>("seenEdit")->text(), QStringLiteral("03/15/2024"));
    QCOMPARE(s.Control<QSpinBox>("qtySpin")->value(), 3);
    QCOMPARE(s.Control<QDoubleSpinBox>("amountSpin")->text(), QStringLiteral("12.50"));
    QCOMPARE(s.Control<QComboBox>("kindCombo")->currentText(), QStringLiteral("New"));
    QCOMPARE(s.Control<QLineEdit>("amountText")->text(), QStringLiteral("12.50"));
    // A line edit has no display format of its own; this text follows the program-wide date format
    // that datesFollowTheProgramsFormat changes.
    QCOMPARE(s.Control<QLineEdit>("seenText")->text(), QStringLiteral("03/15/2024"));
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->maxLength(), 6);
    for (const TBindingName &binding : Bindings)
        QVERIFY2(ReadOnly(s.Control<QWidget>(binding.Control)), binding.Control);

    // The empty fields of the next record: an empty logical is neither checked
    // nor unchecked where the box can show it, an empty date clears the edit,
    // an empty number shows the box's special text when it has one.
    s.Table->Next();
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QStringLiteral("P2"));
    QCOMPARE(s.Control<QLineEdit>("nameEdit")->text(), QString());
    QCOMPARE(s.Control<QPlainTextEdit>("notesEdit")->toPlainText(), QString());
    QCOMPARE(s.Control<QCheckBox>("activeCheck")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(s.Control<QCheckBox>("paidCheck")->checkState(), Qt::Unchecked);
    // Trimmed because a cleared date edit may show a blank instead of an empty string.
    QCOMPARE(s.Control<QDateEdit>("seenEdit")->text().trimmed(), QString());
    QCOMPARE(s.Control<QSpinBox>("qtySpin")->value(), 0);
    QCOMPARE(s.Control<QDoubleSpinBox>("amountSpin")->text(), QStringLiteral("none"));
    QCOMPARE(s.Control<QComboBox>("kindCombo")->currentText(), QString());

    // Closing does not unbind: the controls are emptied as for an empty record and stay read-only.
    s.Table->Close();
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QString());
    QCOMPARE(s.Control<QCheckBox>("activeCheck")->checkState(), Qt::PartiallyChecked);
    for (const TBindingName &binding : Bindings)
        QVERIFY2(ReadOnly(s.Control<QWidget>(binding.Control)), binding.Control);
}

// Covers the ways a value gets from control to field: Return, leaving the control, a click, and
// WriteAll for whatever is still pending. The stored record is then read through a second cursor.
void TFieldBinderTest::typedValuesArePosted()
{
    START(s);
    s.Table->Edit();
    for (const TBindingName &binding : Bindings)
        QVERIFY2(!ReadOnly(s.Control<QWidget>(binding.Control)), binding.Control);

    // Return finishes a typed edit and writes it at once.
    Retype(s.Control<QLineEdit>("nameEdit"), "Jones");
    // The field still has the old value here, which shows that the keys alone write nothing.
    QCOMPARE(s.Field("NAME"), QStringLiteral("Smith"));
    QTest::keyClick(s.Control<QLineEdit>("nameEdit"), Qt::Key_Return);
    QCOMPARE(s.Field("NAME"), QStringLiteral("Jones"));

    auto *notes = s.Control<QPlainTextEdit>("notesEdit");
    notes->selectAll();
    QTest::keyClicks(notes, "First");
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "Second");
    LeaveControl(notes);
    QCOMPARE(s.Field("NOTES"), QStringLiteral("First\nSecond"));

    // A check box writes on the click.
    Click(s.Control<QCheckBox>("paidCheck"));
    QCOMPARE(s.Field("PAID"), QStringLiteral("True"));

    // Left pending for WriteAll.
    Retype(s.Control<QLineEdit>("codeEdit"), "P1X");
    s.Control<QTextEdit>("remarkEdit")->selectAll();
    QTest::keyClicks(s.Control<QTextEdit>("remarkEdit"), "Seen twice");
    Retype(s.Control<QDateEdit>("seenEdit"), "04012024");
    Retype(s.Control<QSpinBox>("qtySpin"), "42");
    Retype(s.Control<QDoubleSpinBox>("amountSpin"), "99.95");
    s.Control<QComboBox>("kindCombo")->lineEdit()->selectAll();
    QTest::keyClicks(s.Control<QComboBox>("kindCombo"), "Walk-in");
    QCOMPARE(s.Field("CODE"), QStringLiteral("P1"));
    QCOMPARE(s.Field("QTY"), QStringLiteral("3"));
    // Has to come before Post: until now the fields still hold the old values, as the two checks
    // above show.
    QVERIFY(s.Binder->WriteAll());
    s.Table->Post();
    QVERIFY(s.Errors.isEmpty());

    // A separate cursor reads the stored record, so the checks cannot be met by values that only
    // the first cursor holds.
    TTable check(s.Db.get());
    check.SetTableName(Patients);
    check.SetIndexName("CODE");
    check.Open();
    QVERIFY(check.FindKey({"P1X"}));
    QCOMPARE(check.FieldByName("NAME").AsString(), QStringLiteral("Jones"));
    QCOMPARE(check.FieldByName("NOTES").AsString(), QStringLiteral("First\nSecond"));
    QCOMPARE(check.FieldByName("REMARK").AsString(), QStringLiteral("Seen twice"));
    QCOMPARE(check.FieldByName("PAID").Value(), QVariant(true));
    QCOMPARE(check.FieldByName("ACTIVE").Value(), QVariant(true));
    QCOMPARE(check.FieldByName("SEEN").Value(), QVariant(QDate(2024, 4, 1)));
    QCOMPARE(check.FieldByName("QTY").Value(), QVariant(qint64(42)));
    // TDecimal takes the digits and the number of decimals: 9995 with 2 is 99.95.
    QCOMPARE(check.FieldByName("AMOUNT").Value(), QVariant::fromValue(TDecimal(9995, 2)));
    QCOMPARE(check.FieldByName("KIND").AsString(), QStringLiteral("Walk-in"));

    // Posted and browsing again: read-only, showing the stored record.
    QVERIFY(ReadOnly(s.Control<QWidget>("nameEdit")));
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QStringLiteral("P1X"));
}

void TFieldBinderTest::emptyValuesAreWrittenEmpty()
{
    START(s);
    s.Table->Edit();
    // A tristate box goes Checked, Unchecked, then partially checked: empty.
    auto *active = s.Control<QCheckBox>("activeCheck");
    // P1 starts as True, so the first click gives False and the second gives the partially checked
    // state, written as null.
    Click(active);
    QCOMPARE(s.Table->FieldByName("ACTIVE").Value(), QVariant(false));
    Click(active);
    QVERIFY(s.Table->FieldByName("ACTIVE").IsNull());

    // A blank typed over a date is the edit's special value text: its minimum.
    auto *seen = s.Control<QDateEdit>("seenEdit");
    seen->selectAll();
    QTest::keyClick(seen, Qt::Key_Space);
    QTest::keyClick(seen, Qt::Key_Return);
    QVERIFY(s.Table->FieldByName("SEEN").IsNull());

    auto *amount = s.Control<QDoubleSpinBox>("amountSpin");
    // The minimum shows as "none" and counts as empty, so the field must end null and not as
    // -1000000.
    amount->setValue(amount->minimum());
    // The empty text only selects the old name; the Backspace after it does the deleting.
    Retype(s.Control<QLineEdit>("nameEdit"), QString());
    QTest::keyClick(s.Control<QLineEdit>("nameEdit"), Qt::Key_Backspace);
    s.Control<QComboBox>("kindCombo")->lineEdit()->selectAll();
    QTest::keyClick(s.Control<QComboBox>("kindCombo"), Qt::Key_Backspace);
    QVERIFY(s.Binder->WriteAll());
    s.Table->Post();

    // Reads the record again, so the checks below look at what was stored and not at the values
    // just edited.
    s.Table->Refresh();
    for (const char *field : {"ACTIVE", "SEEN", "AMOUNT", "NAME", "KIND"})
        QVERIFY2(s.Table->FieldByName(field).IsNull(), field);
    QCOMPARE(seen->text().trimmed(), QString());
    QCOMPARE(active->checkState(), Qt::PartiallyChecked);
}

// The last column chooses what triggers the write: Return in the edit, or WriteAll as a form calls
// it before posting. The controls are line edits, since a spin box or date edit would not let such
// text be typed.
void TFieldBinderTest::refusedValueIsReportedAndShownAgain_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("byWriteAll");

    QTest::newRow("not a number") << "amountText" << "AMOUNT" << "12,5x" << "12.50" << false;
    QTest::newRow("number too large for the field")
        << "amountText" << "AMOUNT" << "12345678" << "12.50" << false;
    QTest::newRow("not a date") << "seenText" << "SEEN" << "13/45/2024" << "03/15/2024" << false;
    QTest::newRow("not a number, written before post")
        << "amountText" << "AMOUNT" << "abc" << "12.50" << true;
}

// A refused value must leave no trace: one message naming the field, the old text back in the
// edit, and the field neither altered nor marked as changed.
void TFieldBinderTest::refusedValueIsReportedAndShownAgain()
{
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, byWriteAll);

    START(s);
    s.Table->Edit();
    auto *edit = s.Control<QLineEdit>(qPrintable(control));
    Retype(edit, typed);
    if (byWriteAll)
        QVERIFY(!s.Binder->WriteAll());
    else
        QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(s.Errors.size(), 1);
    QVERIFY2(s.Errors.first().contains(field), qPrintable(s.Errors.first()));
    QCOMPARE(edit->text(), shown);
    QCOMPARE(s.Table->FieldByName(field).AsString(), shown);
    // Equal text is not enough: a field written back with its old value could still count as
    // changed.
    QVERIFY(!s.Table->FieldChanged(s.Table->FieldIndex(field)));
    // Nothing is left pending.
    QVERIFY(s.Binder->WriteAll());
    // Still one message after the second WriteAll, so the refused text was dropped and not tried
    // again.
    QCOMPARE(s.Errors.size(), 1);
}

// The opposite direction: a field set in code must appear at once in the controls bound to it, and
// Cancel must bring back the stored values, replacing typed text that was never written.
void TFieldBinderTest::fieldsSetByCodeShowInControls()
{
    START(s);
    s.Table->Edit();
    // A value typed but not yet written survives a change of another field.
    Retype(s.Control<QLineEdit>("codeEdit"), "P9");
    s.Table->FieldByName("NAME").SetAsString("Set by code");
    s.Table->FieldByName("ACTIVE").Clear();
    s.Table->FieldByName("SEEN").SetAsDate(QDate(2025, 2, 28));
    // AMOUNT keeps two decimals, so both controls bound to it must show 7.12, not 7.13 and not the
    // three decimals given.
    s.Table->FieldByName("AMOUNT").SetAsString("7.125");
    QCOMPARE(s.Control<QLineEdit>("nameEdit")->text(), QStringLiteral("Set by code"));
    QCOMPARE(s.Control<QCheckBox>("activeCheck")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(s.Control<QDateEdit>("seenEdit")->date(), QDate(2025, 2, 28));
    QCOMPARE(s.Control<QDoubleSpinBox>("amountSpin")->text(), QStringLiteral("7.12"));
    QCOMPARE(s.Control<QLineEdit>("amountText")->text(), QStringLiteral("7.12"));
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QStringLiteral("P9"));
    s.Table->Cancel();
    QCOMPARE(s.Control<QLineEdit>("nameEdit")->text(), QStringLiteral("Smith"));
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QStringLiteral("P1"));

    // Defaults a new record gets in code show in the empty form.
    s.Table->OnNewRecord = [](TTable &table) {
        table.FieldByName("KIND").SetAsString("Referred");
        table.FieldByName("PAID").SetAsBoolean(true);
    };
    // The handler runs as part of Insert, so its values are already in the controls on the next
    // line. ACTIVE, which it leaves alone, shows as empty.
    s.Table->Insert();
    QCOMPARE(s.Control<QComboBox>("kindCombo")->currentText(), QStringLiteral("Referred"));
    QCOMPARE(s.Control<QCheckBox>("paidCheck")->checkState(), Qt::Checked);
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QString());
    QCOMPARE(s.Control<QCheckBox>("activeCheck")->checkState(), Qt::PartiallyChecked);
    QVERIFY(!ReadOnly(s.Control<QWidget>("codeEdit")));
    s.Table->Cancel();
    QCOMPARE(s.Control<QLineEdit>("codeEdit")->text(), QStringLiteral("P1"));
}

// The grid and the edit controls over one cursor agree while a record is edited.
void TFieldBinderTest::gridShowsWrittenValueBeforePost()
{
    START(s);
    // NAME is the second column, hence the column index 1 in the checks below.
    TTableModel model(s.Table.get(), {"CODE", "NAME"});
    s.Table->Edit();
    Retype(s.Control<QLineEdit>("nameEdit"), "Typed");
    QTest::keyClick(s.Control<QLineEdit>("nameEdit"), Qt::Key_Return);
    QCOMPARE(model.data(model.index(model.CurrentRow(), 1)), QVariant("Typed"));
    s.Table->Cancel();
    QCOMPARE(model.data(model.index(model.CurrentRow(), 1)), QVariant("Smith"));
}

// Each row gives the same two dates in another order of day, month and year.
void TFieldBinderTest::datesFollowTheProgramsFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");  // 2024-03-15
    QTest::addColumn<QString>("typed");  // 2024-04-01

    QTest::newRow("month first") << "MM/dd/yyyy" << "03/15/2024" << "04/01/2024";
    QTest::newRow("day first") << "dd.MM.yyyy" << "15.03.2024" << "01.04.2024";
    QTest::newRow("year first") << "yyyy-MM-dd" << "2024-03-15" << "2024-04-01";
}

// A date typed as text into a bound edit is read in the order the edit and the grid show it.
void TFieldBinderTest::datesFollowTheProgramsFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    // Set before START because binding already fills the controls with text in this format.
    SetDateTextFormat(format);
    // The format is shared by the whole program, and a failed check returns early; the guard puts
    // the default back on each way out, after the setup below it is gone.
    const auto restore = qScopeGuard([] { SetDateTextFormat(QStringLiteral("MM/dd/yyyy")); });
    START(s);
    TTableModel model(s.Table.get(), {"CODE", "SEEN"});
    auto *edit = s.Control<QLineEdit>("seenText");
    QCOMPARE(edit->text(), shown);
    QCOMPARE(model.data(model.index(model.CurrentRow(), 1)), QVariant(shown));

    s.Table->Edit();
    Retype(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY2(s.Errors.isEmpty(), qPrintable(s.Errors.join(" | ")));
    // 1 April tells the orders apart: "04/01/2024" or "01.04.2024" read the wrong way round would
    // be 4 January.
    QCOMPARE(s.Table->FieldByName("SEEN").AsDate(), QDate(2024, 4, 1));
    QCOMPARE(model.data(model.index(model.CurrentRow(), 1)), QVariant(typed));
    s.Table->Cancel();
}

// Covers the life of a binding: refused, moved to another field, removed, dropped with its
// control, cleared, and made while the table is closed.
void TFieldBinderTest::bindings()
{
    START(s);
    QLabel label;
    // A label is not a control the binder can edit. With the table open, an unknown field name is
    // refused at once too.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, s.Binder->Bind(&label, "NAME"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             s.Binder->Bind(s.Control<QLineEdit>("nameEdit"), "NOSUCH"));

    // Binding again moves the control to the other field.
    auto *code = s.Control<QLineEdit>("codeEdit");
    s.Binder->Bind(code, "NOTES");
    QCOMPARE(code->text(), QStringLiteral("Line one\nLine two"));
    // 32767 is QLineEdit's own default. A memo has no length limit, so the 6 taken over from CODE
    // must not remain.
    QCOMPARE(code->maxLength(), 32767);
    s.Binder->Bind(code, "CODE");
    QCOMPARE(code->maxLength(), 6);

    // An unbound control no longer follows the cursor; a destroyed one is let go.
    s.Binder->Unbind(s.Control<QLineEdit>("nameEdit"));
    // Deleted while still bound: if the binder kept the pointer, the Next below would write to a
    // destroyed widget.
    delete s.Control<QTextEdit>("remarkEdit");
    s.Table->Next();
    QCOMPARE(code->text(), QStringLiteral("P2"));
    // P2 has no name, so "Smith" can only be the text left from before the Unbind.
    QCOMPARE(s.Control<QLineEdit>("nameEdit")->text(), QStringLiteral("Smith"));

    s.Binder->Clear();
    s.Table->Prior();
    // The cursor is back on P1, but after Clear no control follows it.
    QCOMPARE(code->text(), QStringLiteral("P2"));

    // Bound while the table is closed: the field is looked up when it opens.
    s.Table->Close();
    TFieldBinder late(s.Table.get());
    // Declared after the binder, so both edits are destroyed while it still exists, which depends
    // on it letting go of destroyed controls.
    QLineEdit name;
    QLineEdit missing;
    late.Bind(&name, "NAME");
    // With the table closed an unknown name cannot be checked, so this does not throw as it did
    // above. After Open the control stays empty, and read-only even during an edit.
    late.Bind(&missing, "NOSUCH");
    s.Table->Open();
    QCOMPARE(name.text(), QStringLiteral("Smith"));
    QCOMPARE(missing.text(), QString());
    s.Table->Edit();
    QVERIFY(!name.isReadOnly());
    QVERIFY(missing.isReadOnly());
    s.Table->Cancel();
}

// The widgets need the QApplication this macro creates. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TFieldBinderTest)
#include "tst_fieldbinder.moc"
