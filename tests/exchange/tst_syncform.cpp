/*
 * Tests the laptop sync window by typing a desktop folder, a laptop folder and a station number,
 * clicking OK and looking at the messages, the saved settings and the merged rows. Before each
 * test a fresh practice is started and its tables 1 and 4 are copied to a desktop data set.
 * Folders become connections through the static TSyncForm::DesktopConnection, which init()
 * replaces so that one made-up path stands for the open practice; cleanup() must clear it again.
 */
#include "../data/practicefixture.h"

#include "exchange/backuptablefile.h"
#include "exchange/syncform.h"
#include "framework/messagerecorder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The open practice is the laptop; the desktop an embedded data set in a folder of its own.
class TestSyncForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_practice = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_practice);
        m_form = m_practice->Start(m_host);
        m_desktopFolder = std::make_unique<QTemporaryDir>();
        const QString laptopFolder = m_desktopFolder->filePath("laptop");
        const TConnectionParams laptop = m_practice->Engine().Params();
        // Captures by value because the function is kept in a static after init() and its locals
        // are gone. The laptop folder is never created on disk here; its path is only a key to be
        // recognised.
        TSyncForm::DesktopConnection = [laptopFolder, laptop](const QString &folder) {
            if (folder == laptopFolder)
                return laptop;
            return TSyncForm::DefaultDesktopConnection(folder);
        };
        {
            // The block closes this connection before the test starts; a desktop table still open
            // would make the sync stop as in desktopInUse().
            TDatabase desktop(TSyncForm::DefaultDesktopConnection(m_desktopFolder->path()));
            for (int tag : {1, 4})
                ReplaceTable(*m_form->Database(), TableFileName("data", tag), desktop,
                             TableFileName("data", tag));
        }
        m_laptopFolder = laptopFolder;
    }
    void cleanup()
    {
        TSyncForm::DesktopConnection = {};
        m_form.reset();
        m_practice.reset();
    }

    // An empty desktop column stands for the prepared folder, so those cases can only fail on the
    // station number; 1 and 100 lie just outside 2-99 on either side.
    void refusals_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("message");
        QTest::newRow("station 1") << "" << "1" << "Laptop Sync ID must be 2-99";
        QTest::newRow("station 100") << "" << "100" << "Laptop Sync ID must be 2-99";
        QTest::newRow("letters") << "" << "ab" << "Laptop Sync ID must be 2-99";
        QTest::newRow("no practice") << "empty" << "2" << "Invalid desktop data path.";
    }

    void refusals()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, station);
        QFETCH(QString, message);
        QDir().mkpath(m_desktopFolder->filePath("empty"));
        TMessageRecorder messages;
        TSyncForm form;
        form.show();
        Type(form, desktop.isEmpty() ? m_desktopFolder->path() : m_desktopFolder->filePath(desktop),
             station);
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QCOMPARE(messages.Last().text, message);
        QVERIFY(form.isVisible());
        QCOMPARE(m_form->Firm->FieldByName("DS_SYNC_ID").AsInteger(), 0);
    }

    void desktopInUse()
    {
        // A second connection holding data01 open is enough to deny the sync exclusive use of the
        // desktop.
        TDatabase other(TSyncForm::DefaultDesktopConnection(m_desktopFolder->path()));
        TTable held(&other);
        held.SetTableName("data01");
        held.Open();
        TMessageRecorder messages;
        TSyncForm form;
        form.show();
        Type(form, m_desktopFolder->path() + "/", "2");
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        QCOMPARE(messages.Last().text, QStringLiteral("Cannot open data files exclusively."));
        QVERIFY(form.isVisible());
        QVERIFY(m_form->Patient->Active());
        // Unlike the refusals, this failure comes after the entries are saved: station 2 and the
        // path as typed, trailing slash included. Refresh reads the stored row again before the
        // check.
        m_form->Firm->Refresh();
        QCOMPARE(m_form->Firm->FieldByName("DS_SYNC_ID").AsInteger(), 2);
        QCOMPARE(m_form->Firm->FieldByName("DS_DESKTOP").AsString(), m_desktopFolder->path() + "/");
    }

    void patientsMerged()
    {
        // SYNC_ID matches the station number typed below. The row exists only on the laptop, as
        // the desktop was copied in init().
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "L1"}, {"SYNC_ID", 2}, {"SYNC_REC", 1},
                                               {"SYNC_STAT", 1}});
        TMessageRecorder messages;
        TSyncForm form;
        form.show();
        Type(form, m_desktopFolder->path(), "2");
        form.CheckBoxPatient->setChecked(true);
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        for (const TRecordedMessage &message : messages.Messages())
            QCOMPARE(message.type, mtWarning); // only the station reminder
        QVERIFY(!form.isVisible());
        TDatabase desktop(TSyncForm::DefaultDesktopConnection(m_desktopFolder->path()));
        TTable patients(&desktop);
        patients.SetTableName("data04");
        patients.Open();
        QVERIFY(patients.Locate("CODE", {"L1"}));
        QVERIFY(m_form->Patient->Active());
    }

    // A desktop folder holding SERVER.SET is the database server of the workstation's own
    // client/server settings (libpq's environment here); what the marker holds is never
    // read, so a password written into it goes nowhere.
    void desktopOnServerThroughMarker()
    {
        const TConnectionParams laptop = m_practice->Engine().Params();
        if (laptop.Kind != TConnectionParams::Engine::Postgres)
            QSKIP("the desktop's server is the PostgreSQL run's");
        // The desktop shares the laptop's server and database but gets a schema of its own, so
        // equal table names do not collide.
        const QString schema = laptop.Schema + QStringLiteral("_desk");
        TEnvironment environment;
        // Turns the key=value pairs of ConnInfo into libpq variables: port=5433 sets PGPORT to
        // 5433. A section starting at 1 takes everything after the first =, so a value containing
        // = stays whole; keys outside the four are ignored.
        for (const QString &pair : laptop.ConnInfo.split(u' ', Qt::SkipEmptyParts)) {
            const QString key = pair.section(u'=', 0, 0);
            const QString value = pair.section(u'=', 1);
            static const QHash<QString, QByteArray> names{
                {"host", "PGHOST"}, {"port", "PGPORT"}, {"user", "PGUSER"},
                {"dbname", "PGDATABASE"}};
            if (names.contains(key))
                environment.Set(names.value(key), value);
        }
        // A connection made from the environment does not get the schema from desktopParams, so
        // search_path directs unqualified table names to it.
        environment.Set("PGOPTIONS", "-c search_path=" + schema);
        TConnectionParams desktopParams = laptop;
        desktopParams.Schema = schema;
        {
            TDatabase desktop(desktopParams);
            for (int tag : {1, 4})
                ReplaceTable(*m_form->Database(), TableFileName("data", tag), desktop,
                             TableFileName("data", tag));
        }
        const QString folder = m_desktopFolder->filePath("server");
        QDir().mkpath(folder);
        QFile marker(QDir(folder).filePath("SERVER.SET"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("host=/nowhere password=Hunter2secret\r\n");
        marker.close();

        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "L2"}, {"SYNC_ID", 2}, {"SYNC_REC", 7},
                                               {"SYNC_STAT", 1}});
        TMessageRecorder messages;
        TSyncForm form;
        form.show();
        Type(form, folder, "2");
        form.CheckBoxPatient->setChecked(true);
        QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
        for (const TRecordedMessage &message : messages.Messages()) {
            QCOMPARE(message.type, mtWarning); // only the station reminder
            QVERIFY(!message.text.contains("Hunter2"));
        }
        QVERIFY(!form.isVisible());
        {
            TDatabase desktop(desktopParams);
            TTable patients(&desktop);
            patients.SetTableName("data04");
            patients.Open();
            QVERIFY(patients.Locate("CODE", {"L2"}));
            // The row left the laptop with SYNC_STAT 1 and must arrive with its mark cleared to 0.
            QCOMPARE(patients.FieldByName("SYNC_STAT").AsInteger(), 0);
        }
        // The drop runs from a connection that is not given the schema it removes; CASCADE takes
        // the tables along.
        desktopParams.Schema.clear();
        TDatabase(desktopParams).Driver().Execute(
            "DROP SCHEMA " + TSqlDriver::QuoteIdentifier(schema) + " CASCADE");
    }

