/*
 * Follows rich text from its RTF source to the printed page. FormatRichText is tested alone for
 * margins, fields and page breaks; the later tests write a handout to the temporary folder and
 * send it through a TReportForm. There the order is StartReport, PrintRichTextFile, EndReport, and
 * then the result is read from the preview image, a recording device or a PDF before the form is
 * closed. The forms depend on the practice that initTestCase starts and cleanupTestCase stops.
 */
#include "recordingdevice.h"
#include "reportfixture.h"

#include "framework/rtfdocument.h"
#include "reports/printcontroller.h"
#include "reports/richtextpages.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstRichTextPages : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    QTemporaryDir m_files;

    // Writes one byte per character, so the text must keep to Latin-1. The file is closed as the
    // method returns, which puts its contents on disk before a report opens the path.
    QString WriteFile(const QString &name, const QString &text)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toLatin1());
        return path;
    }

    // The patient's name is filled in even when patient is false, so a field left standing is due
    // to HasPatient and not to a missing value. The practice name holds the three characters RTF
    // reserves, which must be escaped when inserted.
    static TRichTextFields Fields(bool patient)
    {
        TRichTextFields fields;
        fields.Date = QDate(2024, 3, 5);
        fields.Practice.insert(QStringLiteral("Name"), QStringLiteral("A{B}\\C"));
        fields.HasPatient = patient;
        fields.Patient.insert(QStringLiteral("LastName"), QStringLiteral("Núñez"));
        return fields;
    }

