/*
 * Runs TTemplateDesign on small template texts at 96 pixels to the inch and compares what it loads
 * and what it writes back. Load turns the text into Items, whose Tag is the index of the template
 * line they came from. A test then alters, adds or detaches items and calls Save, which rewrites
 * the lines concerned and leaves the others as they were. Since Save also brings the design in
 * step with the new text, items have to be looked up again by line after it.
 */
#include "reports/templatedesign.h"

#include <QtTest>

namespace {

// A claim template with every section it needs, so loading appends nothing; 96 pixels
// to the inch, margins of a quarter inch at the left and half an inch at the top.
const QStringList kClaim = {
    "[FONTS]",                                        // 0
    "Font 1 = Arial, 10, Normal, Black",              // 1
    "Font 2 = Arial, 12, Bold, Black",                // 2
    "Font 3 = Times New Roman, 9, Italic, Blue",      // 3
    "[END FONTS]",                                    // 4
    "[MARGIN]",                                       // 5
    "TOP=0.5",                                        // 6
    "LEFT=0.25",                                      // 7
    "[END MARGIN]",                                   // 8
    "[INSURANCE FORM]",                               // 9
    "   [\"Total\",0.5,0,1.5,LEFT,Font 1];",          // 10
    "[\"A\",0.5,0,1,LEFT,Font 1];[\"B\",2,0,1,RIGHT,Font 3];", // 11
    "* a remark the designer passes over",            // 12
    "[END INSURANCE FORM]",                           // 13
    "[PATIENT INFORMATION]",                          // 14
    "[PATIENT:LASTNAME,0.5,0,2,LEFT,Font 1]",         // 15
    "[IF PATIENT:LASTNAME = \"X\"]",                  // 16
    "  [{Box, 0.5, 1, 3, 0.5, -2, Red, Blue}]",       // 17
    "[ENDIF]",                                        // 18
    "[\"X\",0,0,1,LEFT,Font 9]",                      // 19
    "[END PATIENT INFORMATION]",                      // 20
    "[SERVICE DETAIL]",                               // 21
    "[END SERVICE DETAIL]",                           // 22
    "[CLAIM TOTAL]",                                  // 23
    "[END CLAIM TOTAL]",                              // 24
};

// The lines are joined with the same pair of characters that Lines() splits at, and no break
// follows the last line. A list turned into text and split again therefore has the same entries,
// so an index into kClaim is also an index into the split result.
QString Text(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Finds the nth item, counted from 0, that came from the given template line. The count goes down
// only on a matching Tag, because && evaluates nth-- after the first test holds. The result is -1
// when the line has too few items, so it must not be used as an index unless the item is known to
// exist.
int ItemOn(const TTemplateDesign &design, int line, int nth = 0)
{
    for (int i = 0; i < design.Items.size(); ++i)
        if (design.Items.at(i).Tag == line && nth-- == 0)
            return i;
    return -1;
}

QStringList Lines(const QString &text)
{
    return text.split(QStringLiteral("\r\n"));
}

} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot of the same name once for each
// row it added. QFETCH takes the values by column name, so the names in both slots must agree.
class TstTemplateDesign : public QObject
{
    Q_OBJECT

private slots:
    void loadsWhatTheTextSays()
    {
        TTemplateDesign design(96);
        design.Load(Text(kClaim));
        // The kind is worked out from the sections in the text; nothing in the template states it.
        QCOMPARE(design.Kind(), TTemplateKind::ClaimForm);
        QCOMPARE(design.DefaultSection(), QStringLiteral("Insurance Form"));
        // A quarter inch is 0.25 * 96 = 24 pixels and half an inch is 0.5 * 96 = 48. The positions
        // below are counted from these margins.
        QCOMPARE(design.LeftMargin(), 24);
        QCOMPARE(design.TopMargin(), 48);
        QCOMPARE(design.HighestFont(), 3);
        QCOMPARE(design.Items.size(), 6);

        const TDesignItem &total = design.Items.at(ItemOn(design, 10));
        QCOMPARE(total.Caption, QStringLiteral("Total"));
        QVERIFY(!total.IsData);
        // A top of 0 in the template means that the item follows the flow of the lines instead of
        // standing at a fixed place.
        QVERIFY(total.DefaultTop);
        // The template's 0.5 inch is 48 pixels, added to the left margin of 24.
        QCOMPARE(total.Left, 24 + 48);
        QCOMPARE(total.Top, 48);
        QCOMPARE(total.Hint, QStringLiteral("Insurance Form"));
        // The line after a ";" is one line height further down.
        const TDesignItem &a = design.Items.at(ItemOn(design, 11));
        QCOMPARE(a.Top, 48 + 16);

        const TDesignItem &field = design.Items.at(ItemOn(design, 15));
        QVERIFY(field.IsData);
        QCOMPARE(field.Caption, QStringLiteral("[PATIENT:LASTNAME]"));

        const TDesignItem &box = design.Items.at(ItemOn(design, 17));
        QCOMPARE(box.Kind, TDesignItemKind::Shape);
        // The box is written with a pen of -2: the size gives the width and the minus sign makes
        // the line dashed.
        QCOMPARE(box.PenWidth, 2);
        QVERIFY(box.Dashed);
        QCOMPARE(box.PrintColor, ColorNameToValue(QStringLiteral("Red")));
        QCOMPARE(box.PenColor, ColorNameToValue(QStringLiteral("Blue")));
        // One inch below the top margin. As the template gives a top other than 0, the box does
        // not follow the flow.
        QCOMPARE(box.Top, 48 + 96);
        QVERIFY(!box.DefaultTop);

        // A font the table lacks shows as the first one.
        const TDesignItem &missing = design.Items.at(ItemOn(design, 19));
        QCOMPARE(missing.Font.Name, QStringLiteral("ARIAL"));
        // The number stays as written although the font shown is a substitute, so a later save can
        // still write Font 9.
        QCOMPARE(missing.FontNumber, 9);
    }

