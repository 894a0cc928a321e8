/*
 * Tests the path of a lab file from the spool folder to finished results. Bytes are split into
 * lines, lines into segments of fields and components, and ParseLabResults walks the segments and
 * gathers patients, orders, requests and observations into results. The spool tests cover the
 * folders around this: which files are taken, and where they go once read. Most cases are tables
 * of input and expected outcome, with messages made by a builder from segment codes.
 */
#include "hl7fixture.h"

#include "clinical/labresult.h"
#include "clinical/x12message.h"
#include "data/tableservices.h"
#include "framework/messagerecorder.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Lets a test table hold this type in a column and QFETCH read it back.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// A line split as a later line of an HL7 file: the fields, each as its components.
QList<QStringList> Split(const QString &line)
{
    // The first delimiter, "|", parts the fields and the second, "^", the components. The other
    // three are handed over, but the rows of segments_data show that they split nothing.
    const TX12Segment segment(line, QStringLiteral("|^~\\&"));
    QList<QStringList> fields;
    // GetField gives null beyond the last field, so the loop must stop at FieldCount.
    for (int f = 0; f < segment.FieldCount(); ++f)
        fields << segment.GetField(f)->Components();
    return fields;
}

// One result as the table rows state it: family, placer, provider given name, test,
// observations (with their notes) and the result's notes.
QString Summary(const TLabResult &result)
{
    // Puts a result on one line so that a mismatch is easy to read. For example,
    // "FAM1|P1|MARY1|T1|O1[N2;N3;N4]|N1" has three notes on the observation and one on the result.
    // Without result notes the line still ends in a bar.
    QStringList observations;
    for (const auto &observation : result.Observations)
        observations << observation->TestName
                            + (observation->Notes.isEmpty()
                                   ? QString()
                                   : u'[' + observation->Notes.join(u';') + u']');
    return QStringList{result.FamilyName, result.PlacerNumber, result.ProviderGiven,
                       result.TestName, observations.join(u','), result.Notes.join(u',')}
        .join(u'|');
}

