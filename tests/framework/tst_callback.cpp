/*
 * Checks how a value chosen in a detail window travels back to its caller, into a table field or
 * an edit, and how a registered pick list is run from an edit. The callback holds references to
 * the caller's variables, not their contents, and reads them when the value arrives. A target is
 * set first, then the caller's methods are attached, then the value is applied, which uses the
 * target up. Each test gets a new database in a temporary folder with one record, OLD.
 */
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/callback.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/picklist.h"
#include "framework/standinform.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Codes = QStringLiteral("codes");

// What a caller of a detail window holds: its table and edit variables, and what its
// methods saw.
struct TCaller
{
    TTable *Table = nullptr;
    QLineEdit *Edit = nullptr;
    int Done = 0;
    QStringList Values;

    // Call it after SetTarget, which drops the methods. The lambdas keep a pointer to this caller,
    // so it must outlive the target's last Apply; the tests declare it before the target for that
    // reason.
    void Watch(TCallBack &target)
    {
        target.OnDone = [this] { ++Done; };
        target.OnValue = [this](const QString &value) { Values << value; };
    }
};

// A registered pick list as the subsystems build them: it searches for the text it is given
// and ends with the result its user chose.
class TAddressList : public QWidget, public TPickList
{
public:
    int Pick(const QString &searchText) override
    {
        Searched << searchText;
        return Result;
    }
    QStringList Searched;
    int Result = PickNewRecord;
};

// Filled when the registered factory builds the list, so the test can look into the window that
// the registry made. The test deletes it and sets it back to null.
TAddressList *ContactList = nullptr;

} // namespace