    void savingWithoutChangesKeepsTheText()
    {
        TTemplateDesign design(96);
        design.Load(Text(kClaim));
        // Selecting nothing and saving twice writes back exactly what was read.
        QCOMPARE(design.Save(), Text(kClaim));
        QCOMPARE(design.Save(), Text(kClaim));
    }

    // Pixels become inches with three decimals after the margin is taken off. For the moved label,
    // left is (24 + 96 - 24) / 96 = 1.000, top is (48 + 144 - 48) / 96 = 1.500 and width is 192 /
    // 96 = 2.000. Where the top is -1 the item stays in the flow and 0.000 is written, whatever
    // its Top holds. A height of 0 leaves the loaded height alone.
    void changedItemsAreWrittenInTheirFormat_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QRect>("place");  // left, top (-1: follows the flow), width, height
        QTest::addColumn<QString>("written");
        QTest::newRow("moved label keeps blanks and ;")
            << 10 << 0 << QRect(24 + 96, 48 + 144, 192, 0)
            << "   [\"Total\",1.000,1.500,2.000,LEFT,Font 1];";
        QTest::newRow("data label of the flow")
            << 15 << 0 << QRect(24 + 96, -1, 192, 0)
            << "[PATIENT:LASTNAME,1.000,0.000,2.000,LEFT,Font 1]";
        QTest::newRow("dashed box keeps its pen and colours")
            << 17 << 0 << QRect(24 + 48, 48 + 96, 288, 48)
            << "  [{Box,0.500,1.000,3.000,0.500,-2,Red,Blue}]";
        QTest::newRow("second item of a shared line")
            << 11 << 1 << QRect(24 + 240, -1, 96, 0)
            << "[\"A\",0.5,0,1,LEFT,Font 1];[\"B\",2.500,0.000,1.000,RIGHT,Font 3];";
        QTest::newRow("font the table lacks keeps its number")
            << 19 << 0 << QRect(24 + 48, -1, 96, 0)
            << "[\"X\",0.500,0.000,1.000,LEFT,Font 9]";
    }
    void changedItemsAreWrittenInTheirFormat()
    {
        QFETCH(int, line);
        QFETCH(int, nth);
        QFETCH(QRect, place);
        QFETCH(QString, written);
        TTemplateDesign design(96);
        design.Load(Text(kClaim));
        TDesignItem &item = design.Items[ItemOn(design, line, nth)];
        item.Left = place.left();
        // This has to agree with the row: with DefaultTop set, the saved top is 0.000 and the
        // pixel value in Top is not used.
        item.DefaultTop = place.top() < 0;
        if (place.top() >= 0)
            item.Top = place.top();
        item.Width = place.width();
        if (place.height() > 0)
            item.Height = place.height();
        // The new values reach the text because of this mark; an unmarked item keeps its original
        // wording, as "A" does on the line it shares with "B".
        item.IsChanged = true;
        // The whole text is compared, so a change that spills over into a neighbouring line fails
        // as well.
        QStringList expected = kClaim;
        expected[line] = written;
        QCOMPARE(Lines(design.Save()), expected);
    }

