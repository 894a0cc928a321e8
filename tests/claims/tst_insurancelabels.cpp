#include "../data/childpractice.h"
#include "../data/fixturehelpers.h"
#include "../reports/recordingdevice.h"
#include "../reports/reportfixture.h"

#include "claims/claimrun.h"
#include "claims/claimsforms.h"
#include "claims/insurance.h"
#include "claims/insurancelabelform.h"
#include "claims/insurancelabels.h"
#include "claims/printinsuranceform.h"
#include "data/engine/database.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/messagerecorder.h"
#include "reports/reportform.h"
#include "testpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>

namespace {

QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

struct TLabelRun
{
    QStringList Rows;       // TYPE/CODE of the label list as the run left it
    QList<TStoredItem> Texts; // the label preview's texts
    int Dialogs = 0;
};

// The TYPE/CODE of every row of a label list, read through a cursor of its own.
QStringList LabelRows(TTable &labels)
{
    TTable cursor;
    CloneTableSettings(cursor, labels);
    cursor.Open();
    QStringList rows;
    for (cursor.First(); !cursor.Eof(); cursor.Next())
        rows << cursor.FieldByName(QStringLiteral("TYPE")).AsString() + u'/'
                    + cursor.FieldByName(QStringLiteral("CODE")).AsString();
    return rows;
}

// The other workstation. "labels", its paper run: makes its label list with a claim of OWNCO
// in it, says "READY" and the table's name, and at each line read on its input says the rows
// it sees; the input's end drops the list. "holdname": holds QUIL_CHILD_TABLE's name alone.
int RunChild()
{
    if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"holdname")
        return HoldChildTableOpen();
    try {
        TChildPractice practice(QString{});
        if (!practice.Form)
            return 4;
        TInsuranceLabelList labels;
        labels.Create();
        labels.AddClaim(QStringLiteral("OWNCO"), QStringLiteral("Own Company"));
        std::cout << "READY " << labels.Table()->SqlName().toStdString() << std::endl;
        std::string line;
        while (std::getline(std::cin, line))
            std::cout << LabelRows(*labels.Table()).join(u' ').toStdString() << std::endl;
        labels.Drop();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

} // namespace

class TstInsuranceLabels : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;

    static void AddBill(qint64 number, const char *payer)
    {
        AddThroughOwnCursor(*FileForm->Invoice,
                            {{"INVOICE", number}, {"PATIENT", "P1"}, {"EMPLOYEE", "DR1"},
                             {"CLIENTTYPE", "P"}, {"CLIENT", "P1"}, {"DATE", QDate(2024, 2, 1)},
                             {"PENDING", "Y"}, {"PRINT_FLAG", "N"}, {"INS1_CODE", payer},
                             {"INS1_BILL", true}});
        AddThroughOwnCursor(*FileForm->Tran, {{"INVOICE", number}, {"ITEM", 1},
                                              {"CODE", "99213"}, {"EXTENDED", "10.00"}});
    }

    static QStringList LabelTables()
    {
        QStringList names;
        TDatabase *db = FileForm->Firm->Database();
        for (int n = 0; n <= 99; ++n) {
            const QString name = QStringLiteral("label%1").arg(n, 2, 10, QLatin1Char('0'));
            if (db->TableExists(name))
                names << name;
        }
        return names;
    }

    // A printed paper run with labels; the dialog is answered by the function.
    TLabelRun Run(const std::function<int(TInsuranceLabelForm &)> &answer)
    {
        TLabelRun result;
        TClaimRun run;
        run.Options.FormCode = QStringLiteral("T_CLAIM");
        run.Options.Labels = true;
        run.BatchNumber = 42;
        run.Engine.Clock = PinnedNow;
        run.PrepareReport = [](TInsurance &report) {
            report.NoPrinterDialog = true;
            report.Controller = std::make_unique<TRecordingDevice>();
        };
        run.AfterBill = [&] {
            // The rows as the run adds them, read before the dialog reorders the list.
            TTable *labels = FileForm->InsuranceLabelTable;
            result.Rows = labels ? LabelRows(*labels) : QStringList();
        };
        TDialogRecorder dialogs;
        dialogs.Answer([&](QDialog &dialog) {
            return answer(dynamic_cast<TInsuranceLabelForm &>(dialog));
        });
        TMessageRecorder messages;
        ShowClaimRun(run);
        result.Dialogs = dialogs.Count();
        QCoreApplication::processEvents();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *report = qobject_cast<TReportForm *>(widget);
            if (!report || qobject_cast<TInsurance *>(widget))
                continue;
            result.Texts << StoredTexts(*report);
            report->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    }