class TstCallBack : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTable> m_table;
    std::unique_ptr<QLineEdit> m_edit;

    // Opens the same folder under the given holder name. Two connections with different holders
    // act as two workstations, which the record lock test needs.
    std::unique_ptr<TDatabase> Connect(const QString &holder)
    {
        TConnectionParams params;
        params.DataRoot = m_folder->path();
        params.Holder = holder;
        return std::make_unique<TDatabase>(params);
    }

    QString StoredCode() { return m_table->FieldByName("CODE").AsString(); }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_db = Connect(QStringLiteral("A on WS1"));
        m_db->CreateTable(Codes, QStringLiteral("CODE,Char,8;DESC,Char,30"));
        m_table = std::make_unique<TTable>(m_db.get());
        m_table->SetTableName(Codes);
        m_table->Open();
        m_table->Append();
        m_table->FieldByName("CODE").SetAsString(QStringLiteral("OLD"));
        m_table->Post();
        m_edit = std::make_unique<QLineEdit>(QStringLiteral("typed"));
    }

    // The order matters: the table works on the database, and the database keeps its files in the
    // folder, so each goes before what it depends on.
    void cleanup()
    {
        m_edit.reset();
        m_table.reset();
        m_db.reset();
        m_folder.reset();
    }

    void apply_data()
    {
        QTest::addColumn<QString>("dataSet"); // "table", "none" (variable empty), "" (no ref)
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<bool>("tableOpen");
        QTest::addColumn<bool>("editRef");
        QTest::addColumn<QString>("code");     // the table's CODE afterwards
        QTest::addColumn<QString>("editText"); // the edit's text afterwards
        QTest::addColumn<int>("done");

        QTest::newRow("field of an open table") << "table" << "CODE" << true << true << "NEW"
                                                << "typed" << 1;
        QTest::newRow("blank field name writes the edit")
            << "table" << "  " << true << true << "OLD" << "NEW" << 1;
        QTest::newRow("variable without a table writes the edit")
            << "none" << "CODE" << true << true << "OLD" << "NEW" << 1;
        // Differs from the row above: a table that is there but closed still counts as the target,
        // so the value is not diverted to the edit, yet OnDone is called.
        QTest::newRow("closed table receives nothing, not even the edit")
            << "table" << "CODE" << false << true << "OLD" << "typed" << 1;
        QTest::newRow("nothing set only calls OnValue")
            << "" << "" << true << false << "OLD" << "typed" << 0;
        QTest::newRow("edit alone is not written") << "" << "" << true << true << "OLD"
                                                   << "typed" << 0;
    }

    // The three forms of dataSet become a reference to a filled variable, a reference to a null
    // one, and no reference at all. Only the last leaves the callback without a data set.
    void apply()
    {
        QFETCH(QString, dataSet);
        QFETCH(QString, fieldName);
        QFETCH(bool, tableOpen);
        QFETCH(bool, editRef);
        QFETCH(QString, code);
        QFETCH(QString, editText);
        QFETCH(int, done);

        TCaller caller;
        caller.Table = dataSet == u"table" ? m_table.get() : nullptr;
        caller.Edit = m_edit.get();
        TCallBack target;
        target.SetTarget(dataSet.isEmpty() ? TCallBack::TDataSetRef() : DataSetRef(caller.Table),
                         fieldName, editRef ? ControlRef(caller.Edit) : TCallBack::TControlRef());
        caller.Watch(target);
        if (!tableOpen)
            m_table->Close();

        target.Apply(QStringLiteral("NEW"));

        // The closed-table row has to open the table again before the stored code can be read and
        // shown to be still OLD.
        if (!m_table->Active()) {
            m_table->Open();
            m_table->First();
        }
        QCOMPARE(StoredCode(), code == u"NEW" ? QStringLiteral("NEW") : QStringLiteral("OLD"));
        if (code == u"NEW") {
            // The value waits in the record put into edit; the caller posts it.
            QCOMPARE(m_table->State(), TDataSetState::Edit);
            m_table->Post();
        }
        QCOMPARE(m_edit->text(), editText);
        QCOMPARE(caller.Done, done);
        QCOMPARE(caller.Values, QStringList{QStringLiteral("NEW")});
    }

    // After the first Apply the target and both methods are gone. Posting in between returns the
    // table to browse, so a second write would show up as a change of state, a new code or another
    // count.
    void secondApplyDoesNothing()
    {
        TCaller caller;
        caller.Table = m_table.get();
        caller.Edit = m_edit.get();
        TCallBack target;
        target.SetTarget(DataSetRef(caller.Table), QStringLiteral("CODE"),
                         ControlRef(caller.Edit));
        caller.Watch(target);
        target.Apply(QStringLiteral("NEW"));
        m_table->Post();
        target.Apply(QStringLiteral("AGAIN"));
        QCOMPARE(m_table->State(), TDataSetState::Browse);
        QCOMPARE(StoredCode(), QStringLiteral("NEW"));
        QCOMPARE(m_edit->text(), QStringLiteral("typed"));
        QCOMPARE(caller.Done, 1);
        QCOMPARE(caller.Values, QStringList{QStringLiteral("NEW")});
        QVERIFY(!target.HasDataSet() && !target.HasControl() && target.FieldName().isEmpty());
    }

    // The edit variable is still null when the target is set and is filled only afterwards. A
    // target that copied the pointer at once would have nothing to write to.
    void variablesAreReadWhenTheValueArrives()
    {
        TCaller caller;
        TCallBack target;
        target.SetTarget(DataSetRef(caller.Table), QString(), ControlRef(caller.Edit));
        QLineEdit later;
        caller.Edit = &later;
        target.Apply(QStringLiteral("NEW"));
        QCOMPARE(later.text(), QStringLiteral("NEW"));
        QCOMPARE(m_edit->text(), QStringLiteral("typed"));
    }

    void setTargetDropsMethodsAndCopyToKeepsThem()
    {
        TCaller caller;
        caller.Table = m_table.get();
        TCallBack first;
        caller.Watch(first);
        first.SetTarget(DataSetRef(caller.Table), QStringLiteral("CODE"), {});
        QVERIFY(!first.OnDone && !first.OnValue);

        // Attached again because SetTarget has just dropped the methods. Applying the copy then
        // uses up only the copy, and the first callback keeps its field and table.
        caller.Watch(first);
        TCallBack second;
        first.CopyTo(second);
        second.Apply(QStringLiteral("NEW"));
        m_table->Post();
        QCOMPARE(StoredCode(), QStringLiteral("NEW"));
        QCOMPARE(caller.Done, 1);
        QCOMPARE(caller.Values, QStringList{QStringLiteral("NEW")});
        // The original target is still set.
        QVERIFY(first.HasDataSet());
        QCOMPARE(first.FieldName(), QStringLiteral("CODE"));
    }

    // The second connection keeps the only record in edit, so this one cannot lock it. Apply must
    // swallow that refusal, but the write to a table still browsing fails, and this failure must
    // reach the caller before OnDone is called.
    void aRecordHeldElsewhereFailsWhenTheFieldIsWritten()
    {
        std::unique_ptr<TDatabase> other = Connect(QStringLiteral("B on WS2"));
        TTable holder(other.get());
        holder.SetTableName(Codes);
        holder.Open();
        holder.First();
        holder.Edit();

        TCaller caller;
        caller.Table = m_table.get();
        TCallBack target;
        target.SetTarget(DataSetRef(caller.Table), QStringLiteral("CODE"), {});
        caller.Watch(target);
        m_table->First();
        // The lock refusal of Edit is ignored; writing the field then fails.
        bool refusedWrite = false;
        // The lock error has its own handler ahead of the general one, so that the two failures
        // can be told apart: the first fails the test, the second is expected.
        try {
            target.Apply(QStringLiteral("NEW"));
        } catch (const ERecordLocked &) {
            QFAIL("the refusal to enter edit reached the caller");
        } catch (const EDatabaseError &) {
            refusedWrite = true;
        }
        QVERIFY(refusedWrite);
        QCOMPARE(caller.Done, 0);
        QCOMPARE(m_table->State(), TDataSetState::Browse);
        holder.Cancel();
    }

    void registeredPickListPicksFromTheEditsText()
    {
        ResetFormRegistry();
        RegisterFormFactory(8, [] { return CreateLocalisedForm(ContactList); });
        QWidget window;
        auto *edit = new QLineEdit(QStringLiteral("smi"), &window);
        auto *other = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Puts the focus elsewhere first, so that finding it on the edit afterwards proves that
        // the pick moved it there. This works only in an active window.
        other->setFocus();
        QCOMPARE(PickFromRegisteredList(8, edit), PickNewRecord);
        QVERIFY(edit->hasFocus());
        QCOMPARE(ContactList->Searched, QStringList{QStringLiteral("smi")});
        ResetFormRegistry();
        delete ContactList;
        ContactList = nullptr;
    }

    void unbuiltPickListSaysSoAndPicksNothing()
    {
        ResetFormRegistry();
        QLineEdit edit(QStringLiteral("smi"));
        QCOMPARE(PickFromRegisteredList(70, &edit), PickCancelled);
        auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(70));
        QVERIFY(standIn);
        QVERIFY(standIn->isVisible());
        QCOMPARE(standIn->windowTitle(), QStringLiteral("Patient List"));
        delete standIn;
        ResetFormRegistry();
    }
};

QTEST_MAIN(TstCallBack)
#include "tst_callback.moc"