    void aMissingSectionIsAppendedAndTakesNewItems()
    {
        TTemplateDesign design(96);
        design.Load(Text({"[FONTS]", "Font 1 = Arial, 10, Normal, Black", "[END FONTS]",
                          "[HEADINGS]", "[\"Name\",0,0,1,LEFT,Font 1]", "[END HEADINGS]"}));
        QCOMPARE(design.Kind(), TTemplateKind::Statement);
        QVERIFY(design.SectionNames().contains(QStringLiteral("Cheif Complaint")) == false);
        // The sections come from the kind of template: the text holds two, yet a statement has 25
        // names.
        QCOMPARE(design.SectionNames().size(), 25);
        TDesignItem label = design.NewItem(TDesignItemKind::Label, 96, 96);
        label.Caption = QStringLiteral("Balance due");
        // Hint names the section the new item is written into. This template has no [BALANCE], so
        // the lines found below come from the sections that were added to it.
        label.Hint = QStringLiteral("Balance");
        design.Items << label;
        const QStringList lines = Lines(design.Save());
        const int start = int(lines.indexOf(QStringLiteral("[BALANCE]")));
        QVERIFY(start > 0);
        // With no [MARGIN] section nothing is taken off, so 96 pixels are written as 1.000. The
        // width of 1.000 is what NewItem gave the label.
        QCOMPARE(lines.at(start + 1), QStringLiteral("[\"Balance due\",1.000,1.000,1.000,LEFT,Font 1]"));
        QCOMPARE(lines.at(start + 2), QStringLiteral("[END BALANCE]"));
        // The sections that were added stand after the text that was loaded, so the end of one of
        // them is the last line.
        QCOMPARE(lines.last(), QStringLiteral("[END REPORT TOTALS]"));
    }

    void aNewFontIsAddedOnceBeforeTheEndOfTheFontList()
    {
        TTemplateDesign design(96);
        design.Load(Text(kClaim));
        for (int n = 0; n < 2; ++n) {
            // Left 24 and top 48 are exactly the margins, which is why both are written as 0.000.
            TDesignItem label = design.NewItem(TDesignItemKind::Label, 24, 48);
            label.Caption = QStringLiteral("New %1").arg(n);
            label.Font.Style = DesignBold;
            design.Items << label;
        }
        const QStringList lines = Lines(design.Save());
        QCOMPARE(lines.at(4), QStringLiteral("Font 4 = Arial, 10, Bold, Black"));
        QCOMPARE(lines.at(5), QStringLiteral("[END FONTS]"));
        QCOMPARE(lines.count(QStringLiteral("Font 4 = Arial, 10, Bold, Black")), 1);
        QCOMPARE(lines.at(lines.indexOf(QStringLiteral("[END INSURANCE FORM]")) - 1),
                 QStringLiteral("[\"New 1\",0.000,0.000,1.000,LEFT,Font 4]"));
        // Read back, the font is bold again.
        QCOMPARE(design.FontOf(4).Style, DesignBold);
        // Saving settles the added font: it now belongs to the font table, and nothing counts as
        // added any more.
        QCOMPARE(design.FontsAdded(), 0);
    }

