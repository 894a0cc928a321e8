#include "../data/practicefixture.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagerecorder.h"
#include "framework/systemroutines.h"
#include "patients/documentrules.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace DocumentRules;

// Catches what would be handed to the desktop, so that nothing is started.
class TDesktopCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl &url) { Opened << url; }
};

// Numbered documents from templates, attached files, and what may be handed to the desktop.
class TstPatientDocuments : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    std::unique_ptr<TMessageRecorder> m_unexpected;

    void SetFirm(const QVariantMap &values)
    {
        TTable firm;
        CloneTableSettings(firm, *m_form->Firm);
        firm.Open();
        firm.First();
        firm.Edit();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            firm.FieldByName(it.key()).SetValue(it.value());
        firm.Post();
    }

    qint64 NextNumber()
    {
        TTable firm;
        CloneTableSettings(firm, *m_form->Firm);
        firm.Open();
        firm.First();
        return firm.FieldByName("DOC_NO").AsInteger();
    }

    std::unique_ptr<TDatabase> OtherSession()
    {
        TConnectionParams params = m_fixture->Engine().Params();
        params.Holder = QStringLiteral("OTHER");
        return std::make_unique<TDatabase>(params);
    }

    std::unique_ptr<TTable> OtherFirm(TDatabase &db)
    {
        auto firm = std::make_unique<TTable>(&db);
        firm->SetTableName(m_form->Firm->TableName());
        firm->Open();
        firm->First();
        return firm;
    }

    std::unique_ptr<TTable> Documents()
    {
        auto documents = std::make_unique<TTable>();
        CloneTableSettings(*documents, *m_form->Document);
        documents->Open();
        return documents;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        SetDateClock([] { return QDate(2008, 3, 5); });
        m_unexpected = std::make_unique<TMessageRecorder>();
    }

    void cleanup()
    {
        QStringList texts;
        for (const TRecordedMessage &message : m_unexpected->Messages())
            texts << message.text;
        m_unexpected->Clear();
        QVERIFY2(texts.isEmpty(), qPrintable("Unexpected messages: " + texts.join(" | ")));
    }

    void cleanupTestCase()
    {
        SetDateClock({});
        m_unexpected.reset();
        m_form.reset();
        m_fixture.reset();
    }

    void documentIdsPadAndNeverCut()
    {
        QCOMPARE(FormatDocumentId(41), QStringLiteral("00000041"));
        QCOMPARE(FormatDocumentId(123456789), QStringLiteral("123456789"));
        QCOMPARE(TypeExtension(DocumentTypes().first()), QStringLiteral("DOC"));
        QCOMPARE(TypeExtension(DocumentTypes().last()), QString());
    }

    void numbersAreIssuedAndGivenBackOnlyWhenNoneFollowed()
    {
        SetFirm({{"DOC_NO", 41}});
        QString id;
        QString error;
        QVERIFY(IssueDocumentNumber(id, error));
        QCOMPARE(id, QStringLiteral("00000041"));
        QCOMPARE(NextNumber(), 42);
        ReturnDocumentNumber(id);
        QCOMPARE(NextNumber(), 41);

        // Another workstation takes 42 meanwhile: 41 is skipped for good.
        QVERIFY(IssueDocumentNumber(id, error));
        {
            auto other = OtherSession();
            auto firm = OtherFirm(*other);
            firm->Edit();
            QCOMPARE(firm->FieldByName("DOC_NO").AsInteger(), 42);
            firm->FieldByName("DOC_NO").SetAsInteger(43);
            firm->Post();
        }
        ReturnDocumentNumber(id);
        QCOMPARE(NextNumber(), 43);
    }

    void aHeldPracticeRowIssuesNoNumber()
    {
        SetFirm({{"DOC_NO", 50}});
        auto other = OtherSession();
        auto firm = OtherFirm(*other);
        firm->Edit();
        QString id;
        QString error;
        QVERIFY(!IssueDocumentNumber(id, error));
        QCOMPARE(error, QStringLiteral("Firm file in use.  Cannot issue document number"));
        firm->Cancel();
        QCOMPARE(NextNumber(), 50);
        QVERIFY(IssueDocumentNumber(id, error));
        QCOMPARE(id, QStringLiteral("00000050"));
    }

    void aNewDocumentIsACopyOfItsTemplate()
    {
        SetFirm({{"DOC_NO", 41}, {"DOC_PATH", ""}});
        QDir(DataRoot + "Documents").removeRecursively();
        QString id;
        QString error;
        QVERIFY(IssueDocumentNumber(id, error));
        auto documents = Documents();
        TNewDocument document{id, "DOC", "000123", "DOC1", "LETTER", "Referral", Today()};
        const QString target = CreateDocument(*documents, document, error);
        QCOMPARE(error, QString());
        QCOMPARE(target, DataRoot + "Documents/00000041.DOC");
        QFile made(target);
        QFile shipped(ProgramFolder + "default.DOC");
        QVERIFY(made.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
        QCOMPARE(made.readAll(), shipped.readAll());
        QCOMPARE(documents->FieldByName("NAME").AsString().trimmed(), u"00000041.DOC");
        QCOMPARE(documents->FieldByName("PATH").AsString().trimmed(), DataRoot + "Documents/");
        QCOMPARE(documents->FieldByName("PATIENT").AsString().trimmed(), u"000123");
        QCOMPARE(documents->FieldByName("DATE").AsDate(), QDate(2008, 3, 5));
        QCOMPARE(NextNumber(), 42);

        // The same target again, and a type without a shipped template.
        const qint64 rows = documents->RecordCount();
        QCOMPARE(CreateDocument(*documents, document, error), QString());
        QCOMPARE(error, "Document " + target + " already exists.  Cannot create.");
        document.Extension = "WPD";
        QCOMPARE(CreateDocument(*documents, document, error), QString());
        QCOMPARE(error, "Could not find " + ProgramFolder + "default.WPD. "
                            "This file is used as a starting point for your new document.");
        documents->Refresh();
        QCOMPARE(documents->RecordCount(), rows);
    }

    void attachingStoresFolderAndName()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("letters"));
        const QString file = dir.path() + "/letters/referral.doc";
        QFile(file).open(QIODevice::WriteOnly);
        auto documents = Documents();
        AttachDocument(*documents, "000123", file);
        QCOMPARE(documents->FieldByName("PATH").AsString().trimmed(), dir.path() + "/letters/");
        QCOMPARE(documents->FieldByName("NAME").AsString().trimmed(), u"referral.doc");
        QCOMPARE(documents->FieldByName("DATE").AsDate(), QDate(2008, 3, 5));
        documents->Delete();
        QVERIFY(QFile::exists(file));
    }

    void onlyDocumentsThatNothingRunsAreOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("opened");
        QTest::newRow("picture") << "scan.jpg" << QByteArray("\xFF\xD8\xFF\xE0 jpeg") << false
                                 << true;
        QTest::newRow("text") << "letter.txt" << QByteArray("Dear doctor") << false << true;
        QTest::newRow("script") << "run.sh" << QByteArray("#!/bin/sh\necho hi\n") << false
                                << false;
        QTest::newRow("script named as a letter")
            << "letter.doc" << QByteArray("#!/bin/sh\necho hi\n") << false << false;
        QTest::newRow("launcher") << "notes.desktop"
                                  << QByteArray("[Desktop Entry]\nType=Application\nExec=xterm\n")
                                  << false << false;
        QTest::newRow("program") << "tool.pdf" << QByteArray("\x7F" "ELF\x02\x01\x01") << false
                                 << false;
        QTest::newRow("executable bit") << "report.txt" << QByteArray("text") << true << false;
    }
    void onlyDocumentsThatNothingRunsAreOpened()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
        TDesktopCatcher desktop;
        QDesktopServices::setUrlHandler("file", &desktop, "Open");
        TMessageRecorder messages;
        QCOMPARE(OpenDocument(dir.path() + "/./" + name), opened);
        QDesktopServices::unsetUrlHandler("file");
        if (opened) {
            QCOMPARE(desktop.Opened,
                     QList<QUrl>{QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath())});
            QCOMPARE(messages.Count(), 0);
        } else {
            QVERIFY(desktop.Opened.isEmpty());
            QCOMPARE(messages.Last().text, "The document " + dir.path() + "/./" + name
                                               + " is a program or script and is not opened.");
        }
    }
};

QTEST_MAIN(TstPatientDocuments)
#include "tst_patientdocuments.moc"
