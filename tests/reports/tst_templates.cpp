/*
 * Tests the reading and printing of report templates, from single text helpers up to whole preview
 * runs. For a run, a template text goes into a TTemplateRun, whose interpreter prints a section on
 * a report form; the rows stored in the form's page table are then compared. Database values reach
 * the interpreter through SourceSlots, which tests fill with cursors of their own, or through the
 * shared tables of FileForm. initTestCase opens the practice, pins the day and adds the records
 * that the later tests count on, and cleanupTestCase undoes this. Rows added by a test can stay
 * for those after it, so the order of the slots matters.
 */
#include "reportfixture.h"

#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/medicationtexts.h"
#include "framework/messagerecorder.h"
#include "reports/comparenumbers.h"
#include "reports/reporttext.h"
#include "reports/templatebase.h"
#include "reports/templateinterpreter.h"
#include "reports/templatereader.h"

#include <QApplication>
#include <QBuffer>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Falls on the same day as the date clock set in initTestCase, so ages, {TODAY} and signature
// dates agree whichever of the two clocks they come from. The time shows up as "1:05pm" and as
// 1305.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

// The width is what tells one signature from another after printing: signatures() reads the stored
// picture back and reports its width.
QByteArray PngOfWidth(int width)
{
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A syntax of the item reader from words naming what differs from its defaults.
TTemplateSyntax SyntaxOf(const QString &flags)
{
    // A word that is not known here is ignored without notice, so a misspelled flag in a data row
    // tests the defaults instead.
    const QStringList words = flags.split(u' ', Qt::SkipEmptyParts);
    TTemplateSyntax syntax;
    // Function names are listed together with their opening bracket. That is why Described() shows
    // DAY(BILL:DATE with no closing one.
    if (words.contains("functions"))
        syntax.Functions = {QStringLiteral("DAY("), QStringLiteral("CENTS(")};
    syntax.WidthFunctions = words.contains("widths");
    // The flags quoteToEnd here and keepBracket below switch something off, while the others
    // switch something on. An empty flag text thus gives a reader whose open quotes end at the
    // bracket and whose early end takes the bracket with it.
    syntax.QuoteEndsAtBracket = !words.contains("quoteToEnd");
    syntax.BraceEndsAtBracket = words.contains("braceToBracket");
    syntax.FunctionIgnoredOnBrace = words.contains("ignoreFunctionOnBrace");
    syntax.FieldEndsAtParen = words.contains("fieldAtParen");
    syntax.NamesKeepQuotedBlanks = words.contains("quotedBlanks");
    if (words.contains("dropAtEnd"))
        syntax.EmptyField = TTemplateSyntax::TEmptyField::DroppedAtEnd;
    if (words.contains("dropBlank"))
        syntax.EmptyField = TTemplateSyntax::TEmptyField::DroppedBlank;
    syntax.EarlyEndTakesBracket = !words.contains("keepBracket");
    syntax.CommaAfterItemSkipped = words.contains("skipComma");
    return syntax;
}

// An item as read: its parts joined by " + ", then "@X,Y,width,justification,font".
QString Described(const TTemplateItem &item)
{
    // The function comes first, then the width with a bar, then the value. A width function is
    // thus shown as ZDOLLAR(9|BILL:AMOUNT, and an item without parts as "@0,0,0,0,0", because the
    // blank before the @ is trimmed off at the end.
    QStringList parts;
    for (const TTemplatePart &part : item.Parts) {
        QString text = part.Function;
        if (part.Width > 0)
            text += QString::number(part.Width) + u'|';
        switch (part.Kind) {
        case TTemplatePart::TKind::Quoted:
            text += u'"' + part.Text + u'"';
            break;
        case TTemplatePart::TKind::Lookup:
            // A lookup is shown by where it starts in the line, as the part holds that position
            // and the expression is worked out later.
            text += QStringLiteral("L@") + QString::number(part.Position);
            break;
        case TTemplatePart::TKind::Braced:
            text += part.Text;
            break;
        case TTemplatePart::TKind::Field:
            text += part.Word + u':' + part.Field;
            break;
        }
        parts << text;
    }
    return QStringLiteral("%1 @%2,%3,%4,%5,%6")
        .arg(parts.join(QStringLiteral(" + ")))
        .arg(item.X)
        .arg(item.Y)
        .arg(item.Width)
        .arg(item.Justify)
        .arg(item.Font)
        .trimmed();
}

// The stored rows of a form's page table, every column by name.
QList<QVariantMap> Rows(TReportForm &form)
{
    // Walks the form's own page table from the first row to the end and so moves its current
    // record. Numeric columns are taken as floating numbers, so that the tests can turn them into
    // int or double alike.
    QList<QVariantMap> rows;
    TTable &table = *form.PageTable();
    for (table.First(); !table.Eof(); table.Next()) {
        QVariantMap row;
        for (const TFieldDef &def : table.FieldDefs())
            row.insert(def.Name, def.Kind == TFieldKind::Numeric
                                     ? QVariant(table.FieldByName(def.Name).AsFloat())
                                     : table.FieldByName(def.Name).Value());
        rows << row;
    }
    return rows;
}

// A preview run of a template on a fresh report form.
class TTemplateRun
{
public:
    // The order matters. The form must be started and handed to the interpreter before the fonts
    // are read, as ReadFonts fills the form's font table. The template must be set before its
    // sections can be read, and [FORMOPTIONS is read before printing because words such as {PHONE}
    // take their values from it.
    explicit TTemplateRun(const QString &text)
    {
        Form = NewTestReportForm(true);
        Form->StartReport();
        Interpreter.Report = Form;
        // This code appears in the notice about a failing line, as in "Line: 3 of FORMTEST".
        Interpreter.ReportCode = QStringLiteral("FORMTEST");
        Interpreter.Clock = PinnedNow;
        Interpreter.ReportDate = PinnedNow();
        Interpreter.SetTemplate(text);
        Interpreter.TemplateText.ReadSection(QStringLiteral("[FORMOPTIONS"));
        Interpreter.ReadFonts();
    }
    ~TTemplateRun()
    {
        // Form is a QPointer and turns null if the form is already gone. Closing may only post the
        // deletion, so the posted deletions are carried out at once and no form lives on into the
        // next test.
        if (Form)
            Form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Can be called repeatedly on one run. The new rows are added to those already on the form,
    // and what the interpreter remembers, such as a confirmed PIN or the last guidance heading,
    // carries over.
    void Print(const QString &key = QStringLiteral("[FORMDETAIL]"))
    {
        Interpreter.PrintSection(key);
    }
    // Reads the table afresh at each call and returns everything printed by the run so far, not
    // just the last Print.
    QList<QVariantMap> Items() { return Rows(*Form); }
    QStringList Texts()
    {
        QStringList texts;
        // The empty texts the line ends print are left out.
        for (const QVariantMap &row : Items())
            if (row.value("CODE").toInt() == picText && !row.value("TEXT").toString().isEmpty())
                texts << row.value("TEXT").toString();
        return texts;
    }

    QPointer<TReportForm> Form;
    TTemplateInterpreter Interpreter;
};

// Wraps the body as the section that Print() prints by default. Blocks inside the body need their
// own [END]; the [END added here closes the section itself.
QString Detail(const QString &body)
{
    return QStringLiteral("[FORMDETAIL]\n") + body + QStringLiteral("\n[END");
}

} // namespace

class TstTemplates : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    // One cursor for several tests, left wherever the last one moved it. A test that needs a
    // certain patient must call FindKey first.
    std::unique_ptr<TTable> m_patients;

    // Usable once m_practice has started, since FileForm is dereferenced without a check.
    TFileForm &Data() { return *FileForm; }

    // Gives the caller a cursor to move, filter and index without disturbing the shared table.
    // FindKey and SetRange need an index, so pass its name when they are to be used.
    std::unique_ptr<TTable> Cursor(TTable &shared, const QString &index = {})
    {
        return OwnCursor(shared, index);
    }

private slots:
    void initTestCase()
    {
        // Month names and the am and pm of the expected texts depend on the locale, so the
        // machine's own setting must not come through.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // Start returns an empty text on success and the reason otherwise. Skipping here skips the
        // tests of this class, as they need the database.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        SetDateClock([] { return QDate(2024, 3, 5); });
        TFileForm &f = Data();
        // The values are chosen for later tests. SMITH owes one cent, the smallest balance above
        // 0, and is 40 on the pinned day. JONES owes nothing and is 14 months old: 12 months to
        // January 2024 and 2 more to March. THREE has no birth date, and a whole balance that must
        // print as 3.00.
        AddThroughOwnCursor(*f.Patient, {{"CODE", "SMITH"}, {"LASTNAME", "SMITH"},
                                          {"BALANCE", "0.01"}, {"BIRTHDATE", QDate(1984, 3, 5)},
                                          {"SEX", "F"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "JONES"}, {"LASTNAME", "JONES"},
                                          {"MIDDLE", "Q"}, {"BALANCE", "0.00"},
                                          {"BIRTHDATE", QDate(2023, 1, 5)}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "THREE"}, {"LASTNAME", "THREE"},
                                          {"BALANCE", "3"}});
        // The three dates lie one day before, on and one day after 31 January 2024, the day that
        // the date conditions compare with.
        AddThroughOwnCursor(*f.Invoice, {{"INVOICE", 101}, {"DATE", QDate(2024, 1, 30)},
                                          {"BALANCE", "120"}});
        AddThroughOwnCursor(*f.Invoice, {{"INVOICE", 102}, {"DATE", QDate(2024, 1, 31)}});
        AddThroughOwnCursor(*f.Invoice, {{"INVOICE", 103}, {"DATE", QDate(2024, 2, 1)}});
        // Two lines for invoice 101 and one for 102, so that a repeat on INVOICE has a change of
        // value to stop at.
        for (const auto &[invoice, code] :
             {std::pair{101, "A"}, std::pair{101, "B"}, std::pair{102, "C"}})
            AddThroughOwnCursor(*f.Tran, {{"INVOICE", invoice}, {"CODE", code},
                                           {"DATE", QDate(2024, 1, 30)}});
        // Five tasks for one employee, two more than the count of 3 used in repeatBlocks().
        for (int n = 1; n <= 5; ++n)
            AddThroughOwnCursor(*f.Task, {{"EMPLOYEE", "DOC"}, {"TASK", QStringLiteral("T%1").arg(n)}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "99213"}, {"DESC", "Office visit"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "A1"}, {"DESC", "Another code"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "LOC1"}, {"ADDRESS1", "1 Main St"}});
        AddThroughOwnCursor(*f.Contact, {{"CODE", "ZZLAST"}, {"ADDRESS1", "9 Last Rd"}});
        // Width 30 marks the signature of DOC and 20 that of ANN.
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DOC"}, {"LASTNAME", "DOC"},
                                           {"SIGN", PngOfWidth(30)}});
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "ANN"}, {"LASTNAME", "ANN"},
                                           {"SIGN", PngOfWidth(20)}});
        m_patients = Cursor(*f.Patient, QStringLiteral("CODE"));
    }

    // The cursor and any forms waiting for deletion go before the practice stops, because they use
    // its database. The date clock, the employee and the location are global to the program, so
    // they are reset too.
    void cleanupTestCase()
    {
        m_patients.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
        SetDateClock({});
        CurrentEmployee.clear();
        CurrentLocation.clear();
    }

    void reportText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Section and key are found in any case, and the blanks around the "=" are not part of the
        // value.
        QTest::newRow("file option, any case")
            << QStringList{"[FormOptions]", "file = c:\\out.txt", "[End"} << "[FORMOPTIONS"
            << true << "File" << "c:\\out.txt";
        // A line without "=" counts as a key with an empty value, and the blanks around it are
        // dropped.
        QTest::newRow("a word alone, then a repeated key")
            << QStringList{"[FORMOPTIONS]", "  word  ", "A=1", "a = 2", "[END"} << "[FORMOPTIONS"
            << true << "WORD" << "";
        QTest::newRow("a repeated key keeps the second value")
            << QStringList{"[FORMOPTIONS]", "A=1", "a = 2", "[END"} << "[FORMOPTIONS" << true
            << "a" << "2";
        QTest::newRow("blanks and case of the header")
            << QStringList{"[ Form Detail ]", "X=1", "[ end"} << "[FORMDETAIL]" << true << "X"
            << "1";
        // The wanted text must match the start of the header. "[FORMDETAIL]" with its bracket does
        // not match "[FORMDETAILS]", whereas "[FORMDETAIL" would.
        QTest::newRow("the closing bracket is part of the key")
            << QStringList{"[FORMDETAILS]", "X=1", "[END"} << "[FORMDETAIL]" << false << "X"
            << "";
        // Matching from the start of the header also keeps "[MARGIN" from finding "[LABELMARGIN]",
        // although that one stands first and contains the word.
        QTest::newRow("label margin has its own header")
            << QStringList{"[LABELMARGIN]", "TOP=1", "[END", "[MARGINS]", "TOP=2", "[END"}
            << "[MARGIN" << true << "TOP" << "2";
        QTest::newRow("margin has its own header")
            << QStringList{"[LABELMARGIN]", "TOP=1", "[END", "[MARGINS]", "TOP=2", "[END"}
            << "[LABELMARGIN" << true << "TOP" << "1";
    }

    void reportText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, section);
        QFETCH(bool, found);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TReportText reader;
        // The reader is given the address of the list, so the list must stay alive while the
        // reader is used.
        reader.SetLines(&lines);
        QCOMPARE(reader.ReadSection(section), found);
        // The marker text shows that GetValue leaves its output alone when it finds nothing; an
        // empty result would look the same as a key without a value.
        QString got = QStringLiteral("untouched");
        QCOMPARE(reader.GetValue(key, got), found);
        QCOMPARE(got, found ? value : QStringLiteral("untouched"));
    }

    // The line returned is one past the index of the header, that is, the first line of its
    // content: "[B]" at index 1 gives 2. SetLines must drop what was found before, or the second
    // search would give 2 again where the header now stands at index 0.
    void reportTextSearchesANewTextAgain()
    {
        QStringList first{"[A]", "[B]"};
        QStringList second{"[B]", "[A]"};
        TReportText reader;
        reader.SetLines(&first);
        int line = -1;
        QVERIFY(reader.FindSection("[B", line));
        QCOMPARE(line, 2);
        reader.SetLines(&second);
        QVERIFY(reader.FindSection("[B", line));
        QCOMPARE(line, 1);
    }

    // Every line here starts just after the opening bracket, as the reader receives it. Positions
    // and widths are in inches and come out in 72nds of an inch: 1, 0.5 and 2 become 72, 36 and
    // 144. The justification left becomes 0 and right becomes 2.
    void itemReading_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("rest");
        QTest::newRow("a field and its layout")
            << "" << "PATIENT:LASTNAME,1,0.5,2,right,3]rest"
            << "PATIENT:LASTNAME @72,36,144,2,3" << "rest";
        QTest::newRow("parts joined, blanks of names dropped")
            << "" << "\"Dr. \" + Patient : Last Name,0,0,0,left,1]"
            << "\"Dr. \" + PATIENT:LASTNAME @0,0,0,0,1" << "";
        QTest::newRow("an open quote ends at the bracket")
            << "" << "\"abc]x" << "\"abc\" @0,0,0,0,0" << "x";
        QTest::newRow("an open quote runs to the line's end")
            << "quoteToEnd" << "\"abc]x" << "\"abc]x\" @0,0,0,0,0" << "";
        // With the default syntax an open brace differs from an open quote: it swallows the
        // bracket and the rest of the line.
        QTest::newRow("an open brace runs to the line's end")
            << "" << "{PAGE]x" << "{PAGE]x @0,0,0,0,0" << "";
        QTest::newRow("an open brace ends at the bracket")
            << "braceToBracket" << "{PAGE]x" << "{PAGE @0,0,0,0,0" << "x";
        // The name of the function matches in any case. The bracket that closes it is passed over,
        // so the 1 after the comma is still read as the position, 72.
        QTest::newRow("a function's field ends at its paren")
            << "functions fieldAtParen" << "day( Bill:Date),1]" << "DAY(BILL:DATE @72,0,0,0,0"
            << "";
        // Without fieldAtParen the closing bracket becomes a part of the field name, DATE).
        QTest::newRow("a function's field keeps its paren")
            << "functions" << "DAY( Bill:Date),1]" << "DAY(BILL:DATE) @72,0,0,0,0" << "";
        QTest::newRow("a function applies to a named value")
            << "functions" << "DAY({X} +\"a\")]" << "DAY({X} + \"a\" @0,0,0,0,0" << "";
        // Here the function is dropped and so is what follows the braced value up to the closing
        // bracket, which is why the "a" does not appear as a second part.
        QTest::newRow("a function ignored on a named value, up to its paren")
            << "functions ignoreFunctionOnBrace" << "DAY({X} +\"a\")]" << "{X} @0,0,0,0,0"
            << "";
        QTest::newRow("a width function and its width")
            << "widths fieldAtParen" << "ZDOLLAR 9 (Bill:Amount)]"
            << "ZDOLLAR(9|BILL:AMOUNT @0,0,0,0,0" << "";
        // With width functions switched off, the same text is an ordinary name: its blanks go and
        // the word becomes ZDOLLAR9(BILL.
        QTest::newRow("no width functions: a plain field")
            << "fieldAtParen" << "ZDOLLAR 9 (Bill:Amount)]" << "ZDOLLAR9(BILL:AMOUNT @0,0,0,0,0"
            << "";
        QTest::newRow("every blank of a name goes")
            << "" << "Pa\"t i\"ent : Na me]" << "PA\"TI\"ENT:NAME @0,0,0,0,0" << "";
        QTest::newRow("blanks in quotes stay in a name")
            << "quotedBlanks" << "Pa\"t i\"ent : Na me]" << "PA\"T I\"ENT:NAME @0,0,0,0,0"
            << "";
        QTest::newRow("a lookup is kept by where it starts")
            << "" << "LookupCode(\"CODE|Bill:Code|Desc\"),1]" << "L@0 @72,0,0,0,0" << "";
        QTest::newRow("an empty field is kept")
            << "" << "PATIENT:]x" << "PATIENT: @0,0,0,0,0" << "x";
        // Dropping an empty field ends the item without a part, yet the bracket is still taken, so
        // x is left over.
        QTest::newRow("an empty field at the bracket ends the item")
            << "dropAtEnd" << "PATIENT:]x" << "@0,0,0,0,0" << "x";
        // This syntax looks for the bracket directly after the colon. The blank between them is
        // enough to keep the empty field, unlike in the dropBlank row that follows.
        QTest::newRow("a blank field before the bracket is kept")
            << "dropAtEnd" << "PATIENT: ]x" << "PATIENT: @0,0,0,0,0" << "x";
        QTest::newRow("a blank field before the bracket ends the item")
            << "dropBlank" << "PATIENT: ]x" << "@0,0,0,0,0" << "x";
        // The item ends before its layout values are given. With keepBracket the caller gets the
        // "]" back as the first character of the rest.
        QTest::newRow("an early end leaves its bracket")
            << "keepBracket" << "PATIENT:NAME]x" << "PATIENT:NAME @0,0,0,0,0" << "]x";
        QTest::newRow("a comma after the item is passed over")
            << "skipComma" << "PATIENT:NAME,0,0,0,left,1],x" << "PATIENT:NAME @0,0,0,0,1" << "x";
    }

    void itemReading()
    {
        QFETCH(QString, flags);
        QFETCH(QString, line);
        QFETCH(QString, read);
        QFETCH(QString, rest);
        TTemplateItem item;
        // The result is the index where reading stopped, so the text from there on shows exactly
        // what the item used up.
        const int end = ReadTemplateItem(line, 0, SyntaxOf(flags), item);
        QCOMPARE(Described(item), read);
        QCOMPARE(line.mid(end), rest);
    }

    void lineReading_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("events");
        QTest::newRow("text, an item, a line end")
            << "Dear [Patient:First,0,0,0,left,1]!;Total[]ignored"
            << "T(Dear )[I(PATIENT:FIRST @0,0,0,0,1)T(!);T(Total)[";
        QTest::newRow("a line break ends the line") << "abc\rdef" << "T(abc)";
        QTest::newRow("an open bracket at the end") << "x[" << "T(x)[";
        QTest::newRow("line ends alone") << ";;" << ";;";
    }

    void lineReading()
    {
        QFETCH(QString, line);
        QFETCH(QString, events);
        QString seen;
        TTemplateLineReader reader;
        reader.Text = [&seen](QStringView text) { seen += "T(" + text.toString() + ')'; };
        reader.LineEnd = [&seen] { seen += ';'; };
        reader.ItemStart = [&seen] { seen += '['; };
        reader.Item = [&seen](const TTemplateItem &item) { seen += "I(" + Described(item) + ')'; };
        ReadTemplateLine(line, TTemplateSyntax(), reader);
        QCOMPARE(seen, events);

        // The limit applies to the whole text: "ab" has room for two more characters of "cdef",
        // and the later "g" is dropped.
        QString capped = QStringLiteral("ab");
        AppendFreeText(capped, u"cdef", 4);
        AppendFreeText(capped, u"g", 4);
        QCOMPARE(capped, QStringLiteral("abcd"));
    }

    void blocksAndLines()
    {
        // A carriage return with a line feed is one break, and either of them alone is a break
        // too. A break at the very end leaves an empty last line.
        QCOMPARE(SplitTemplateLines("a\r\nb\nc\rd\r\n"),
                 QStringList({"a", "b", "c", "d", ""}));
        const QStringList lines{"[IF A=1]", "[ REPEATON X:Y]", "[END]", "[Else]", "x", "[END]"};
        QCOMPARE(SkipTemplateBlock(lines, 1, true, false), 2);
        QCOMPARE(SkipTemplateBlock(lines, 1, true, true), 3);
        QCOMPARE(SkipTemplateBlock(lines, 1, false, true), 5);
        QCOMPARE(SkipTemplateBlock(lines, 4, true, false), 5);
        // An [IF] opens a level even though the fourth argument is false. The [ELSE] at 1 and the
        // [END] at 2 belong to it and are passed over, which leaves 3 and 4.
        const QStringList nested{"[IF A]", "[ELSE]", "[END]", "[ELSE]", "[END]"};
        QCOMPARE(SkipTemplateBlock(nested, 0, true, false), 3);
        QCOMPARE(SkipTemplateBlock(nested, 0, false, false), 4);
        // The [END] belongs to the inner [IF], so the block has no end of its own. The result is
        // then the number of lines, one past the last index.
        QCOMPARE(SkipTemplateBlock({"x", "[IF B]", "[END]"}, 0, false, false), 3);
    }

    // The operators are 0 for equal, 1 for not equal, 2 for less, 3 for greater and 4 for
    // contains. The first two rows differ by 0.0000005: such a gap counts as equal, and therefore
    // not as less.
    void compareNumbers_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<bool>("result");
        QTest::newRow("equal within the tolerance") << 0 << 1.0 << 1.0000005 << true;
        QTest::newRow("less within the tolerance") << 2 << 1.0 << 1.0000005 << false;
        QTest::newRow("less") << 2 << 1.0 << 1.5 << true;
        QTest::newRow("contains is always true") << 4 << 5.0 << 7.0 << true;
        QTest::newRow("not equal") << 1 << 1.0 << 1.01 << true;
        QTest::newRow("greater") << 3 << 1.01 << 1.0 << true;
    }

    void compareNumbers()
    {
        QFETCH(int, op);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(bool, result);
        QCOMPARE(CompareNumbers(op, left, right), result);
    }

    // Days are counted from 30 December 1899. 31 December is 1, 1 January 1900 is 2, 28 February
    // is 60, and so 1 March is 61. An empty date gives 0 and cannot be told from day 0 itself.
    void templateDateNumbers_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("number");
        QTest::newRow("no date is day 0") << QDate() << 0.0;
        QTest::newRow("30 December 1899 is day 0 too") << QDate(1899, 12, 30) << 0.0;
        QTest::newRow("a day before it counts back") << QDate(1899, 12, 29) << -1.0;
        QTest::newRow("1900 has no 29 February") << QDate(1900, 3, 1) << 61.0;
        QTest::newRow("a recent day") << QDate(2024, 3, 5) << 45356.0;
    }

    void templateDateNumbers()
    {
        QFETCH(QDate, date);
        QFETCH(double, number);
        QCOMPARE(double(TemplateDateNumber(date)), number);
    }

    // The digits are picked out and joined whatever stands between them, so "1 2" gives 12. The
    // last row has an Arabic-Indic digit before the 3, which is a digit to Unicode but is left out
    // here.
    void templateDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        QTest::newRow("a font line's number") << "F 1 2=Arial" << "12";
        QTest::newRow("no digits") << "Arial" << "";
        QTest::newRow("only ASCII digits count") << (QString(QChar(0x0663)) + "3") << "3";
    }

    void templateDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QCOMPARE(TemplateDigits(text), digits);
    }

    void templateClockAndLines()
    {
        struct TTemplate : TTemplateBase
        {
        } holder;
        // Unreplaced, the clock takes its day from the date clock, pinned to 5 March 2024.
        const QDateTime now = holder.Now();
        QCOMPARE(now.date(), QDate(2024, 3, 5));
        // The two readings of the time are taken one after the other and may fall into
        // neighbouring seconds.
        QVERIFY(qAbs(now.time().secsTo(QTime::currentTime())) <= 1);
        holder.Clock = PinnedNow;
        QCOMPARE(holder.Now(), PinnedNow());

        // The first text has its header at index 0 and the second at index 1, so the line found
        // must move from 1 to 2. A result kept from the old text would still say 1.
        holder.SetTemplate("[A\r\nx\r\n[END");
        int line = -1;
        QVERIFY(holder.TemplateText.FindSection("[A", line));
        QCOMPARE(line, 1);
        // A new template: the reader reads its lines, not the sections it found before.
        holder.SetTemplate("y\n[A\nz");
        QCOMPARE(holder.TemplateLines(), QStringList({"y", "[A", "z"}));
        QVERIFY(holder.TemplateText.FindSection("[A", line));
        QCOMPARE(line, 2);
    }

    void conditions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("result");
        // One cent against nothing checks that the comparison does not round the balance to a
        // whole number first.
        QTest::newRow("balance 0.01 > 0") << "PATIENT" << QVariant("SMITH")
                                          << "[IF PATIENT:BALANCE>0]" << true;
        QTest::newRow("balance 0.00 > 0") << "PATIENT" << QVariant("JONES")
                                          << "[IF PATIENT:BALANCE>0]" << false;
        // "<=" is read as a test for equality. JONES sorts before SMITH and would pass a real
        // "less or equal", but the row expects false.
        QTest::newRow("<= tests equality, SMITH")
            << "PATIENT" << QVariant("SMITH") << "[IF PATIENT:LASTNAME<=SMITH]" << true;
        QTest::newRow("<= tests equality, JONES")
            << "PATIENT" << QVariant("JONES") << "[IF PATIENT:LASTNAME<=SMITH]" << false;
        QTest::newRow("contains") << "PATIENT" << QVariant("SMITH")
                                  << "[IF PATIENT:LASTNAME$MIT]" << true;
        QTest::newRow("quoted value") << "PATIENT" << QVariant("SMITH")
                                      << "[IF PATIENT:SEX=\"F\"]" << true;
        QTest::newRow("null middle initial") << "PATIENT" << QVariant("SMITH")
                                             << "[IF PATIENT:MIDDLE=NULL]" << true;
        QTest::newRow("middle initial given") << "PATIENT" << QVariant("JONES")
                                              << "[IF PATIENT:MIDDLE=NULL]" << false;
        // The value is compared as a date in the order month, day, year. The bill dated the same
        // day is not before it.
        QTest::newRow("date before") << "BILL" << QVariant(101) << "[IF BILL:DATE<01/31/2024]"
                                     << true;
        QTest::newRow("date same day") << "BILL" << QVariant(102)
                                       << "[IF BILL:DATE<01/31/2024]" << false;
        QTest::newRow("date after") << "BILL" << QVariant(103) << "[IF BILL:DATE<01/31/2024]"
                                    << false;
        // A name that stands for no table behaves like an empty value: it equals nothing given but
        // passes the test for NULL.
        QTest::newRow("no such table") << "PATIENT" << QVariant("SMITH")
                                       << "[IF NOSUCH:CODE=SMITH]" << false;
        QTest::newRow("no such table, null test") << "PATIENT" << QVariant("SMITH")
                                                  << "[IF NOSUCH:CODE=NULL]" << true;
    }

    void conditions()
    {
        QFETCH(QString, table);
        QFETCH(QVariant, key);
        QFETCH(QString, header);
        QFETCH(bool, result);
        const bool bill = table == u"BILL";
        std::unique_ptr<TTable> primary =
            Cursor(bill ? *Data().Invoice : *Data().Patient,
                   bill ? QStringLiteral("INVOICE") : QStringLiteral("CODE"));
        QVERIFY(primary->FindKey({key}));
        TTemplateInterpreter interpreter;
        // Slot 0 holds the primary table, from whose current record PATIENT or BILL fields are
        // read. A condition can be evaluated without a form or a template.
        interpreter.SourceSlots[0] = primary.get();
        QCOMPARE(interpreter.EvaluateCondition(header), result);
    }

    // {PAGE} is taken from the form's ClientPage when the condition is evaluated, so the same
    // header gives false on page 1 and true on page 2.
    void pageCondition()
    {
        TTemplateRun run(Detail(QStringLiteral("[IF {PAGE}>1]\n[\"later\",0,0,0];\n[END]")));
        run.Form->ClientPage = 1;
        run.Print();
        QVERIFY(run.Texts().isEmpty());
        run.Form->ClientPage = 2;
        QVERIFY(run.Interpreter.EvaluateCondition(QStringLiteral("[IF {PAGE}>1]")));
    }

    void fontsAndItems()
    {
        m_patients->First();
        std::unique_ptr<TTable> bills = Cursor(*Data().Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({101}));
        // Two of the font lines count: number 3 goes to slot 0 and number 1 to slot 1, in the
        // order they are written. The line without a number and the one without a size are passed
        // over, and Font 2 after the blank line is no longer read.
        TTemplateRun run(QStringLiteral(
            "[FONTS]\nFont 3 = Arial, 9\nFont = Courier, 10\nFont 5 = Courier\n"
            "Font 1 = Times New Roman, 12, Bold\n\nFont 2 = Ignored, 8\n[END\n"
            "[FORMDETAIL]\n"
            "[\"Balance: \"+BILL:BALANCE,1,0,2,right,3]\n"
            "[\"one\",0,1.5,0,left,1];\n"
            "[{BOX,1,2,6.5,0,3},0,0,0]\n"
            "[\"seven\",0,0,0,,7]\n"
            "[END"));
        run.Interpreter.SourceSlots[0] = bills.get();
        QCOMPARE(run.Form->FontCount, 2);
        QCOMPARE(run.Interpreter.FontSlot(1), 1);
        QCOMPARE(run.Interpreter.FontSlot(3), 0);
        // A number that is not in the list stands for itself as a slot while it is within the
        // form's range; 60 lies beyond it and falls back to slot 0.
        QCOMPARE(run.Interpreter.FontSlot(7), 7);
        QCOMPARE(run.Interpreter.FontSlot(60), 0);
        QCOMPARE(run.Form->FontName[1], QStringLiteral("TIMES NEW ROMAN"));
        QVERIFY(run.Form->FontStyle[1].testFlag(fsBold));
        run.Print();
        const QList<QVariantMap> items = run.Items();
        // Three texts, the box, and two rows for the ";": an empty text and the line end itself.
        QCOMPARE(items.size(), 6);
        QCOMPARE(items[0].value("CODE").toInt(), int(picText));
        QCOMPARE(items[0].value("TEXT").toString(), QStringLiteral("Balance: 120.00"));
        QCOMPARE(items[0].value("TYPE").toInt(), 2);
        // One inch is 72 units, so 1 gives column 72 and the width of 2 gives 144.
        QCOMPARE(items[0].value("COL").toInt(), 72);
        QCOMPARE(items[0].value("WIDTH").toInt(), 144);
        QCOMPARE(items[0].value("JUSTIFY").toInt(), 2);
        QCOMPARE(items[0].value("FONT").toInt(), 0);
        // The row is the 1.5 inches given in the template, 1.5 * 72 = 108.
        QCOMPARE(items[1].value("ROW").toInt(), 108);
        QCOMPARE(items[1].value("FONT").toInt(), 1);
        QCOMPARE(items[2].value("TEXT").toString(), QString());
        QCOMPARE(items[3].value("CODE").toInt(), int(picLineEnd));
        QCOMPARE(items[4].value("CODE").toInt(), int(picBox));
        QCOMPARE(items[4].value("COL").toInt(), 72);
        QCOMPARE(items[4].value("ROW").toInt(), 144);
        // 6.5 * 72 = 468. The height of 0 is kept as it is, which makes the box a straight line.
        QCOMPARE(items[4].value("WIDTH").toInt(), 468);
        QCOMPARE(items[4].value("HEIGHT").toInt(), 0);
        QCOMPARE(items[4].value("STYLE").toInt(), 3);
        QCOMPARE(items[4].value("PRN_COLOR").toInt(), int(clBlack));
        QCOMPARE(items[5].value("TEXT").toString(), QStringLiteral("seven"));
        QCOMPARE(items[5].value("FONT").toInt(), 7);
    }

    void freeTextAndLineEnds()
    {
        TTemplateRun run(Detail(QStringLiteral("[\"A\",1,0,0]Free\n"
                                               "[\"B\",3,0,0]\n"
                                               "Top;;Bottom;\n"
                                               "*[\"hidden\",0,0,0];\n"
                                               "[\"C\",0,0,0]")));
        run.Print();
        const QList<QVariantMap> items = run.Items();
        QStringList shape;
        for (const QVariantMap &item : items)
            shape << (item.value("CODE").toInt() == picLineEnd
                          ? QStringLiteral("|")
                          : item.value("TEXT").toString() + u'@' + item.value("COL").toString());
        // A new template line does not end a printed line; the ";" does. Free text starts at
        // column 0 even after an item on the same line. The second ";" has nothing before it and
        // prints an empty text, and the line that begins with "*" leaves no trace.
        QCOMPARE(shape, QStringList({"A@72", "Free@0", "B@216", "Top@0", "|", "@0", "|",
                                     "Bottom@0", "|", "C@0"}));
        // The empty line between the two ";" moved the row on.
        QVERIFY(items[7].value("ROW").toInt() > items[5].value("ROW").toInt());
        QVERIFY(items[5].value("ROW").toInt() > items[3].value("ROW").toInt());

        // Free text beyond 4000 characters is dropped.
        TTemplateRun longRun(Detail(QString(4100, u'x')));
        longRun.Print();
        QCOMPARE(longRun.Interpreter.FreeText.size(), 4000);
    }

    void settingSections()
    {
        // The form detail is empty and there is no settings section, so the values read are the
        // defaults. The output variables start with other values to show that the defaults really
        // are written to them.
        TTemplateRun defaults(Detail(QString()));
        double left = -1, top = -1, width = 0, height = 0;
        int across = 0, down = 0;
        defaults.Interpreter.ReadLabelMargins(left, top);
        defaults.Interpreter.ReadLabelSheet(width, height, across, down);
        QCOMPARE(QList<double>({left, top, width, height}), QList<double>({0, 0, 11, 8.5}));
        QCOMPARE(QList<int>({across, down}), QList<int>({1, 11}));
        defaults.Interpreter.ReadMargins();
        QCOMPARE(defaults.Form->TopMargin, 1.0);
        QVERIFY(!defaults.Interpreter.BandPrinting);

        // The header may have blanks and any case. "RIGHT=" has no value and leaves the margin at
        // 1, and the line "Detail band" turns on band printing by being there.
        TTemplateRun given(QStringLiteral("[ Margins ]\nTop = 0.25\nRIGHT=\nDetail band\n"
                                          "BANDHEIGHT=1.5\n[END\n"
                                          "[LABELMARGIN]\nTOP=0.1\nLEFT=0.2\n[END\n"
                                          "[LABELSHEET]\nWIDTH=8.5\nLABELSACCROSS=3\n"
                                          "LABELSDOWN=x\n[END"));
        given.Interpreter.ReadMargins();
        QCOMPARE(given.Form->TopMargin, 0.25);
        QCOMPARE(given.Form->LeftMargin, 1.0);
        QCOMPARE(given.Form->RightMargin, 1.0);
        QCOMPARE(given.Form->BottomMargin, 1.0);
        QVERIFY(given.Interpreter.BandPrinting);
        QCOMPARE(given.Interpreter.BandHeight, 1.5);
        given.Interpreter.ReadLabelMargins(left, top);
        given.Interpreter.ReadLabelSheet(width, height, across, down);
        QCOMPARE(QList<double>({left, top, width, height}), QList<double>({0.2, 0.1, 8.5, 8.5}));
        // A value that is no number does not fall back to the default: LABELSDOWN=x gives 0 and
        // not 11.
        QCOMPARE(QList<int>({across, down}), QList<int>({3, 0}));

        // Font lines past the fiftieth are passed over; slots past the last give slot 0.
        QString fonts = QStringLiteral("[FONTS]\n");
        for (int n = 1; n <= 52; ++n)
            fonts += QStringLiteral("Font %1 = Arial, %2\n").arg(n).arg(n + 5);
        TTemplateRun many(fonts + QStringLiteral("[END"));
        QCOMPARE(many.Form->FontCount, 50);
        // Font 50 takes the last slot, 49, as slots count from 0. Font 51 was not read, and its
        // number is too high to be used as a slot.
        QCOMPARE(many.Interpreter.FontSlot(50), 49);
        QCOMPARE(many.Interpreter.FontSlot(51), 0);
    }

    void memoItemsAndImages()
    {
        std::unique_ptr<TTable> tasks = Cursor(*Data().Task);
        AddRow(*tasks, {{"EMPLOYEE", "MEMO"}, {"NOTES", "first line\nsecond line"}});
        TTemplateRun run(Detail(QStringLiteral("[\"Notes: \"+TASK:NOTES,1,0,0];\n[\"next\",0,0,0];")));
        run.Interpreter.SourceSlots[0] = tasks.get();
        run.Print();
        QStringList shape;
        for (const QVariantMap &item : run.Items())
            if (item.value("CODE").toInt() == picText && !item.value("TEXT").toString().isEmpty())
                shape << item.value("TEXT").toString() + u'@' + item.value("COL").toString();
        // The memo is printed line by line in the column of its item. The "Notes: " written before
        // the field does not appear: the lines of the memo are printed in place of the joined
        // text.
        QCOMPARE(shape, QStringList({"first line@72", "second line@72", "next@0"}));

        // A long memo wraps inside its item's width; without a width only at line breaks.
        const QString words = QStringLiteral("several short words make a line too long for one inch");
        AddRow(*tasks, {{"EMPLOYEE", "WRAP"}, {"NOTES", words}});
        // One inch is too narrow for the sentence and breaks it into several rows; with width 0 it
        // stays in one. Joining the rows with blanks must give back the sentence, so no word is
        // lost or cut at a break.
        for (const auto &[width, wrapped] : {std::pair{"1", true}, std::pair{"0", false}}) {
            TTemplateRun memo(Detail(QStringLiteral("[TASK:NOTES,0,0,%1];").arg(QLatin1String(width))));
            memo.Interpreter.SourceSlots[0] = tasks.get();
            memo.Print();
            const QStringList lines = memo.Texts();
            QVERIFY2(wrapped ? lines.size() > 1 : lines == QStringList{words}, qPrintable(lines.join(u'|')));
            QCOMPARE(lines.join(u' '), words);
        }

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("logo.jpg"));
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(path, "JPEG"));
        // The path and its variant go into one arg() call, which fills both places in one pass; a
        // percent sign in the folder's name is therefore not mistaken for a place to fill.
        TTemplateRun images(Detail(
            QStringLiteral("[{IMAGE,%1,0.5,0.5,2},0,0,0]\n[{IMAGE,C:\\LOGO.JPG,0.5,0.5,2},0,0,0]\n"
                           "[{IMAGE,%2,0.5,0.5,2},0,0,0]")
                .arg(path, folder.filePath(QStringLiteral("LOGO.JPG")))));
        images.Print();
        const QList<QVariantMap> items = images.Items();
        // The name as written, then the same name in another case.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[1].value("CODE").toInt(), int(picPicture));
        QCOMPARE(items[0].value("CODE").toInt(), int(picPicture));
        // The width of 2 inches is 144 units and the position of 0.5 is 36.
        QCOMPARE(items[0].value("PIX_WIDTH").toDouble(), 144.0);
        QCOMPARE(items[0].value("PIX_COL").toDouble(), 36.0);
    }

    void prescriptionAndVisitTexts()
    {
        TFileForm &f = Data();
        // The prescription's name comes from this row, whose CODE matches the MED_CODE of the
        // medication.
        AddThroughOwnCursor(*f.Lookup, {{"TYPE", "14"}, {"CODE", "AMOXI"}, {"DESC1", "Amoxicillin"}});
        std::unique_ptr<TTable> medications = Cursor(*f.Medication);
        AddRow(*medications, {{"MED_CODE", "AMOXI"}, {"DOSE", "10"}, {"DOSE_TYPE", "MGS"},
                              {"ROUTE", "ORA"}, {"FREQUENCY", "2D"}, {"HOURS", 8}});
        TTemplateInterpreter interpreter;
        interpreter.SourceSlots[0] = medications.get();
        QCOMPARE(interpreter.SpecialFieldValue(QStringLiteral("{RXNAME}")), QStringLiteral("Amoxicillin"));
        QCOMPARE(interpreter.SpecialFieldValue(QStringLiteral("{RXDOSE}")), QStringLiteral("10 Milligrams"));
        QCOMPARE(interpreter.SpecialFieldValue(QStringLiteral("{RXROUTE}")), QStringLiteral("orally"));
        // The code 2D and the 8 hours are joined into one text. ReadMedicationTexts below words
        // the same hours in its own way, as "Every 8 hrs.".
        QCOMPARE(interpreter.SpecialFieldValue(QStringLiteral("{RXFREQUENCY}")),
                 QStringLiteral("twice daily Every 8 hours"));
        interpreter.ReadMedicationTexts(*medications);
        QCOMPARE(interpreter.MedicationName, QStringLiteral("Amoxicillin"));
        QCOMPARE(interpreter.MedicationFrequency, QStringLiteral("Every 8 hrs."));
        // Not on a medication row: the prescription texts are empty.
        interpreter.SourceSlots[0] = m_patients.get();
        QCOMPARE(interpreter.SpecialFieldValue(QStringLiteral("{RXDOSE}")), QString());

        // The visit's diagnosis descriptions are read when the word is resolved.
        AddThroughOwnCursor(*f.Diagnosis, {{"CODE", "J01"}, {"DESC", "Sinusitis"}});
        std::unique_ptr<TTable> visits = Cursor(*f.Visit);
        AddRow(*visits, {{"VISIT", 7}, {"PATIENT", "JONES"}, {"DIAG1", "J01"}, {"VITALS", "ANN"}});
        // The run below has no source slots, so the visit is read from the shared Visit table.
        // That one must be moved to the visit; the cursor used to add the row does not count.
        QVERIFY(f.Visit->Locate(QStringLiteral("VISIT"), {7}));
        // The first item finds no description yet and prints "<>". In the second, DIAG1 is read
        // before {DXDESCRIPTION1} is resolved, and the description is there by then. The order
        // within the template therefore matters.
        TTemplateRun run(Detail(QStringLiteral("[\"<\"+{DXDESCRIPTION1}+\">\",0,0,0];\n"
                                               "[ACCESSMENT:DIAG1+\" \"+{DXDESCRIPTION1},0,0,0];\n"
                                               "[{VITALSBY},0,0,0];")));
        run.Print();
        QCOMPARE(run.Texts(), QStringList({"<>", "J01 Sinusitis", "ANN,"}));
    }

    void anErrorInAPrintLineNamesTheLine()
    {
        Data().Patient->First();
        TMessageRecorder recorder;
        TTemplateRun run(Detail(QStringLiteral("Name;\n[\"x\",0,0,0];\n[PATIENT:NOSUCH,0,0,0];\n"
                                               "[\"not reached\",0,0,0];")));
        // The error stops the section and reaches the caller. It is kept in Notices together with
        // its place instead of being shown as a message, which is what the recorder's count of 0
        // checks.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, run.Print());
        QCOMPARE(recorder.Count(), 0);
        QCOMPARE(run.Interpreter.Notices.size(), 1);
        // The failing item stands on the third line of the section's body.
        QVERIFY2(
            run.Interpreter.Notices.last().Text.endsWith(QStringLiteral("\r\nLine: 3 of FORMTEST")),
            qPrintable(run.Interpreter.Notices.last().Text));
        QVERIFY(!run.Texts().contains(QStringLiteral("not reached")));
    }

    void values()
    {
        TFileForm &f = Data();
        std::unique_ptr<TTable> appointments = Cursor(*f.Appt);
        std::unique_ptr<TTable> visits = Cursor(*f.Visit);
        const QString options = QStringLiteral("[FORMOPTIONS]\nPHONE=555-0100\n[END\n");
        // Prints one expression as an item of a fresh run and returns the first text that is not
        // empty. The options passed in replace the standard ones entirely, so PHONE is not known
        // in such a call. The setup runs after slot 0 is filled and may put another table there.
        const auto value = [&](const QString &expression, const QString &extraOptions = {},
                               const std::function<void(TTemplateInterpreter &)> &setup = {}) {
            TTemplateRun run((extraOptions.isEmpty() ? options : extraOptions)
                             + Detail(u'[' + expression + QStringLiteral(",0,0,0];")));
            run.Interpreter.SourceSlots[0] = m_patients.get();
            if (setup)
                setup(run.Interpreter);
            run.Print();
            const QStringList texts = run.Texts();
            return texts.isEmpty() ? QString() : texts.first();
        };

        struct TCase
        {
            const char *name;
            QString expression;
            QString expected;
        };
        // Times are stored as hour * 100 + minute, so 1305 is five past one. Midnight prints as
        // 0:00 and not as 12:00. The "at " before the field is not in the expected text: an
        // appointment's time takes the place of what was joined before it.
        for (const auto &[time, text] : {std::pair{0, "0:00 am"}, std::pair{1200, "12:00 pm"},
                                         std::pair{1305, "1:05 pm"}}) {
            AddRow(*appointments, {{"TIME", time}});
            QCOMPARE(value(QStringLiteral("\"at \"+APPOINTMENT:TIME"), {},
                           [&](TTemplateInterpreter &i) { i.SourceSlots[0] = appointments.get(); }),
                     QLatin1String(text));
        }
        QVERIFY(m_patients->FindKey({"THREE"}));
        // The words in braces are found in any case and with blanks inside the braces. Words
        // without a value and lookups that fail print nothing and raise no error. A lookup needs
        // its three parts separated by "|"; blanks in their place are not accepted.
        const QList<TCase> cases = {
            {"floating field", "PATIENT:BALANCE", "3.00"},
            {"today", "{ Today }", "March 5, 2024"},
            {"today as written", "{TODAY}", "March 5, 2024"},
            {"report date", "{DATE}", "March 5, 2024"},
            {"template value", "{PHONE}", "555-0100"},
            {"unknown key", "{Practice Name}", ""},
            {"description 9", "{DXDESCRIPTION9}", ""},
            {"practice name", "{NAME}", "Lakeside Family Practice"},
            {"lookup", "LookupCode(\"CODE|99213|DESC\")", "Office visit"},
            {"lookup that does not match", "LookupCode(\"CODE 99213 DESC\")", ""},
            {"lookup of no table", "LookupCode(\"NOSUCH|99213|DESC\")", ""},
        };
        // QVERIFY2 is used so that a failure names the case; QCOMPARE would show the two texts but
        // not which row they belong to.
        for (const TCase &c : cases)
            QVERIFY2(value(c.expression) == c.expected,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), value(c.expression))));
        // A value given in [FORMOPTIONS goes before the built-in one of the same name, here the
        // name of the practice.
        QCOMPARE(value(QStringLiteral("{NAME}"), QStringLiteral("[FORMOPTIONS]\nNAME=Other\n[END\n")),
                 QStringLiteral("Other"));

        // LookupCode leaves the code table on its order and record.
        f.Code->SetIndexName(QStringLiteral("DESC"));
        QVERIFY(f.Code->Locate(QStringLiteral("CODE"), {"A1"}));
        const qint64 record = f.Code->RecNo();
        QCOMPARE(value(QStringLiteral("LookupCode(\"CODE|99213|DESC\")")), QStringLiteral("Office visit"));
        QCOMPARE(f.Code->IndexName(), QStringLiteral("DESC"));
        QCOMPARE(f.Code->RecNo(), record);

        // The patient's age.
        TTemplateInterpreter ages;
        ages.Clock = PinnedNow;
        ages.SourceSlots[0] = m_patients.get();
        QVERIFY(m_patients->FindKey({"SMITH"}));
        // 40 years to the day, with a blank at the end that belongs to the text. The small child
        // below is given in months, without that blank.
        QCOMPARE(ages.SpecialFieldValue(QStringLiteral("{PATIENTAGE}")), QStringLiteral("40 Years "));
        QVERIFY(m_patients->FindKey({"JONES"}));
        QCOMPARE(ages.SpecialFieldValue(QStringLiteral("{PATIENTAGE}")), QStringLiteral("14 Months"));

        // The visit's figures; no growth table in slot 14.
        f.Visit->SetIndexName(QString());
        // The body mass index is 81 / (1.80 * 1.80) = 25.0, from centimetres and kilograms.
        AddRow(*visits, {{"VISIT", 1}, {"PATIENT", "SMITH"}, {"HT_CM", 180}, {"WT_KGS", 81},
                         {"DATE_IN", QDate(2024, 3, 1)}});
        AddRow(*visits, {{"VISIT", 2}, {"PATIENT", "SMITH"}, {"HT_IN", 70}, {"HT_CM", 177.8},
                         {"WT_KGS", 70}, {"DATE_IN", QDate(2024, 3, 1)}});
        QVERIFY(f.Visit->Locate(QStringLiteral("VISIT"), {1}));
        QCOMPARE(value(QStringLiteral("{BMI}")), QStringLiteral("25.0"));
        // This visit has its height in centimetres but not in inches, and counts as not recorded.
        // Visit 2 has HT_IN as well and gets as far as asking for the growth table.
        QCOMPARE(value(QStringLiteral("{HEIGHTPERCENTILE}")), QStringLiteral("(Not Recorded)"));
        QVERIFY(f.Visit->Locate(QStringLiteral("VISIT"), {2}));
        QCOMPARE(value(QStringLiteral("{HEIGHTPERCENTILE}+\" then\"")),
                 QStringLiteral("(growth tables not installed) then"));

        // The signed-on location missing from the address file prints nothing.
        f.Contact->SetIndexName(QStringLiteral("CODE"));
        // The address table is first left on a record of its own, so that printing the address it
        // happens to stand on, in place of nothing, would be noticed.
        f.Contact->Last();
        f.Contact->Prior();
        CurrentLocation = QStringLiteral("NOWHERE");
        QCOMPARE(value(QStringLiteral("\"<\"+LOCATION:ADDRESS1+\">\"")), QStringLiteral("<>"));
        QVERIFY(!TTemplateInterpreter().EvaluateCondition(QStringLiteral("[IF LOCATION:ADDRESS1$MAIN]")));
        CurrentLocation = QStringLiteral("LOC1");
        QCOMPARE(value(QStringLiteral("\"<\"+LOCATION:ADDRESS1+\">\"")), QStringLiteral("<1 Main St>"));
    }

    // The HL7 time stamps of order files, over a date field, a date with its stored time of
    // day, and the run's clock.
    void hl7DateForms_data()
    {
        QTest::addColumn<QString>("patient"); // empty: an appointment at 9:05 is the primary
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("birth date") << "SMITH" << "HL7DATE(PATIENT:BIRTHDATE)" << "19840305";
        QTest::newRow("between texts")
            << "SMITH" << "\"PID|\"+HL7DATE(PATIENT:BIRTHDATE)+\"|\"+PATIENT:SEX" << "PID|19840305|F";
        // A date field without a time gives the eight digits of the day, even from the form with
        // the time; no zeros are added for the hour.
        QTest::newRow("a day has no time to give")
            << "SMITH" << "HL7DATETIME(PATIENT:BIRTHDATE)" << "19840305";
        // The marks around the value show that an empty date prints nothing at all. The same holds
        // for a field that is not a date.
        QTest::newRow("no birth date") << "THREE" << "\"<\"+HL7DATE(PATIENT:BIRTHDATE)+\">\"" << "<>";
        QTest::newRow("not a date") << "SMITH" << "\"<\"+HL7DATE(PATIENT:LASTNAME)+\">\"" << "<>";
        // {TODAY} has a time of day: it comes from the run's clock, pinned to 13:05.
        QTest::newRow("now") << "SMITH" << "HL7DATETIME({TODAY})" << "202403051305";
        QTest::newRow("as written") << "SMITH" << "hl7date( { Today } )" << "20240305";
        // The stored time of 905 belongs to the appointment's date and is filled up to four
        // digits, 0905.
        QTest::newRow("date with its time") << "" << "HL7DATETIME(APPOINTMENT:DATE)"
                                            << "202401300905";
        QTest::newRow("date of it") << "" << "HL7DATE(APPOINTMENT:DATE)" << "20240130";
    }

    void hl7DateForms()
    {
        QFETCH(QString, patient);
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        std::unique_ptr<TTable> appointments = Cursor(*Data().Appt);
        TTemplateRun run(Detail(u'[' + expression + QStringLiteral(",0,0,0];")));
        if (patient.isEmpty()) {
            AddRow(*appointments, {{"DATE", QDate(2024, 1, 30)}, {"TIME", 905},
                                   {"DESC", "HL7 STAMP"}});
            // Finds the new record by its text, so the test does not depend on where adding the
            // row leaves the cursor or on the other appointments.
            QVERIFY(appointments->Locate(QStringLiteral("DESC"), {"HL7 STAMP"}));
            run.Interpreter.SourceSlots[0] = appointments.get();
        } else {
            QVERIFY(m_patients->FindKey({patient}));
            run.Interpreter.SourceSlots[0] = m_patients.get();
        }
        run.Print();
        const QStringList texts = run.Texts();
        QCOMPARE(texts.isEmpty() ? QString() : texts.first(), expected);
        // Each of the appointment rows adds the same record, so it is removed again and the next
        // one finds a single match.
        if (patient.isEmpty())
            appointments->Delete();
    }

    void medicationAndGuidanceTexts()
    {
        TFileForm &f = Data();
        std::unique_ptr<TTable> medications = Cursor(*f.Medication);
        AddRow(*medications, {{"MED_CODE", "AMOX"}, {"DOSE", "10"}, {"DOSE_TYPE", "MGS"},
                              {"FREQUENCY", "2D"}, {"DISPENSE", "30"}, {"DISP_TYPE", "TAB"},
                              {"REFILL", 2}});
        TTemplateRun run(Detail(QStringLiteral("[MEDICATION:FORMULA+{MEDICATIONFULL},0,0,0];")));
        run.Interpreter.ExternalMode = true;
        // The medication is read from slot 19 here, not from the primary table in slot 0.
        run.Interpreter.SourceSlots[19] = medications.get();
        run.Print();
        // This text has short forms of its own: MGS gives "Mg." and 2D gives "2x Daily", where the
        // prescription words give "Milligrams" and "twice daily".
        QCOMPARE(run.Texts().first(), QStringLiteral("AMOX, Dose: 10 Mg., Frequency: 2x Daily, "
                                                     "Despense: 30 Tablets, Refill: 2."));

        // Three guidance rows of one type print the heading once.
        TDatabase &db = m_practice.Database();
        // The table exists for this test alone. Two cursors are opened on it: slot 18 holds the
        // one that is walked, and slot 17 a second one that can be moved without disturbing the
        // walk.
        db.CreateTable(QStringLiteral("tguide"),
                       QStringLiteral("ACTIVE,Char,1;SEQUENCE,Numeric,10,0;AGE,Numeric,3,0;TYPE,Char,10"),
                       {{QStringLiteral("KEY"), QStringLiteral("ACTIVE;SEQUENCE;AGE"), false}});
        TTable guidance(&db);
        guidance.SetTableName(QStringLiteral("tguide"));
        guidance.Open();
        for (int n = 1; n <= 3; ++n)
            AddRow(guidance, {{"ACTIVE", "Y"}, {"SEQUENCE", n}, {"AGE", 12}, {"TYPE", "DIET"}});
        TTable captions(&db);
        captions.SetTableName(QStringLiteral("tguide"));
        captions.Open();
        captions.SetIndexName(QStringLiteral("KEY"));
        TTemplateRun guide(Detail(QStringLiteral("[\"<\"+{GUIDANCETYPE}+\">\",0,0,0];")));
        guide.Interpreter.SourceSlots[17] = &captions;
        guide.Interpreter.SourceSlots[18] = &guidance;
        QStringList headings;
        // The three rows are printed through one interpreter, which has to remember the type of
        // the row before. The first prints "Diet:", and the other two have the same type and print
        // nothing between the marks.
        for (guidance.First(); !guidance.Eof(); guidance.Next())
            guide.Print();
        QCOMPARE(guide.Texts(), QStringList({"<Diet:>", "<>", "<>"}));
        // Both cursors must be closed before their table can be deleted.
        guidance.Close();
        captions.Close();
        db.DeleteTable(QStringLiteral("tguide"));

        // Without the guidance tables the words print nothing.
        TTemplateRun missing(Detail(QStringLiteral("[\"<\"+{GUIDANCETYPE}+GUIDANCE:TYPE+\">\",0,0,0];")));
        missing.Print();
        QCOMPARE(missing.Texts(), QStringList({"<>"}));
    }

    void medicationCodeTables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("dose MGS") << "dose" << "MGS" << "Milligrams";
        QTest::newRow("dose APX") << "dose" << "APX" << "Applicator(s)";
        // The codes are matched in capitals as stored; one in small letters is not known and gives
        // an empty text.
        QTest::newRow("dose lower case") << "dose" << "mgs" << "";
        QTest::newRow("route ORA") << "route" << "ORA" << "Orally";
        QTest::newRow("route OD") << "route" << "OD" << "OD";
        QTest::newRow("route unknown") << "route" << "XYZ" << "";
        QTest::newRow("frequency 2D") << "frequency" << "2D" << "Twice Daily";
        QTest::newRow("frequency 4DN") << "frequency" << "4DN" << "Four Times Daily When Necessary";
        QTest::newRow("frequency 74") << "frequency" << "74" << "7:00am and 4:00pm";
    }

    void medicationCodeTables()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, text);
        // Any kind other than dose and route is taken as a frequency, so a misspelled kind in a
        // row would end up there.
        const QString got = kind == u"dose"    ? DoseTypeText(code)
                            : kind == u"route" ? RouteText(code)
                                               : FrequencyText(code);
        QCOMPARE(got, text);
    }

    void repeatBlocks()
    {
        TFileForm &f = Data();
        std::unique_ptr<TTable> lines = Cursor(*f.Tran, QStringLiteral("INVOICE"));
        lines->First();
        // The block repeats while INVOICE keeps the value it had at the start. It prints A and B
        // for 101 and stops on C, the first record of 102, where it leaves the cursor for whatever
        // follows.
        TTemplateRun run(Detail(QStringLiteral("[REPEATON BILLDETAIL:INVOICE]\n"
                                               "[BILLDETAIL:CODE,0,0,0];\n"
                                               "[END]")));
        run.Interpreter.SourceSlots[0] = lines.get();
        run.Print();
        QCOMPARE(run.Texts(), QStringList({"A", "B"}));
        QVERIFY(!lines->Eof());
        QCOMPARE(lines->FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("C"));

        // A count limits a nested block only.
        std::unique_ptr<TTable> patient = Cursor(*f.Patient, QStringLiteral("CODE"));
        // The range leaves a single patient, so the outer block makes one pass and the inner one
        // is entered once.
        patient->SetRange({"SMITH"}, {"SMITH"});
        patient->First();
        if (!f.Task->Active())
            f.Task->Open();
        // The template names TASK, which is in no slot, so the shared table is used. It is put in
        // its natural order and on its first record, where T1 stands.
        f.Task->SetIndexName(QString());
        f.Task->First();
        TTemplateRun nested(Detail(QStringLiteral("[REPEATON PATIENT:CODE]\n"
                                                  "[REPEATON TASK:EMPLOYEE,3]\n"
                                                  "[TASK:TASK,0,0,0];\n"
                                                  "[END]\n"
                                                  "[END]")));
        nested.Interpreter.SourceSlots[0] = patient.get();
        // An outer block that never moves on would repeat for ever: after many passes the
        // filter hook lets the primary run out, so that the comparison below fails.
        int passes = 0;
        nested.Interpreter.RecordPassesFilters = [&passes] { return ++passes < 50; };
        nested.Print();
        QCOMPARE(nested.Texts(), QStringList({"T1", "T2", "T3"}));
        // The nested run has moved both tables, and a repeat starts from the current record.
        f.Task->First();
        patient->First();
        TTemplateRun alone(Detail(QStringLiteral("[REPEATON TASK:EMPLOYEE,3]\n"
                                                 "[TASK:TASK,0,0,0];\n"
                                                 "[END]")));
        alone.Interpreter.SourceSlots[0] = patient.get();
        alone.Print();
        // Outside another block the count of 3 is ignored, and the block goes on until EMPLOYEE
        // changes after the fifth task.
        QCOMPARE(alone.Texts(), QStringList({"T1", "T2", "T3", "T4", "T5"}));

        // A word that names no table: the block is passed over.
        patient->First();
        TTemplateRun unknown(Detail(QStringLiteral("[REPEATON NOSUCH:CODE]\n"
                                                   "[\"inside\",0,0,0];\n"
                                                   "[IF PATIENT:CODE=X]\n"
                                                   "[END]\n"
                                                   "[END]\n"
                                                   "[\"after\",0,0,0];")));
        unknown.Interpreter.SourceSlots[0] = patient.get();
        unknown.Print();
        // To find the end of the unknown block, the [END] of the [IF] inside it must be counted.
        // Stopping at that first [END] would leave the second one over and break off the section
        // before "after".
        QCOMPARE(unknown.Texts(), QStringList({"after"}));

        // A false condition holding a block with its own end, then the other branch.
        TTemplateRun branches(Detail(QStringLiteral("[IF PATIENT:CODE=NOBODY]\n"
                                                    "[REPEATON BILLDETAIL:INVOICE]\n"
                                                    "[\"inner\",0,0,0];\n"
                                                    "[END]\n"
                                                    "[\"after inner\",0,0,0];\n"
                                                    "[ELSE]\n"
                                                    "[\"else\",0,0,0];\n"
                                                    "[END]\n"
                                                    "[\"after block\",0,0,0];")));
        branches.Interpreter.SourceSlots[0] = patient.get();
        branches.Print();
        // The [END] of the repeat must not be taken for the end of the condition, or "after inner"
        // would print although the condition is false.
        QCOMPARE(branches.Texts(), QStringList({"else", "after block"}));
    }

    void printSections()
    {
        std::unique_ptr<TTable> patient = Cursor(*Data().Patient, QStringLiteral("CODE"));
        patient->SetRange({"SMITH"}, {"SMITH"});
        patient->First();
        // The section name is matched from its start, so ADDRESS finds [ADDRESSES]. It is printed
        // directly, from inside a condition and from inside a repeat, once each, as the range
        // holds one patient.
        TTemplateRun run(QStringLiteral("[FORMDETAIL]\n"
                                        "[PRINTSECTION ADDRESS]\n"
                                        "[IF PATIENT:CODE=SMITH]\n"
                                        "[PRINTSECTION ADDRESS]\n"
                                        "[END]\n"
                                        "[REPEATON PATIENT:CODE]\n"
                                        "[PRINTSECTION ADDRESS]\n"
                                        "[END]\n"
                                        "[END\n"
                                        "[ADDRESSES]\n"
                                        "[\"addr\",0,0,0];\n"
                                        "[END\n"
                                        "[LOOP]\n"
                                        "[\"once\",0,0,0];\n"
                                        "[PRINTSECTION OTHER]\n"
                                        "[END\n"
                                        "[OTHER]\n"
                                        "[PRINTSECTION LOOP]\n"
                                        "[END"));
        run.Interpreter.SourceSlots[0] = patient.get();
        run.Print();
        QCOMPARE(run.Texts(), QStringList({"addr", "addr", "addr"}));
        // LOOP prints OTHER, which asks for LOOP again. A section that is still being printed is
        // not entered a second time, so "once" appears once and the run ends.
        run.Print(QStringLiteral("[LOOP"));
        QCOMPARE(run.Texts().count(QStringLiteral("once")), 1);

        // [PAGEBREAK: the next printed text starts a new page, also inside a branch.
        TTemplateRun pages(Detail(QStringLiteral("[\"one\",0,0,0];\n[PAGEBREAK]\n"
                                                 "[\"two\",0,0,0];\n"
                                                 "[IF PATIENT:CODE=SMITH]\n[PAGEBREAK]\n[END]\n"
                                                 "[\"three\",0,0,0];")));
        pages.Interpreter.SourceSlots[0] = patient.get();
        patient->First();
        pages.Print();
        QList<int> onPage;
        for (const QVariantMap &item : pages.Items())
            if (item.value("CODE").toInt() == picText && !item.value("TEXT").toString().isEmpty())
                onPage << item.value("PAGE").toInt();
        QCOMPARE(onPage.size(), 3);
        // The steps from page to page are compared and not the numbers themselves, so it does not
        // matter which page the form starts on.
        QCOMPARE(QList<int>({onPage[1] - onPage[0], onPage[2] - onPage[1]}), QList<int>({1, 1}));
    }

    // Blocks nested past the bound are refused with a word before the run can exhaust its
    // stack: [IF]s, [REPEATON]s and sections printing sections; 150 nested [IF]s still print.
    void deepBlocksAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        // Opens the same block depth times, prints one text in the innermost and closes them
        // again, so the blocks are balanced and nothing but the depth can be refused.
        const auto nested = [](const char *open, int depth) {
            return QString::fromLatin1(open).repeated(depth) + QStringLiteral("[\"deep\",0,0,0];\n")
                   + QStringLiteral("[END]\n").repeated(depth);
        };
        QString sections = QStringLiteral("[FORMDETAIL]\n[PRINTSECTION S0]\n[END\n");
        // S0 prints S1, S1 prints S2, and so on. No section comes round again, so the rule against
        // entering a section twice does not end this chain; the bound on depth has to.
        for (int n = 0; n < 20000; ++n)
            sections += QStringLiteral("[S%1]\n[PRINTSECTION S%2]\n[END\n").arg(n).arg(n + 1);
        QTest::newRow("100,000 nested [IF]s") << Detail(nested("[IF PATIENT:CODE=SMITH]\n", 100000))
                                             << true;
        QTest::newRow("100,000 nested [REPEATON]s")
            << Detail(nested("[REPEATON PATIENT:CODE]\n", 100000)) << true;
        QTest::newRow("20,000 sections printing the next") << sections << true;
        QTest::newRow("150 nested [IF]s") << Detail(nested("[IF PATIENT:CODE=SMITH]\n", 150))
                                          << false;
    }
    void deepBlocksAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        std::unique_ptr<TTable> patient = Cursor(*Data().Patient, QStringLiteral("CODE"));
        patient->SetRange({"SMITH"}, {"SMITH"});
        patient->First();
        TTemplateRun run(text);
        run.Interpreter.SourceSlots[0] = patient.get();
        // The refusal arrives as an exception. Getting past Print means that the template was
        // accepted, and its text must then have been printed once.
        try {
            run.Print();
            QVERIFY(!refused);
            QCOMPARE(run.Texts(), QStringList{"deep"});
        } catch (const std::runtime_error &error) {
            QVERIFY(refused);
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("The template's [IF], [REPEATON] and [PRINTSECTION] blocks nest "
                                    "more than 200 deep."));
        }
    }

    void signatures()
    {
        TFileForm &f = Data();
        std::unique_ptr<TTable> records = Cursor(*f.Rx);
        // The first record was signed by ANN on 10 January; the other two are unsigned. They print
        // the signature of the employee signed on, DOC, if the PIN is confirmed.
        AddRow(*records, {{"PATIENT", "SMITH"}, {"EMPLOYEE", "ANN"}, {"SIGNED", "signed"},
                          {"SIG_DATE", QDate(2024, 1, 10)}});
        AddRow(*records, {{"PATIENT", "SMITH"}, {"EMPLOYEE", "ANN"}});
        AddRow(*records, {{"PATIENT", "SMITH"}, {"EMPLOYEE", "ANN"}});
        CurrentEmployee = QStringLiteral("DOC");

        // Both stand outside runOnce because its callback changes them while printing, and the
        // test reads the count afterwards.
        QList<bool> answers;
        int asked = 0;
        const auto runOnce = [&](QList<bool> scripted) {
            answers = scripted;
            asked = 0;
            TTemplateRun run(Detail(QStringLiteral("[{SIGNATURE},1,0,2];")));
            run.Interpreter.SourceSlots[0] = records.get();
            run.Interpreter.ConfirmSignaturePin = [&] {
                ++asked;
                // The answers are used up in order. When none are left the answer is no, so a
                // question too many cannot go through as confirmed.
                return !answers.isEmpty() && answers.takeFirst();
            };
            // Forgets the confirmation of an earlier run; it must come before the first Print.
            run.Interpreter.BeginRun();
            QStringList printed;
            for (records->First(); !records->Eof(); records->Next())
                run.Print();
            for (const QVariantMap &item : run.Items()) {
                if (item.value("CODE").toInt() == picPicture) {
                    QImage picture;
                    picture.loadFromData(item.value("PICTURE").toByteArray());
                    printed << QStringLiteral("picture %1").arg(picture.width());
                } else if (item.value("CODE").toInt() == picText
                           && !item.value("TEXT").toString().isEmpty()) {
                    printed << item.value("TEXT").toString();
                }
            }
            return printed;
        };
        // The signed record shows ANN's picture and its stored date without asking. The unsigned
        // ones show DOC's picture with the run's date and time. One confirmation serves both.
        QCOMPARE(runOnce({true}),
                 QStringList({"picture 20", "Jan 10, 2024", "picture 30",
                              "Mar 5, 2024  (1:05pm)", "picture 30", "Mar 5, 2024  (1:05pm)"}));
        QCOMPARE(asked, 1);
        // A wrong PIN prints no signature of the signed-on employee; each record asks.
        QCOMPARE(runOnce({false, false}), QStringList({"picture 20", "Jan 10, 2024"}));
        QCOMPARE(asked, 2);
        // A new run asks again.
        QCOMPARE(runOnce({true}).size(), 6);
        QCOMPARE(asked, 1);

        // One interpreter over two runs: the confirmation does not outlive its run.
        asked = 0;
        TTemplateRun twice(Detail(QStringLiteral("[{SIGNATURE},1,0,2];")));
        twice.Interpreter.SourceSlots[0] = records.get();
        twice.Interpreter.ConfirmSignaturePin = [&] { return ++asked > 0; };
        for (int pass = 0; pass < 2; ++pass) {
            twice.Interpreter.BeginRun();
            records->First();
            // Moves on to an unsigned record, as the signed one would ask for nothing. It is
            // printed twice in each pass, and the second time relies on the confirmation just
            // given, so two passes make two questions.
            records->Next();
            twice.Print();
            twice.Print();
        }
        QCOMPARE(asked, 2);

        // A signed record whose signer is not in the employee file prints no signature.
        TTemplateRun unknown(Detail(QStringLiteral("[{SIGNATURE},1,0,2];")));
        AddRow(*records, {{"PATIENT", "SMITH"}, {"EMPLOYEE", "NOBODY"}, {"SIGNED", "signed"},
                          {"SIG_DATE", QDate(2024, 1, 11)}});
        unknown.Interpreter.SourceSlots[0] = records.get();
        unknown.Interpreter.ConfirmSignaturePin = [&] { return ++asked > 0; };
        QVERIFY(records->Locate(QStringLiteral("EMPLOYEE"), {"NOBODY"}));
        unknown.Print();
        for (const QVariantMap &item : unknown.Items())
            QVERIFY(item.value("CODE").toInt() != picPicture
                    && (item.value("CODE").toInt() != picText
                        || item.value("TEXT").toString().isEmpty()));
        // A signed record does not ask for the PIN, even if its signer cannot be found, and the
        // signature of the employee signed on is not put in its place.
        QCOMPARE(asked, 2);
    }
};

// The report forms need a QApplication, which must exist before the first of them is made and
// outlive the test object. Being declared first, it is destroyed last.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    TstTemplates test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_templates.moc"