private:
    // Environment variables set for a test and put back as they were afterwards.
    class TEnvironment
    {
    public:
        // Runs on the early return of a failed check too, so later tests do not inherit the server
        // settings. A null value marks a name that was not set before and is therefore unset, not
        // set to empty.
        ~TEnvironment()
        {
            for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) {
                if (it.value().isNull())
                    qunsetenv(it.key().constData());
                else
                    qputenv(it.key().constData(), it.value());
            }
        }
        void Set(const QByteArray &name, const QString &value)
        {
            // Only the first Set of a name saves its value; a second would otherwise record the
            // test's own value as the earlier one.
            if (!m_before.contains(name))
                m_before.insert(name, qEnvironmentVariableIsSet(name.constData())
                                          ? qgetenv(name.constData())
                                          : QByteArray());
            qputenv(name.constData(), value.toUtf8());
        }

    private:
        QHash<QByteArray, QByteArray> m_before;
    };

    // Fills in the three entries but does not click OK, so callers can still set check boxes in
    // between.
    void Type(TSyncForm &form, const QString &desktop, const QString &station)
    {
        QTest::keyClicks(form.EditDesktopPath, desktop);
        QTest::keyClicks(form.EditLaptopPath, m_laptopFolder);
        form.MaskEditSyncID->setFocus();
        QTest::keyClicks(form.MaskEditSyncID, station);
    }

    TFakeFileFormHost m_host;
    std::unique_ptr<TPracticeFixture> m_practice;
    std::unique_ptr<TFileForm> m_form;
    std::unique_ptr<QTemporaryDir> m_desktopFolder;
    QString m_laptopFolder;
};

QTEST_MAIN(TestSyncForm)
#include "tst_syncform.moc"