    void aSecondSaveWritesIntoTheRightLines()
    {
        TTemplateDesign design(96);
        design.Load(Text(kClaim));
        TDesignItem label = design.NewItem(TDesignItemKind::Label, 24, 48);
        label.Font.Size = 14;
        design.Items << label;
        design.Save();
        // The box stands three lines lower now: a font line and the new label came in
        // above it.
        const int box = ItemOn(design, 17 + 2);
        QVERIFY(box >= 0);
        QCOMPARE(design.Items.at(box).Kind, TDesignItemKind::Shape);
        // One inch to the right turns the left of 0.500 into 1.500. With a Tag from before the
        // first save, the text would land on the wrong line.
        design.Items[box].Left += 96;
        design.Items[box].IsChanged = true;
        const QStringList lines = Lines(design.Save());
        QCOMPARE(lines.at(19), QStringLiteral("  [{Box,1.500,1.000,3.000,0.500,-2,Red,Blue}]"));
        QCOMPARE(lines.at(20), QStringLiteral("[ENDIF]"));
    }

    void takingAnItemOutOfItsLine()
    {
        TTemplateDesign design(96);
        design.Load(Text(kClaim));
        // The only item of its line: the line is emptied.
        int total = ItemOn(design, 10);
        // Detach comes first, while the item is still in the list and knows its line; removing it
        // from Items alone would not cut it from the text.
        design.Detach(design.Items[total]);
        design.Items.removeAt(total);
        // One of two: the other stays as it was.
        int a = ItemOn(design, 11);
        design.Detach(design.Items[a]);
        design.Items.removeAt(a);
        QStringList expected = kClaim;
        expected[10] = QString();
        // Only the bracketed item is cut out; the ";" on either side of "B" stays, so the line
        // ends it stands for are kept.
        expected[11] = QStringLiteral(";[\"B\",2,0,1,RIGHT,Font 3];");
        QCOMPARE(Lines(design.Save()), expected);
    }

    // The brackets are dropped and the field is trimmed and put in capitals, while the file keeps
    // its case. A caption that is no valid pair gives two empty strings: one with nothing before
    // or after the colon, without a colon, or with a field of 11 characters such as ABCDEFGHIJK.
    void dataCaptionsSplitIntoFileAndField_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::newRow("file and field") << "[Patient:LastName]" << "Patient" << "LASTNAME";
        QTest::newRow("blanks around the field") << "[Visit: date ]" << "Visit" << "DATE";
        QTest::newRow("field over 10 characters") << "[Patient:ABCDEFGHIJK]" << "" << "";
        QTest::newRow("colon first") << ":LASTNAME" << "" << "";
        QTest::newRow("colon last") << "Total:" << "" << "";
        QTest::newRow("plain text") << "Total" << "" << "";
    }
    void dataCaptionsSplitIntoFileAndField()
    {
        QFETCH(QString, caption);
        QFETCH(QString, file);
        QFETCH(QString, field);
        QString gotFile, gotField;
        TTemplateDesign::SplitDataCaption(caption, gotFile, gotField);
        QCOMPARE(gotFile, file);
        QCOMPARE(gotField, field);
    }

    void kindsAndTheirSections_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("defaultSection");
        QTest::addColumn<int>("sections");
        QTest::newRow("claim") << "[SERVICE DETAIL]" << int(TTemplateKind::ClaimForm) << "Insurance Form" << 4;
        QTest::newRow("encounter") << "[VITALS]" << int(TTemplateKind::EncounterPrint) << "First Page Title" << 7;
        QTest::newRow("form") << "[FORM DETAIL]" << int(TTemplateKind::CustomForm) << "Form Detail" << 2;
        QTest::newRow("statement") << "[HEADINGS]" << int(TTemplateKind::Statement) << "Headings" << 25;
    }
    void kindsAndTheirSections()
    {
        QFETCH(QString, marker);
        QFETCH(int, kind);
        QFETCH(QString, defaultSection);
        QFETCH(int, sections);
        TTemplateDesign design(96);
        // One marker section is enough to settle the kind. The number of sections expected is that
        // of the kind, not of this text, which holds just the marker.
        design.Load(marker + QStringLiteral("\r\n[END]"));
        QCOMPARE(int(design.Kind()), kind);
        QCOMPARE(design.DefaultSection(), defaultSection);
        QCOMPARE(design.SectionNames().size(), sections);
    }
};

// The include that follows has to stay: the class has Q_OBJECT and is defined in a .cpp, so its
// generated meta-object code must be compiled here, after the class.
QTEST_MAIN(TstTemplateDesign)
#include "tst_templatedesign.moc"