    static int Count(const QList<TStoredItem> &items, const QString &text)
    {
        int n = 0;
        for (const TStoredItem &item : items)
            n += item.text.trimmed() == text;
        return n;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        RegisterClaimForms();
        TFileForm &f = *FileForm;
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "99213"}, {"DESC", "Office visit"},
                                      {"CODE_TYPE", "CH"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSA"}, {"TYPE", "I"}, {"COMPANY", "Alpha Mutual"},
                                         {"ADDRESS1", "1 A St"}, {"CITY", "Troy"},
                                         {"STATE", "MI"}, {"ZIP", "48000"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "INSB"}, {"TYPE", "I"}, {"COMPANY", "Beta Life"},
                                         {"ADDRESS1", "2 B Ave"}, {"ADDRESS2", "Suite 5"},
                                         {"CITY", "Ames"}, {"STATE", "IA"}, {"ZIP", "50010"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Ann"},
                                         {"LASTNAME", "Smith"}});
        AddThroughOwnCursor(*f.ReportHeader,
                            {{"CODE", "T_CLAIM"}, {"TYPE", "S"}, {"DESC", "Claim"},
                             {"FORMDATA", "[PATIENTINFORMATION]\n[PRIMARY:CODE,0,0,2,,0];\n[END\n"}});
    }

    void init()
    {
        for (TTable *table : {FileForm->Invoice, FileForm->Tran, FileForm->Batch,
                              FileForm->BillHistory})
            ClearRows(*table);
        AddBill(1, "INSA");
        AddBill(2, "INSA");
        AddBill(3, "INSA");
        AddBill(4, "INSB");
    }

    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    // The label list of a run, and the labels each choice prints from it: the payer's name
    // and address each on their own line, with no empty line where a payer has no second
    // address line.
    void labelChoices_data()
    {
        QTest::addColumn<int>("choice"); // 0 batch, 1 individual, 2 neither
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("beta");
        QTest::newRow("batch") << 0 << 1 << 1;
        QTest::newRow("individual") << 1 << 3 << 1;
        QTest::newRow("neither") << 2 << 3 << 1;
    }

    void labelChoices()
    {
        QFETCH(int, choice);
        QFETCH(int, alpha);
        QFETCH(int, beta);
        QString preset;
        bool batchFirst = false, batchAfter = false, individualAfter = false;
        const TLabelRun run = Run([&](TInsuranceLabelForm &form) {
            preset = form.MaskEditLabel->text();
            batchFirst = form.CheckBoxBatch->isChecked();
            if (choice == 1)
                form.CheckBoxIndividual->click();
            else if (choice == 2)
                form.CheckBoxBatch->click();
            batchAfter = form.CheckBoxBatch->isChecked();
            individualAfter = form.CheckBoxIndividual->isChecked();
            return TInsuranceLabelForm::PreviewResult;
        });
        QCOMPARE(preset, QStringLiteral("INSCLAIM"));
        QVERIFY(batchFirst);
        QCOMPARE(batchAfter, choice == 0);
        QCOMPARE(individualAfter, choice == 1);
        QCOMPARE(run.Rows, (QStringList{"0/INSA", "1/INSA", "1/INSA", "0/INSB"}));
        QCOMPARE(Count(run.Texts, QStringLiteral("Alpha Mutual")), alpha);
        QCOMPARE(Count(run.Texts, QStringLiteral("Beta Life")), beta);
        QCOMPARE(Count(run.Texts, QStringLiteral("Troy, MI 48000")), alpha);
        QCOMPARE(Count(run.Texts, QStringLiteral("Ames, IA 50010")), beta);
        // Each label's lines one under the other, measured from its own corner (the shipped
        // label steps 0.17 inch a line): the city right under the street when there is no
        // second line.
        const QList<TStoredItem> &texts = run.Texts;
        const QList<std::pair<QString, QStringList>> labels = {
            {QStringLiteral("Alpha Mutual"), {"1 A St", "Troy, MI 48000"}},
            {QStringLiteral("Beta Life"), {"2 B Ave", "Suite 5", "Ames, IA 50010"}}};
        for (const auto &[company, lines] : labels) {
            for (const TStoredItem &name : texts) {
                if (name.text.trimmed() != company)
                    continue;
                QStringList below;
                for (const TStoredItem &item : texts)
                    if (item.col == name.col && item.row > name.row && item.row < name.row + 60)
                        below << QStringLiteral("%1@%2").arg(item.text.trimmed())
                                     .arg(item.row - name.row);
                below.sort();
                QStringList expected;
                for (qsizetype n = 0; n < lines.size(); ++n)
                    expected << QStringLiteral("%1@%2").arg(lines[n]).arg(
                        qRound((n + 1) * 0.17 * 72));
                expected.sort();
                QCOMPARE(below, expected);
            }
        }
        QVERIFY(LabelTables().isEmpty());
    }

    // Row 3, column 2 puts the first label where the third row's second label goes.
    void sheetPosition()
    {
        const auto firstLabel = [this](const QString &row, const QString &column) {
            init();
            const TLabelRun run = Run([&](TInsuranceLabelForm &form) {
                form.MaskEditRow->setText(row);
                form.MaskEditColumn->setText(column);
                return TInsuranceLabelForm::PreviewResult;
            });
            for (const TStoredItem &item : run.Texts)
                if (item.text.trimmed() == u"Alpha Mutual")
                    return QPoint(item.col, item.row);
            return QPoint(-1, -1);
        };
        const QPoint origin = firstLabel(QString(), QString());
        const QPoint moved = firstLabel(QStringLiteral("3"), QStringLiteral("2"));
        // The shipped sheet: 3 labels across 8.12 inches, 10 down 10 inches.
        const QPoint second = firstLabel(QStringLiteral("1"), QStringLiteral("2"));
        const int across = second.x() - origin.x();
        QVERIFY(across > 0);
        QCOMPARE(moved.x(), second.x());
        QVERIFY2(moved.y() > origin.y(), qPrintable(QStringLiteral("%1 %2").arg(moved.y()).arg(origin.y())));
        const QPoint third = firstLabel(QStringLiteral("2"), QString());
        QCOMPARE(moved.y() - origin.y(), 2 * (third.y() - origin.y()));
    }

    // Two workstations each take a label list of their own: a number another station holds,
    // or holds the name of while it makes its table, is passed over; one left behind by a
    // station that died is made again, empty. Neither station sees the other's rows.
    void twoStationsTakeTheirOwnLists_data()
    {
        QTest::addColumn<QString>("other"); // what the other station does
        QTest::newRow("other holds its list") << "list";
        QTest::newRow("other is making its list") << "name";
        QTest::newRow("other died holding its list") << "killed";
    }
    void twoStationsTakeTheirOwnLists()
    {
        QFETCH(QString, other);
        TEngineFixture &engine = m_practice.Fixture().Engine();
        std::unique_ptr<QProcess> child;
        QString otherName;
        if (other == u"name") {
            // The moment between taking the number and making the table: its name's lock
            // alone, with no table behind it yet.
            child = engine.StartChild(QStringLiteral("holdname"), QStringLiteral("WS2"),
                                      {{"QUIL_CHILD_TABLE", "label00"}});
            QVERIFY(child);
            otherName = QStringLiteral("label00");
        } else {
            child = engine.Child(QStringLiteral("labels"), QStringLiteral("WS2"));
            child->start();
            QVERIFY(child->waitForReadyRead(60000));
            const QString ready = QString::fromUtf8(child->readLine()).trimmed();
            QVERIFY2(ready.startsWith(QStringLiteral("READY label")),
                     qPrintable(ready + QString::fromUtf8(child->readAllStandardError())));
            otherName = ready.mid(6);
        }
        if (other == u"killed")
            QVERIFY(engine.StopChild(*child));

        TInsuranceLabelList labels;
        labels.Create();
        labels.AddClaim(QStringLiteral("INSA"), QStringLiteral("Alpha Mutual"));
        labels.AddClaim(QStringLiteral("INSA"), QStringLiteral("Alpha Mutual"));
        const QString name = labels.Table()->SqlName();
        if (other == u"killed")
            QCOMPARE(name, otherName);
        else
            QVERIFY2(name != otherName, qPrintable(name));
        QCOMPARE(LabelRows(*labels.Table()), (QStringList{"0/INSA", "1/INSA"}));

        if (other == u"list") {
            child->write("rows\n");
            QVERIFY(child->waitForReadyRead(60000));
            QCOMPARE(QString::fromUtf8(child->readLine()).trimmed(), QStringLiteral("0/OWNCO"));
            child->closeWriteChannel();
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 0);
            // Its list is gone, this one stays.
            QVERIFY(!FileForm->Firm->Database()->TableExists(otherName));
            QCOMPARE(LabelRows(*labels.Table()), (QStringList{"0/INSA", "1/INSA"}));
        } else if (other == u"name") {
            child->closeWriteChannel();
            QVERIFY(child->waitForFinished(60000));
        }
        labels.Drop();
        QVERIFY(LabelTables().isEmpty());
    }

    // Cancel prints nothing and still removes the list.
    void cancelled()
    {
        const TLabelRun run = Run([](TInsuranceLabelForm &) { return 0; });
        QCOMPARE(run.Dialogs, 1);
        QVERIFY(run.Texts.isEmpty());
        QVERIFY(LabelTables().isEmpty());
        QVERIFY(!FileForm->InsuranceLabelTable);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstInsuranceLabels test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_insurancelabels.moc"
