/*
 * Checks TRtfDocument in both directions: a document built in code is written with ToRtf and read
 * back with FromRtf, and hand-written RTF is read and compared with a document built by hand. The
 * data-driven tests come in pairs: the _data slot fills the rows, and the slot of the same name
 * runs once for each row. Comparisons go from coarse to fine, sizes first, then text, then whole
 * paragraphs, so that a failure points at the smallest difference. The tests share no state.
 */
#include "framework/rtfdocument.h"

#include <QtTest>

// Lets a TRtfDocument travel in a QVariant, which the "expected" columns and QFETCH below need. It
// has to stand at global scope and before the first such use.
Q_DECLARE_METATYPE(TRtfDocument)

namespace {

// Row, Cell and Alignment keep their defaults, so the result is a paragraph outside a table; the
// table tests set them afterwards.
TRtfParagraph Paragraph(const QList<TRtfRun> &runs, const QList<int> &stops = {})
{
    TRtfParagraph paragraph;
    paragraph.Runs = runs;
    paragraph.TabStops = stops;
    return paragraph;
}

} // namespace

// The rich text of reports and notes: what is written reads back the same, and RTF of
// other programs reads as its paragraphs, bold, tabs and tab stops.
class TstRtfDocument : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        TRtfDocument document;
        // The newline splits this into paragraphs 0 and 1, so "Test\tResult" becomes paragraph 2,
        // the index that SetTabStops uses below.
        document.AddParagraph(QStringLiteral("Patient Name: SMITH, JOHN\nSSN: "));
        document.AddParagraph(QStringLiteral("Test\tResult"), true);
        document.Paragraphs.append(Paragraph({{QStringLiteral("GLU "), false},
                                              {QStringLiteral("105"), true},
                                              {QStringLiteral("\tmg/dL"), false}}));
        document.AddParagraph(QString());
        // Braces and backslash are RTF syntax and the two other characters lie outside ASCII, so
        // each of them must be escaped on writing and restored on reading.
        document.AddParagraph(QStringLiteral("Braces {x}, back\\slash, M\u00FCller \u2264 5"));
        document.SetTabStops(2, {3600, 5040});
        document.SetTabStops(4, {720});
        const QByteArray rtf = document.ToRtf();
        QVERIFY(rtf.startsWith("{\\rtf1"));
        // Where char is signed, a byte from 0x80 up is negative and would pass the comparison; the
        // cast makes it 128 to 255.
        for (char c : rtf)
            QVERIFY2(uchar(c) < 0x80, "RTF is 7-bit text");
        const TRtfDocument read = TRtfDocument::FromRtf(rtf);
        // A failed QCOMPARE leaves the test, so the loop below does not index past the end of a
        // shorter list.
        QCOMPARE(read.Paragraphs.size(), document.Paragraphs.size());
        for (int n = 0; n < document.Paragraphs.size(); ++n)
            QCOMPARE(read.Paragraphs.at(n), document.Paragraphs.at(n));
        // PlainText ends each paragraph with a newline, the last one too. The empty paragraph 4
        // therefore shows as two newlines in a row.
        QCOMPARE(read.PlainText(),
                 QStringLiteral("Patient Name: SMITH, JOHN\nSSN: \nTest\tResult\nGLU 105\tmg/dL\n"
                                "\nBraces {x}, back\\slash, M\u00FCller \u2264 5\n"));
        // Stops set at paragraph 2 must not reach back to paragraph 1.
        QCOMPARE(read.Paragraphs.at(1).TabStops, QList<int>());
        QCOMPARE(read.Paragraphs.at(2).TabStops, (QList<int>{3600, 5040}));
    }

    void missingTabStops()
    {
        TRtfDocument document;
        document.AddParagraph(QStringLiteral("kept\nplain"));
        // Paragraph 0 has its own stop and paragraph 1 has none. Filling from index 0 with 3600
        // must leave 720 in the first and reach the second.
        document.Paragraphs[0].TabStops = {720};
        document.SetMissingTabStops(0, {3600});
        QCOMPARE(document.Paragraphs.at(0).TabStops, QList<int>{720});
        QCOMPARE(document.Paragraphs.at(1).TabStops, QList<int>{3600});
    }

    void readsOtherWriters_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<TRtfDocument>("expected");
        TRtfDocument word;
        // Tab stops last over \par until \pard resets them: the first two paragraphs carry 720 and
        // 1440, and the third, after \pard, has none.
        word.Paragraphs << Paragraph({{QStringLiteral("Result: "), false},
                                      {QStringLiteral("High"), true},
                                      {QStringLiteral(" caf\u00E9\u2014ok"), false}},
                                     {720, 1440})
                        << Paragraph({{QStringLiteral("next\tline"), false}}, {720, 1440})
                        << Paragraph({{QStringLiteral("plain"), false}});
        QTest::newRow("tables, generator, escapes, persisting tab stops")
            << QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
                          "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Msftedit;}"
                          "\\viewkind4\\uc1\\pard\\tx720\\tx1440\\f0\\fs20 Result: {\\b High} "
                          "caf\\'e9\\u8212?ok\\par\r\nnext\\tab line\\par\\pard\\b0 plain}")
            << word;
        TRtfDocument nested;
        // The closing brace ends the bold, so "b" is plain; the space before it only delimits the
        // unknown word. The first \par ends "ab" and the second ends an empty paragraph, which
        // makes two and not three.
        nested.Paragraphs << Paragraph({{QStringLiteral("a"), true}, {QStringLiteral("b"), false}})
                          << Paragraph({});
        QTest::newRow("bold ends with its group, unknown words ignored")
            << QByteArray("{\\rtf1{\\b a}\\unknownword12 b\\par\\par}") << nested;
        // Input without an RTF header is taken as typed text. CR LF counts as one line end, and
        // the final one adds no empty paragraph.
        TRtfDocument plain;
        plain.AddParagraph(QStringLiteral("typed note\nsecond line"));
        QTest::newRow("plain text") << QByteArray("typed note\r\nsecond line\r\n") << plain;
        QTest::newRow("empty") << QByteArray() << TRtfDocument();
    }
    void readsOtherWriters()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(TRtfDocument, expected);
        const TRtfDocument read = TRtfDocument::FromRtf(rtf);
        QCOMPARE(read.Paragraphs.size(), expected.Paragraphs.size());
        for (int n = 0; n < expected.Paragraphs.size(); ++n) {
            QCOMPARE(read.Paragraphs.at(n).Text(), expected.Paragraphs.at(n).Text());
            QCOMPARE(read.Paragraphs.at(n), expected.Paragraphs.at(n));
        }
    }

    // Table rows as word processors write them: cells by \\cell, the row's edges and
    // borders from its definition, which may come before or after its cells.
    void readsTables_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<TRtfDocument>("expected");
        // Builds a one-run table paragraph; row is an index into Rows and cell an index into that
        // row's Cells, both from 0.
        const auto cell = [](const QString &text, int row, int cell, bool bold = false) {
            TRtfParagraph paragraph = Paragraph({{text, bold}});
            paragraph.Row = row;
            paragraph.Cell = cell;
            return paragraph;
        };

        TRtfDocument grid;
        grid.Paragraphs << cell(QStringLiteral("Service"), 0, 0, true)
                        << cell(QStringLiteral("Fee"), 0, 1) << Paragraph({{"after", false}});
        // \qr belongs to the second cell alone, because each cell's paragraph starts with \pard.
        grid.Paragraphs[1].Alignment = TRtfAlignment::Right;
        // The first cell says its own top (15) and no bottom; the rest is the row's (10).
        grid.Rows << TRtfRow{-108, 108, {{2880, {15, 10, 0, 10}}, {8640, {10, 10, 10, 10}}}};
        // \trleft and \trgaph give the row's Left and Gap, and each \cellx gives a cell's right
        // edge. The first cell's \brdrnone must yield 0 and not fall back to the row's 10. The
        // \brdrb after the row belongs to the paragraph "after" and must leave the cells alone.
        QTest::newRow("cell borders over the row's")
            << QByteArray("{\\rtf1\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 "
                          "\\trbrdrb\\brdrs\\brdrw10 \\trbrdrl\\brdrs\\brdrw10 \\trbrdrr\\brdrs"
                          "\\brdrw10 \\trbrdrv\\brdrs\\brdrw10 \\clbrdrt\\brdrw15\\brdrs"
                          "\\clbrdrb\\brdrnone\\cellx2880\\cellx8640"
                          "\\pard\\intbl\\b Service\\b0\\cell\\pard\\intbl\\qr Fee\\cell\\row"
                          "\\pard\\brdrb\\brdrs after\\par}")
            << grid;

        TRtfDocument trailing;
        // \par inside a cell starts another paragraph of the same cell, so b1 and b2 both have
        // cell 1; only \cell moves on. The first row's definition sits in a group of its own after
        // the text and must still apply to it.
        trailing.Paragraphs << cell(QStringLiteral("a"), 0, 0) << cell(QStringLiteral("b1"), 0, 1)
                            << cell(QStringLiteral("b2"), 0, 1) << cell(QStringLiteral("c"), 1, 0);
        trailing.Rows << TRtfRow{0, 0, {{1440, {}}, {4320, {}}}} << TRtfRow{0, 0, {{5000, {}}}};
        QTest::newRow("definition after the cells, two paragraphs in a cell")
            << QByteArray("{\\rtf1\\pard\\intbl a\\cell b1\\par b2\\cell"
                          "{\\trowd\\cellx1440\\cellx4320\\row}"
                          "\\trowd\\cellx5000\\pard\\intbl c\\cell\\row}")
            << trailing;

        TRtfDocument unended;
        // Without \row there is no table: Rows stays empty and x loses its cell. \cell still ends
        // the paragraph, which keeps x and y apart.
        unended.Paragraphs << Paragraph({{"x", false}}) << Paragraph({{"y", false}});
        QTest::newRow("a row never ended reads as paragraphs")
            << QByteArray("{\\rtf1\\trowd\\cellx1440\\pard\\intbl x\\cell y}") << unended;
    }
    void readsTables()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(TRtfDocument, expected);
        const TRtfDocument read = TRtfDocument::FromRtf(rtf);
        QCOMPARE(read.Paragraphs.size(), expected.Paragraphs.size());
        for (int n = 0; n < expected.Paragraphs.size(); ++n) {
            QCOMPARE(read.Paragraphs.at(n).Text(), expected.Paragraphs.at(n).Text());
            // Compared apart from the whole paragraph, so that text put into the wrong cell fails
            // with the two indexes.
            QCOMPARE(read.Paragraphs.at(n).Row, expected.Paragraphs.at(n).Row);
            QCOMPARE(read.Paragraphs.at(n).Cell, expected.Paragraphs.at(n).Cell);
            QCOMPARE(read.Paragraphs.at(n), expected.Paragraphs.at(n));
        }
        QCOMPARE(read.Rows.size(), expected.Rows.size());
        for (int n = 0; n < expected.Rows.size(); ++n) {
            QCOMPARE(read.Rows.at(n).Left, expected.Rows.at(n).Left);
            QCOMPARE(read.Rows.at(n).Gap, expected.Rows.at(n).Gap);
            // The cell count must match before the inner loop indexes both lists.
            QCOMPARE(read.Rows.at(n).Cells.size(), expected.Rows.at(n).Cells.size());
            for (int c = 0; c < expected.Rows.at(n).Cells.size(); ++c) {
                QCOMPARE(read.Rows.at(n).Cells.at(c).Right, expected.Rows.at(n).Cells.at(c).Right);
                QCOMPARE(read.Rows.at(n).Cells.at(c).Borders, expected.Rows.at(n).Cells.at(c).Borders);
            }
        }
    }
};

QTEST_MAIN(TstRtfDocument)

#include "tst_rtfdocument.moc"