private slots:
    void initTestCase()
    {
        const QString why = m_practice.Start();
        // Start returns the reason it could not start, empty on success; a skip here skips every
        // test of the class.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanupTestCase()
    {
        // Objects waiting on deleteLater are freed now, while the practice still runs, and not
        // after Stop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    void margins_data()
    {
        QTest::addColumn<QString>("rtf");
        QTest::addColumn<QList<double>>("margins"); // left, top, right, bottom
        // RTF measures in twips, 1440 to the inch: 1800 / 1440 = 1.25. A side the text doesn't
        // name gets 1 inch.
        QTest::newRow("left and right 1800 twips")
            << "{\\rtf1\\margl1800\\margr1800\\pard x}" << QList<double>{1.25, 1, 1.25, 1};
        // With a blank after the digits the value is not taken, and the left margin stays at 1
        // inch.
        QTest::newRow("value ended by a blank")
            << "{\\rtf1\\margl1800 \\pard x}" << QList<double>{1, 1, 1, 1};
        QTest::newRow("any letter case")
            << "{\\rtf1\\MARGT720\\margB2160\\pard x}" << QList<double>{1, 0.5, 1, 1.5};
        QTest::newRow("none") << "{\\rtf1\\pard x}" << QList<double>{1, 1, 1, 1};
    }

    void margins()
    {
        QFETCH(QString, rtf);
        QFETCH(QList<double>, margins);
        const TRichTextMargins m = FormatRichText(rtf, Fields(false)).Margins;
        QCOMPARE((QList<double>{m.Left, m.Top, m.Right, m.Bottom}), margins);
    }

    void fields_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("patient");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << "[Date]" << false << "March 5, 2024";
        QTest::newRow("lower-case patient field") << "[patient:lastname]" << true << "Núñez";
        // With no patient the field is left in the text as typed, yet HadFields is still expected
        // to be true.
        QTest::newRow("no patient row") << "[Patient:LastName]" << false << "[Patient:LastName]";
        QTest::newRow("practice name with RTF characters") << "[PRACTICE:NAME]" << false
                                                          << "A{B}\\C";
    }

    // The filled document still reads as RTF and shows the values as typed.
    void fields()
    {
        QFETCH(QString, body);
        QFETCH(bool, patient);
        QFETCH(QString, shown);
        const QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard ") + body
                            + QStringLiteral("\\par}");
        const TFormattedRichText formatted = FormatRichText(rtf, Fields(patient));
        QVERIFY(formatted.HadFields);
        // The header is everything before the first \pard, with the outer group still open, so
        // only header and text joined make a document that can be read.
        QCOMPARE(formatted.Header, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"));
        const TRtfDocument document
            = TRtfDocument::FromRtf((formatted.Header + formatted.Text).toLatin1());
        QCOMPARE(document.PlainText(), shown + u'\n');
    }

    void pageBreaks()
    {
        // Inside a group the marker goes after the nearest "}"; otherwise in place.
        const TFormattedRichText grouped
            = FormatRichText(QStringLiteral("{\\rtf1\\pard {a}{\\b b\\page} c}"), Fields(false));
        QVERIFY(grouped.HadPageBreaks);
        // The nearest "}" before \page is the one closing {a}, so the marker lands between the two
        // groups, ahead of the "b" it followed in the source, and \page itself is removed.
        QCOMPARE(grouped.Text, QStringLiteral("\\pard {a} \\f0 [Page Break] {\\b b} c}"));
        const TFormattedRichText plain
            = FormatRichText(QStringLiteral("{\\rtf1\\pard a\\page b\\pagebb c}"), Fields(false));
        // \pagebb only begins like \page; it is a control word of its own and must stay untouched.
        QCOMPARE(plain.Text, QStringLiteral("\\pard a\\f0 [Page Break] b\\pagebb c}"));
    }

    void storedPages()
    {
        const QString three = WriteFile(
            QStringLiteral("three.rtf"),
            QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard one\\page two\\page three\\par}"));
        TReportForm *form = NewTestReportForm(true);
        QVERIFY(form->StartReport());
        // A row set by hand shows that printing the file leaves Row where it was, even though it
        // moves on to page 3.
        form->Row = 40;
        form->PrintRichTextFile(three);
        QCOMPARE(form->Row, 40);
        const QList<TStoredItem> items = StoredItems(*form);
        // Each of the three pages stores the same pair of items, 2 then 5.
        QCOMPARE(Codes(items), (QList<int>{2, 5, 2, 5, 2, 5}));
        QCOMPARE(form->Page, 3);
        TTable &table = *form->PageTable();
        QStringList texts;
        // Reads the rich text of all pages in table order. Each record must be a complete RTF
        // document by itself, or FromRtf could not give back its page's text.
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(QStringLiteral("CODE")).AsInteger() == picRichText)
                texts << TRtfDocument::FromRtf(
                             table.FieldByName(QStringLiteral("RICHTEXT")).AsString().toLatin1())
                             .PlainText()
                             .trimmed();
        QCOMPARE(texts, (QStringList{"one", "two", "three"}));
        form->EndReport();
        form->close();

        // One page without fields: only the file's name, and the preview reads it again.
        const QString one = WriteFile(QStringLiteral("one.rtf"),
                                      QStringLiteral("{\\rtf1\\pard \\b Handout\\par}"));
        form = NewTestReportForm(true);
        QVERIFY(form->StartReport());
        form->PrintRichTextFile(one);
        const QList<TStoredItem> single = StoredItems(*form);
        QCOMPARE(Codes(single), (QList<int>{2, 5}));
        // The item holds the path and not the contents, so the file has to remain in place for as
        // long as the pages may be drawn.
        QCOMPARE(single[1].text, one);
        form->EndReport();
        QImage page = form->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().toImage();
        bool inked = false;
        // One dark pixel is enough to show that the preview drew the handout; both loops stop at
        // the first.
        for (int y = 0; y < page.height() && !inked; ++y)
            for (int x = 0; x < page.width() && !inked; ++x)
                inked = qGray(page.pixel(x, y)) < 128;
        QVERIFY(inked);
        form->close();
    }

    // A handout with a fee table: on the printed page each cell's text stands in its own
    // column, in its cell's format and alignment, and the bordered rows carry their rules.
    void tablesPrintInTheirCells()
    {
        // Positions are in twips: the row starts at -108 and its cells end at 3600 and 8640. The
        // gap of 108 cancels the negative start, so the text of the first cell begins at 0, level
        // with the paragraphs around the table.
        const QByteArray bordered = "\\trowd\\trgaph108\\trleft-108"
                                    "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15"
                                    "\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15\\cellx3600"
                                    "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15"
                                    "\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15\\cellx8640\n";
        // Two bordered rows of two cells are followed by a borderless row of three, whose last
        // cell holds a second paragraph, "later".
        const QString handout = WriteFile(
            QStringLiteral("fees.rtf"),
            QString::fromLatin1(
                "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n"
                "\\pard\\qc\\b Office Fees\\b0\\par\n"
                "\\pard Before the table.\\par\n"
                + bordered + "\\pard\\intbl\\b Service\\b0\\cell\\pard\\intbl\\qr\\i Fee\\i0\\cell\\row\n"
                + bordered + "\\pard\\intbl Office visit\\cell\\pard\\intbl\\qr $75.00\\cell\\row\n"
                "\\trowd\\trgaph108\\trleft-108\\cellx2880\\cellx5760\\cellx8640\n"
                "\\pard\\intbl Lab\\cell Blood count\\cell $20.00\\par later\\cell\\row\n"
                "\\pard After the table.\\par}"));
        TReportForm *form = NewTestReportForm(true);
        QVERIFY(form->StartReport());
        form->PrintRichTextFile(handout);
        form->EndReport();

        // The rules: the top, middle and bottom lines of the bordered rows, none under the
        // row without borders; no line of text is that long and unbroken.
        const QImage page = form->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().toImage();
        // The page is 8.5 inches wide, so an image 850 pixels across gives 400. A bordered row
        // spans 8748 twips, about 6 inches, and its rules pass this length easily.
        const int fourInches = int(page.width() * 4 / 8.5);
        QList<int> rules; // the last pixel row of each rule
        for (int y = 0; y < page.height(); ++y) {
            int run = 0, longest = 0;
            for (int x = 0; x < page.width(); ++x) {
                run = qGray(page.pixel(x, y)) < 128 ? run + 1 : 0;
                longest = qMax(longest, run);
            }
            if (longest < fourInches)
                continue;
            // A rule may be several pixels thick. Dark rows 200, 201 and 202 make one entry, which
            // ends as 202.
            if (!rules.isEmpty() && rules.last() == y - 1)
                rules.last() = y;
            else
                rules << y;
        }
        // The two bordered rows share the line between them, which makes three rules and not four.
        QCOMPARE(rules.size(), 3);

        // Each cell keeps its own emphasis: the bold heading cell, the italic one, the plain
        // cells below them.
        auto recording = std::make_unique<TRecordingDevice>();
        // The form takes ownership of the device below, so this reference is good only until
        // Controller is replaced.
        TRecordingDevice &device = *recording;
        form->Controller = std::move(recording);
        form->PrintPages(1, 1);
        // Keyed by the trimmed text; if a text is drawn twice, the later font wins. The fonts are
        // copies and do not depend on the device.
        QHash<QString, QFont> fonts;
        for (const TDrawn &drawn : std::as_const(device.Drawn))
            if (drawn.kind == TDrawn::Text)
                fonts.insert(drawn.text.trimmed(), drawn.font);
        const QList<std::tuple<QString, bool, bool>> emphasis{
            {"Service", true, false}, {"Fee", false, true}, {"Office visit", false, false},
            {"$75.00", false, false}, {"Blood count", false, false}};
        for (const auto &[text, bold, italic] : emphasis) {
            QVERIFY2(fonts.contains(text), qPrintable(QStringList(fonts.keys()).join(u'|')));
            QCOMPARE(fonts.value(text).bold(), bold);
            QCOMPARE(fonts.value(text).italic(), italic);
        }

        const QString pdf = m_files.filePath(QStringLiteral("fees.pdf"));
        // This frees the recording device, so device must not be used from here on.
        form->Controller = std::make_unique<TPDFPrintController>(pdf);
        form->PrintPages(1, 1);
        form->close();
        QProcess pdftotext;
        // -layout keeps the columns apart with blanks, so positions on the page can be compared as
        // character positions in a line; the final "-" sends the text to standard output.
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        QStringList lines = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\n');
        // Without the blank lines the numbering is fixed: 0 the heading, 1 the paragraph before, 2
        // to 4 the table rows, 5 "later", 6 the paragraph after.
        lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
        const QString shown = lines.join(u'\n');
        QCOMPARE(lines.size(), 7);
        // Gives the column where the text starts, or -1 after printing the whole page to help
        // explain the failure. A line past the end reads as empty.
        const auto at = [&](int line, const QString &text) {
            const qsizetype column = lines.value(line).indexOf(text);
            if (column < 0)
                qWarning("%s", qPrintable(shown));
            return column;
        };
        // One past the last character, for comparing right edges: "Fee" and "$75.00" differ in
        // length but must end together.
        const auto end = [&](int line, const QString &text) { return at(line, text) + text.size(); };
        QVERIFY2(at(1, QStringLiteral("Before the table.")) >= 0, qPrintable(shown));
        // The first column lines up with the text around the table.
        const auto indent = [&](int line) {
            return lines[line].indexOf(QRegularExpression(QStringLiteral("\\S")));
        };
        for (int line : {2, 3, 4})
            QCOMPARE(indent(line), at(1, QStringLiteral("Before")));
        QCOMPARE(lines[2].simplified(), QStringLiteral("Service Fee"));
        QCOMPARE(lines[3].simplified(), QStringLiteral("Office visit $75.00"));
        QCOMPARE(lines[4].simplified(), QStringLiteral("Lab Blood count $20.00"));
        // Right-aligned in the same cell; a second paragraph stays in its cell.
        QCOMPARE(end(2, QStringLiteral("Fee")), end(3, QStringLiteral("$75.00")));
        QCOMPARE(at(5, QStringLiteral("later")), at(4, QStringLiteral("$20.00")));
        // The three-cell row cuts at two and four inches of six: its middle cell starts
        // about a third of the way across.
        const double third = double(at(4, QStringLiteral("Blood")) - at(4, QStringLiteral("Lab")))
                             / (end(3, QStringLiteral("$75.00")) - at(4, QStringLiteral("Lab")));
        // The expected share is 2 / 6, about 0.33; the wide limits allow for character columns
        // being a coarse measure of the page.
        QVERIFY2(third > 0.25 && third < 0.42, qPrintable(shown));
        QCOMPARE(lines[6].trimmed(), QStringLiteral("After the table."));
        // The heading is centred, so it must start to the right of the left margin.
        QVERIFY(at(0, QStringLiteral("Office Fees")) > at(1, QStringLiteral("Before")));
    }

    // A PNG picture prints at the size the document asks for, in its place among the
    // paragraphs; the copy a word processor keeps for older readers is not drawn again.
    void picturesPrintAtTheirSize()
    {
        // The picture is 20 by 10 pixels, but the document asks for 2880 by 1440 twips, 2 inches
        // by 1, so a picture drawn at its own size would fail. The plain green can be told from
        // the black text around it.
        QImage green(20, 10, QImage::Format_RGB32);
        green.fill(QColor(0, 160, 0));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        green.save(&buffer, "PNG");
        const QString hex = QString::fromLatin1(png.toHex());
        // The same PNG goes in twice, under \shppict and under \nonshppict. Drawing both would
        // stretch the green area beyond one inch in height or two in width.
        const QString handout = WriteFile(
            QStringLiteral("logo.rtf"),
            QStringLiteral("{\\rtf1\\pard Above\\par {\\*\\shppict{\\pict{\\*\\picprop}\\picw20\\pich10"
                           "\\picwgoal2880\\pichgoal1440\\pngblip\n%1}}{\\nonshppict{\\pict\\pngblip %1}}"
                           "\\par Below\\par}")
                .arg(hex));
        TReportForm *form = NewTestReportForm(true);
        QVERIFY(form->StartReport());
        form->PrintRichTextFile(handout);
        form->EndReport();
        const QImage page = form->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().toImage();
        form->close();
        // Two inches by one at the page's scale.
        const double perInch = page.width() / 8.5;
        // Starts empty and grows to the smallest rectangle around all green pixels.
        QRect drawn;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (QColor(page.pixel(x, y)) == QColor(0, 160, 0))
                    drawn |= QRect(x, y, 1, 1);
        QVERIFY(!drawn.isEmpty());
        // Only the exact green is counted, so pixels blended at an edge are left out; 2 pixels of
        // tolerance cover that and the rounding of the scale.
        QVERIFY2(qAbs(drawn.width() - 2 * perInch) <= 2, qPrintable(QString::number(drawn.width())));
        QVERIFY2(qAbs(drawn.height() - perInch) <= 2, qPrintable(QString::number(drawn.height())));
        QVERIFY(qAbs(drawn.left() - perInch) <= 2); // at the left margin
    }
};

QTEST_MAIN(TstRichTextPages)
#include "tst_richtextpages.moc"