QStringList Entries(const QString &folder)
{
    // Folders and hidden entries are listed too, so anything unexpected shows. Sorting makes the
    // comparison independent of the file system.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden
                                               | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The segment parser, the HL7 file format, the spool folders and the reading of results.
class TstHL7Reading : public QObject
{
    Q_OBJECT

private slots:
    void segments_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<QStringList>>("fields");
        using L = QList<QStringList>;
        QTest::newRow("empty field inside")
            << "PID|1||12345" << L{{"PID"}, {"1"}, {""}, {"12345"}};
        QTest::newRow("empty field between") << "A|B||C" << L{{"A"}, {"B"}, {""}, {"C"}};
        // An empty field at the end is dropped, while an empty component at the end, as in "a^"
        // below, is kept.
        QTest::newRow("trailing empty field dropped") << "A|B|" << L{{"A"}, {"B"}};
        QTest::newRow("leading empty field") << "|A" << L{{""}, {"A"}};
        QTest::newRow("components, trailing field dropped")
            << "OBX|1|NM|GLU^Glucose|" << L{{"OBX"}, {"1"}, {"NM"}, {"GLU", "Glucose"}};
        QTest::newRow("trailing empty component kept") << "a^" << L{{"a", ""}};
        QTest::newRow("no escape, repetition or sub-components") << "A~B&C\\E\\"
                                                                 << L{{"A~B&C\\E\\"}};
        QTest::newRow("empty line") << "" << L{};
    }
    void segments()
    {
        QFETCH(QString, line);
        QFETCH(QList<QStringList>, fields);
        QCOMPARE(Split(line), fields);
    }

    void readingPastTheEnd()
    {
        const TX12Segment pid(QStringLiteral("PID|1||12345"), QStringLiteral("|^~\\&"));
        // Reading past the last field or component gives an empty string, so parsing code can ask
        // for optional parts without checking the length first.
        QCOMPARE(pid.GetComponent(9, 0), QString());
        QCOMPARE(pid.GetComponent(3, 1), QString());
        // The line has fields 0 to 3, so 4 is the first one past the end.
        QVERIFY(!pid.GetField(4));
        const TX12Segment empty(QString(), QStringLiteral("|^~\\&"));
        QCOMPARE(empty.GetComponent(0, 0), QString());
    }

    void headerAndIterator()
    {
        THL7Message message;
        // The empty third line counts as a segment, which the steps of the iterator below depend
        // on.
        QVERIFY(message.LoadLines({QStringLiteral("MSH|^~\\&|GENERAL HOSPITAL|"),
                                   QStringLiteral("PID|1|GENERAL HOSPITAL^X"), QString()}));
        QCOMPARE(message.Delimiters(), QStringLiteral("|^~\\&"));
        std::unique_ptr<TX12Iterator> it(message.CreateIterator());
        QCOMPARE(it->SegmentID(), QStringLiteral("MSH"));
        // The header is split at blanks, whatever it declares; later lines at "^".
        QCOMPARE(it->GetComponent(2, 0), QStringLiteral("GENERAL"));
        QCOMPARE(it->GetComponent(2, 1), QStringLiteral("HOSPITAL"));
        // The declared delimiters come back whole, because the header is not split at "^".
        QCOMPARE(it->GetComponent(1, 0), QStringLiteral("^~\\&"));
        it->Next();
        QCOMPARE(it->GetComponent(2, 0), QStringLiteral("GENERAL HOSPITAL"));
        QCOMPARE(it->GetComponent(2, 1), QStringLiteral("X"));
        it->Next();
        QCOMPARE(it->SegmentID(), QString());
        // The empty segment has no ID, yet the iterator is not at the end. A loop must therefore
        // ask AtEnd and not stop at an empty ID.
        QVERIFY(!it->AtEnd());
        it->Next();
        QVERIFY(it->AtEnd());
        QCOMPARE(it->SegmentID(), QString());
        it->Next();
        QVERIFY(it->AtEnd());
        // Next at the end does not move on: three segments, and the position stays at 3 after a
        // fourth call.
        QCOMPARE(it->Current(), 3);

        // Not a header: the message stays empty.
        QVERIFY(!message.LoadLines({QStringLiteral("HDR|x"), QStringLiteral("PID|1")}));
        // The three segments loaded before are gone as well, so a failed load leaves no stale data
        // behind.
        QCOMPARE(message.SegmentCount(), 0);
    }

    void fileLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("A\r\nB\r\n") << QStringList{"A", "B"};
        QTest::newRow("lone CR") << QByteArray("A\rB") << QStringList{"A", "B"};
        QTest::newRow("lone LF") << QByteArray("A\nB\n") << QStringList{"A", "B"};
        // CR LF counts as one line end, so the line feed after it makes an empty line of its own.
        QTest::newRow("mixed, empty line kept")
            << QByteArray("A\r\n\nB\rC") << QStringList{"A", "", "B", "C"};
        // The length is given because the literal would otherwise stop at its NUL. Of the six
        // bytes, those from the NUL on are dropped.
        QTest::newRow("NUL ends the text") << QByteArray("A\nB\0C\n", 6) << QStringList{"A", "B"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // Three bytes become the one character U+FEFF here, while the single byte FC below becomes
        // U+00FC, so the bytes are not read in one fixed encoding.
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBFMSH|^~\\&\n")
            << QStringList{QString(QChar(0xFEFF)) + QStringLiteral("MSH|^~\\&")};
        QTest::newRow("Latin-1") << QByteArray("PID|M\xFCller\n")
                                 << QStringList{QStringLiteral("PID|M\u00FCller")};
    }
    void fileLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(THL7SpoolQueue::SplitLines(bytes), lines);
    }

    void results_data()
    {
        // Each word of the codes makes one segment. The numbers in the names run through the whole
        // file by kind of segment, so the second PID gives FAM2 and the second ORC P2 and MARY2. A
        // value carried over wrongly would therefore show its old number.
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("one request, two observations")
            << "MSH PID ORC OBR OBX OBX" << QStringList{"FAM1|P1|MARY1|T1|O1,O2|"};
        // A further OBR starts a new result under the same order, and the note N1 is repeated in
        // it.
        QTest::newRow("second OBR: same order and notes")
            << "MSH PID ORC OBR NTE OBX OBR OBX"
            << QStringList{"FAM1|P1|MARY1|T1|O1|N1", "FAM1|P1|MARY1|T2|O2|N1"};
        QTest::newRow("second ORC: same patient, its own order")
            << "MSH PID ORC OBR OBX ORC OBR OBX"
            << QStringList{"FAM1|P1|MARY1|T1|O1|", "FAM1|P2|MARY2|T2|O2|"};
        // A new patient clears everything: neither the first order nor its note may appear in the
        // second result.
        QTest::newRow("second PID: nothing of the first patient")
            << "MSH PID ORC OBR NTE OBX PID ORC OBR OBX"
            << QStringList{"FAM1|P1|MARY1|T1|O1|N1", "FAM2|P2|MARY2|T2|O2|"};
        QTest::newRow("two messages in a file")
            << "MSH PID ORC OBR OBX MSH PID ORC OBR OBX"
            << QStringList{"FAM1|P1|MARY1|T1|O1|", "FAM2|P2|MARY2|T2|O2|"};
        // A comment belongs to what stands before it: N1 comes ahead of any observation and goes
        // to the result, N2 to N4 follow O1 and go to that. The ZPS segment adds nothing.
        QTest::newRow("comments before and after an observation")
            << "MSH PID ORC OBR NTE OBX NTE NTE NTE ZPS"
            << QStringList{"FAM1|P1|MARY1|T1|O1[N2;N3;N4]|N1"};
        QTest::newRow("lower-case identifier passed over")
            << "MSH pid PID ORC OBR OBX" << QStringList{"FAM1|P1|MARY1|T1|O1|"};
        QTest::newRow("an order message files nothing, the result after it does")
            << "ORM PID ORC OBR MSH PID ORC OBR OBX" << QStringList{"FAM2|P2|MARY2|T2|O1|"};
        QTest::newRow("cut after the header") << "MSH" << QStringList{};
        // The first order has no OBR and so gives no result. Its note is not lost but shows up in
        // the next result, together with the second order's number.
        QTest::newRow("no request: no test to file")
            << "MSH PID ORC NTE ORC OBR OBX" << QStringList{"FAM1|P2|MARY2|T1|O1|N1"};
    }
    void results()
    {
        QFETCH(QString, codes);
        QFETCH(QStringList, results);
        const QByteArray bytes = THL7Builder().Build(codes);
        QVERIFY(CrossChecked(bytes));
        THL7Message message;
        QVERIFY(message.LoadLines(THL7SpoolQueue::SplitLines(bytes)));
        TLabResultList list;
        int steps = 0;
        int total = 0;
        // The callback gets two kinds of number: a negative one announces the total, here the
        // count of segments, and the others report the position reached.
        QCOMPARE(ParseLabResults(message, list,
                                 [&](int step) { step < 0 ? total = -step : steps = step; }),
                 int(results.size()));
        QStringList summaries;
        for (const auto &result : list)
            summaries << Summary(*result);
        QCOMPARE(summaries, results);
        QCOMPARE(total, message.SegmentCount());
        // The position must have moved and must not pass the total; it need not reach it.
        QVERIFY(steps > 0 && steps <= total);
    }

    void resultFields()
    {
        THL7Builder builder;
        builder.PatientID = QStringLiteral("P001");
        builder.SSN = QStringLiteral("123-45-6789");
        // Components are ID, family name and given name. The blank in "DR JOHN" must survive,
        // since blanks split nothing but the header.
        builder.Provider = QStringLiteral("1234567890^SMITH^DR JOHN");
        builder.Flags = {QStringLiteral("H")};
        const QByteArray bytes = builder.Build(QStringLiteral("MSH PID ORC OBR OBX"));
        QVERIFY(CrossChecked(bytes));
        THL7Message message;
        message.LoadLines(THL7SpoolQueue::SplitLines(bytes));
        TLabResultList list;
        QCOMPARE(ParseLabResults(message, list), 1);
        const TLabResult &r = *list.front();
        QCOMPARE(QStringList({r.PatientID, r.FamilyName, r.GivenName, r.BirthDate, r.SSN}),
                 QStringList({"P001", "FAM1", "GIVEN", "19700101", "123-45-6789"}));
        QCOMPARE(QStringList({r.ProviderID, r.ProviderFamily, r.ProviderGiven}),
                 QStringList({"1234567890", "SMITH", "DR JOHN"}));
        QCOMPARE(QStringList({r.TestName, r.CollectedAt, r.ReportedAt, r.ResultStatus}),
                 QStringList({"T1", "20240102", "20240103", "F"}));
        // The request and the observation also keep their source line, with fields that are not
        // taken apart elsewhere.
        QVERIFY(r.RequestText.startsWith(QStringLiteral("OBR|1|||T1C^T1|")));
        const TObservation &o = *r.Observations.front();
        QCOMPARE(QStringList({o.TestName, o.Value, o.Units, o.ReferenceRange, o.AbnormalFlag}),
                 QStringList({"O1", "101", "mg/dL", "70-99", "H"}));
        QCOMPARE(o.SegmentText, QStringLiteral("OBX|1|NM|O1C^O1||101|mg/dL|70-99|H"));
    }

    void noResult_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Both messages load without complaint, so reading them has to end in zero results rather
        // than in an error. The first header declares no delimiters; the second declares "#" where
        // "|" is expected.
        QTest::newRow("header of just MSH") << QByteArray("MSH\rPID|1\rOBR|1\rOBX|1\r");
        QTest::newRow("another field separator")
            << QByteArray("MSH#^~\\&#LAB\rPID#1\rOBR#1\rOBX#1\r");
    }
    void noResult()
    {
        QFETCH(QByteArray, bytes);
        THL7Message message;
        QVERIFY(message.LoadLines(THL7SpoolQueue::SplitLines(bytes)));
        TLabResultList list;
        QCOMPARE(ParseLabResults(message, list), 0);
        QVERIFY(list.empty());
    }

    void abnormal_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("abnormal");
        // One observation is enough to make the result abnormal. Only the exact flag "N" counts as
        // normal, so an empty flag and "n" are abnormal; a result without observations is not.
        QTest::newRow("high") << QStringList{"N", "H"} << true;
        QTest::newRow("low") << QStringList{"L"} << true;
        QTest::newRow("empty flag") << QStringList{""} << true;
        QTest::newRow("lower-case n") << QStringList{"n"} << true;
        QTest::newRow("all normal") << QStringList{"N", "N"} << false;
        QTest::newRow("no observation") << QStringList{} << false;
    }
    void abnormal()
    {
        QFETCH(QStringList, flags);
        QFETCH(bool, abnormal);
        TLabResult result;
        for (const QString &flag : flags) {
            result.Observations.push_back(std::make_unique<TObservation>());
            result.Observations.back()->AbnormalFlag = flag;
        }
        QCOMPARE(result.IsAbnormal(), abnormal);
    }

    void makingFolders()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("lab"));
        // A plain file takes the name that the folder needs, which makes creating it fail.
        WriteFile(root + QStringLiteral("/outgoing"), "in the way");
        TMessageRecorder recorder;
        QCOMPARE(EnsureLabFolders(root),
                 QStringLiteral("Could not create ") + root
                     + QStringLiteral("/outgoing\nDiagnostic order files may not be created "
                                      "correctly!"));
        // Constructing the queue tries to make the same folders and keeps the same message for its
        // caller.
        QCOMPARE(THL7SpoolQueue(root).FolderError(), EnsureLabFolders(root));
        // After the failure only the blocking file is there, with no incoming or processed folder
        // beside it.
        QCOMPARE(Entries(root), QStringList{"outgoing"});

        // Missing parents are made along the way, and a slash at the end of the path does no harm.
        const QString fresh = dir.filePath(QStringLiteral("deep/er/lab/"));
        QCOMPARE(EnsureLabFolders(fresh), QString());
        QCOMPARE(Entries(fresh), (QStringList{"incoming", "outgoing", "processed"}));
        // Made or not, nothing is shown: the caller tells the user.
        QCOMPARE(recorder.Count(), 0);
        QCOMPARE(LabFolder(QStringLiteral("/x/"), QStringLiteral("incoming")),
                 QStringLiteral("/x/incoming"));
        QCOMPARE(LabFolder(QStringLiteral("/x"), QStringLiteral("incoming")),
                 QStringLiteral("/x/incoming"));
    }

    void spoolFolder()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        const QByteArray b = THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX"));
        const QByteArray a = THL7Builder().Build(QStringLiteral("MSH PID"), "\n");
        QVERIFY(CrossChecked(a));
        WriteFile(root + QStringLiteral("/incoming/b.hl7"), b);
        WriteFile(root + QStringLiteral("/incoming/a.txt"), a);
        // The hidden file and the subfolder must stay where they are; only the two ordinary files
        // are to be taken.
        WriteFile(root + QStringLiteral("/incoming/.partial"), b);
        QDir().mkpath(root + QStringLiteral("/incoming/sub"));
        // A file of the same name has been processed before. The new one must replace it, which
        // the comparison of contents below confirms.
        WriteFile(root + QStringLiteral("/processed/b.hl7"), "older");
        // Being read-only must not keep a file from being moved.
        QFile::setPermissions(root + QStringLiteral("/incoming/a.txt"), QFile::ReadOwner);

        THL7SpoolQueue queue(root);
        QVERIFY(!queue.IsEmpty());
        THL7Message message;
        // Collected by name, because the order in which the queue hands out files is not part of
        // this test.
        QHash<QString, int> segments;
        while (queue.GetNext(message)) {
            QVERIFY(!queue.LastMoveFailed());
            segments.insert(QFileInfo(queue.LastFile()).fileName(), message.SegmentCount());
        }
        QCOMPARE(segments, (QHash<QString, int>{{"a.txt", 2}, {"b.hl7", 5}}));
        QVERIFY(queue.IsEmpty());
        // The last call finds no file and returns false, and it also empties the message, so the
        // previous one cannot be filed twice.
        QCOMPARE(message.SegmentCount(), 0);
        QCOMPARE(Entries(root + QStringLiteral("/incoming")), (QStringList{".partial", "sub"}));
        QCOMPARE(Entries(root + QStringLiteral("/processed")), (QStringList{"a.txt", "b.hl7"}));
        QCOMPARE(Contents(root + QStringLiteral("/processed/b.hl7")), b);
        QCOMPARE(Entries(root), (QStringList{"incoming", "outgoing", "processed"}));
    }

    void fileThatCannotBeMoved()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        const QByteArray bytes = THL7Builder().Build(QStringLiteral("MSH PID ORC OBR OBX"));
        WriteFile(root + QStringLiteral("/incoming/stuck.hl7"), bytes);
        WriteFile(root + QStringLiteral("/incoming/fine.hl7"), bytes);
        // Makes the move fail for one file and does a real move for the other.
        THL7SpoolQueue::MoveFileHook = [](const QString &source, const QString &target) {
            return !source.endsWith(QStringLiteral("stuck.hl7")) && MoveFileByCopy(source, target);
        };
        // The hook is static and would reach later tests. The guard clears it even when a failed
        // check leaves the test early.
        const auto restore = qScopeGuard([] { THL7SpoolQueue::MoveFileHook = {}; });
        THL7SpoolQueue queue(root);
        THL7Message message;
        QStringList taken;
        QStringList failed;
        // A file that cannot be moved is still read and handed out, with LastMoveFailed telling
        // the caller. It comes up only once; otherwise this loop would not end.
        while (queue.GetNext(message)) {
            const QString name = QFileInfo(queue.LastFile()).fileName();
            taken << name;
            if (queue.LastMoveFailed())
                failed << name;
        }
        taken.sort();
        QCOMPARE(taken, (QStringList{"fine.hl7", "stuck.hl7"}));
        QCOMPARE(failed, QStringList{"stuck.hl7"});
        // The queue counts as empty although stuck.hl7 is still in the incoming folder.
        QVERIFY(queue.IsEmpty());
        QCOMPARE(Entries(root + QStringLiteral("/incoming")), QStringList{"stuck.hl7"});
        QCOMPARE(Entries(root + QStringLiteral("/processed")), QStringList{"fine.hl7"});
    }
};

QTEST_MAIN(TstHL7Reading)

#include "tst_hl7reading.moc"
