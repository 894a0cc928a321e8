/*
 * Checks the dental chart at two levels: static functions working on raw byte arrays, and a
 * TDentalChart object that loads and returns the text forms of the permanent and primary
 * dentitions. The arrays hold a fixed block for each of 32 teeth, 40 bytes for chart marks and 7
 * for periodontal readings, so the expected values are plain offsets into those blocks. In a chart
 * block the first 20 bytes are completed work and the same offset plus 20 is the planned
 * counterpart. Table-driven tests build their own charts for each row, so no state passes between
 * them.
 */
#include "framework/dentalchart.h"

#include <QtTest>

// The dental chart state: its stored form, the marks of posted bill lines, where a click on
// the chart lands, the chart tools and the periodontal text.
class TstDentalChart : public QObject
{
    Q_OBJECT

private:
    // Teeth are numbered from 1, so tooth 3 is the 40 bytes starting at 80. The result is a copy;
    // changing it leaves the chart as it was.
    static QByteArray Tooth(const QByteArray &chart, int tooth)
    {
        return chart.mid((tooth - 1) * TDentalChart::BytesPerTooth, TDentalChart::BytesPerTooth);
    }
    // k is the offset inside the tooth's block and must stay below 40, or the write lands in the
    // next tooth. The chart must already have its full size.
    static void Set(QByteArray &chart, int tooth, int k, int value = 1)
    {
        chart[(tooth - 1) * TDentalChart::BytesPerTooth + k] = char(value);
    }

private slots:
    void storedForm()
    {
        QByteArray chart(TDentalChart::Size, 0);
        QVERIFY(TDentalChart::Text(chart).isEmpty());
        // A completed composite on the occlusal surface of tooth 8.
        Set(chart, 8, 11);
        // Byte 16 is five past the surface byte 11 and holds that surface's material. In the text
        // they sit at 7 * 40 + 11 = 291 and 7 * 40 + 16 = 296.
        Set(chart, 8, 16);
        const QString text = TDentalChart::Text(chart);
        QCOMPARE(text.size(), 1280);
        QCOMPARE(text.at(291), u'1');
        QCOMPARE(text.at(296), u'1');
        // The two marks and 1278 zeros account for all 1280 characters, so nothing else was
        // written.
        QCOMPARE(text.count(u'0'), 1278);
        QCOMPARE(TDentalChart::FromText(text, TDentalChart::Size), chart);
        // A shorter text reads as an empty chart.
        QCOMPARE(TDentalChart::FromText(text.left(1279), TDentalChart::Size),
                 QByteArray(TDentalChart::Size, 0));
        // A depth of 10 is stored as ":".
        QByteArray perio(TDentalChart::PerioSize, 0);
        // Each value becomes the character that many places after '0', so 10 gives ':', the one
        // following '9'. This keeps one character per byte even for two-digit depths.
        perio[0] = 10;
        const QString perioText = TDentalChart::Text(perio);
        QCOMPARE(perioText.size(), 224);
        QVERIFY(perioText.startsWith(u':'));
        QCOMPARE(TDentalChart::FromText(perioText, TDentalChart::PerioSize), perio);
        // One character short of 32 * 7 = 224 is enough to have the whole text read as empty.
        QCOMPARE(TDentalChart::FromText(perioText.left(223), TDentalChart::PerioSize),
                 QByteArray(TDentalChart::PerioSize, 0));
    }

    void chartMarks_data()
    {
        QTest::addColumn<int>("chartCode");
        QTest::addColumn<QString>("tooth");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("expected"); // the block's 40 characters

        const QString blank(40, u'0');
        QString composite = blank;
        // Mesial, occlusal and distal are bytes 10 to 12, and their materials bytes 15 to 17.
        // Composite is stored as material 1; amalgam is material 0, so its row expects the surface
        // bytes alone.
        for (int offset : {10, 11, 12, 15, 16, 17})
            composite[offset] = u'1';
        QString amalgam = blank;
        for (int offset : {10, 11, 12})
            amalgam[offset] = u'1';
        QString primary = blank;
        primary[11] = u'1';
        primary[16] = u'1';
        QString extraction = blank;
        extraction[0] = u'1';
        QTest::newRow("composite MOD on 14") << 2 << "14" << "MOD" << false << 520 << composite;
        QTest::newRow("amalgam MOD on 14") << 1 << "14" << "MOD" << false << 520 << amalgam;
        // Primary letters map to positions in the same 32-block layout: K is position 20, giving
        // (20 - 1) * 40 = 760, and A is position 4, giving 120.
        QTest::newRow("composite O on K") << 2 << "K" << "O" << true << 760 << primary;
        QTest::newRow("A is position 4") << 2 << "A" << "O" << true << 120 << primary;
        QTest::newRow("extraction") << 13 << "14" << "" << false << 520 << extraction;
    }

    void chartMarks()
    {
        QFETCH(int, chartCode);
        QFETCH(QString, tooth);
        QFETCH(QString, surface);
        QFETCH(bool, primary);
        QFETCH(int, block);
        QFETCH(QString, expected);
        TDentalChart chart;
        // Earlier marks on the same tooth, in both halves, and on another tooth.
        QString stored(TDentalChart::Size, u'0');
        // Byte 31 is the planned mark of the occlusal surface, 20 + 11. No row expects it
        // afterwards: the posted work takes its place in the completed half.
        stored[block + 31] = u'1';
        stored[block + 3] = u'2';
        stored[0] = u'5';
        chart.Load(stored, stored);
        chart.Mark(chartCode, tooth, surface);
        const QString text = primary ? chart.PrimaryText() : chart.PermanentText();
        QString want = expected;
        // Byte 3 is a completed mark the fillings do not touch, so its '2' must survive them.
        // Extraction, code 13, wipes the tooth's block and leaves only byte 0 set.
        if (chartCode != 13)
            want[3] = u'2';
        QCOMPARE(text.mid(block, 40), want);
        QCOMPARE(text.at(0), block == 0 ? text.at(0) : QChar(u'5'));
        // The other dentition is untouched.
        QCOMPARE(primary ? chart.PermanentText() : chart.PrimaryText(), stored);
    }

    void nothingIsMarkedForOtherTeeth_data()
    {
        QTest::addColumn<QString>("tooth");
        // Covers the numbers just outside 1 to 32, a lower-case letter, a letter past the primary
        // range, empty text and a number with trailing text.
        for (const char *tooth : {"0", "33", "k", "Z", "", "1a"})
            QTest::newRow(tooth) << QString::fromLatin1(tooth);
    }

    void nothingIsMarkedForOtherTeeth()
    {
        QFETCH(QString, tooth);
        TDentalChart chart;
        chart.Mark(2, tooth, QStringLiteral("MOD"));
        QVERIFY(chart.PermanentText().isEmpty());
        QVERIFY(chart.PrimaryText().isEmpty());
    }

    void clicks_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("tooth");
        QTest::addColumn<int>("side");
        // Side 1 is mesial and 3 is distal. At x 94 the click goes to column 2, not column 3, and
        // being on the right of tooth 2 it is mesial.
        QTest::newRow("midway between columns 2 and 3") << 94 << 100 << 2 << 1;
        // The lower jaw is numbered back from right to left, so a column's lower tooth is 33 minus
        // its upper one: 33 - 2 = 31.
        QTest::newRow("the same below the jaw line") << 94 << 200 << 31 << 1;
        QTest::newRow("left of tooth 2 is distal") << 76 << 100 << 2 << 3;
        QTest::newRow("y 154 is still upper") << 283 << 154 << 8 << 1;
        // Past the midline the sides swap: left of a tooth is mesial from column 9 on, while it is
        // distal in columns 1 to 8.
        QTest::newRow("left of tooth 9 is mesial") << 317 << 40 << 9 << 1;
        QTest::newRow("right of tooth 24 is distal") << 319 << 300 << 24 << 3;
        QTest::newRow("far left") << 0 << 0 << 1 << 3;
        QTest::newRow("far right") << 602 << 309 << 17 << 3;
    }

    void clicks()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, tooth);
        QFETCH(int, side);
        const TToothHit hit = TDentalChart::ToothAt(x, y);
        QCOMPARE(hit.Tooth, tooth);
        QCOMPARE(hit.Side, side);
    }

    void tools_data()
    {
        QTest::addColumn<QByteArray>("before"); // tooth 3's 40 bytes
        QTest::addColumn<int>("tool");
        QTest::addColumn<bool>("plan");
        QTest::addColumn<QByteArray>("after");

        const QByteArray blank(40, 0);
        // Builds a tooth's 40 bytes from offset and value pairs, all others zero, so each row
        // names only the bytes that matter.
        const auto with = [&](std::initializer_list<std::pair<int, int>> bytes) {
            QByteArray tooth = blank;
            for (const auto &[k, v] : bytes)
                tooth[k] = char(v);
            return tooth;
        };
        const QByteArray crownPlannedFilled = with({{22, 1}, {11, 1}, {16, 1}});
        QTest::newRow("extraction replaces everything")
            << crownPlannedFilled << int(TChartTool::Extraction) << false << with({{0, 1}});
        QTest::newRow("planned extraction replaces everything")
            << crownPlannedFilled << int(TChartTool::Extraction) << true << with({{20, 1}});
        // Taking a mark back clears that mark alone. The planned crown at byte 22 stays, although
        // setting an extraction would have wiped it.
        QTest::newRow("extraction again takes it back")
            << with({{0, 1}, {22, 1}}) << int(TChartTool::Extraction) << false << with({{22, 1}});
        QTest::newRow("implant replaces everything")
            << crownPlannedFilled << int(TChartTool::Implant) << true << with({{21, 1}});
        // The two directions differ: completing a crown moves it from byte 22 to byte 2, while
        // planning one leaves a completed crown in place, as the next row shows.
        QTest::newRow("completed crown leaves the plan")
            << with({{22, 1}}) << int(TChartTool::Crown) << false << with({{2, 1}});
        QTest::newRow("planned crown keeps the completed one")
            << with({{2, 1}}) << int(TChartTool::Crown) << true << with({{2, 1}, {22, 1}});
        QTest::newRow("crown again takes it back")
            << with({{2, 1}, {22, 1}}) << int(TChartTool::Crown) << false << with({{22, 1}});
        QTest::newRow("endodontic") << blank << int(TChartTool::Endodontic) << false
                                    << with({{3, 1}});
        QTest::newRow("veneer") << blank << int(TChartTool::Veneer) << true << with({{25, 1}});
        QTest::newRow("impaction") << blank << int(TChartTool::Impaction) << false
                                   << with({{6, 1}});
        QTest::newRow("abscess") << blank << int(TChartTool::Abscess) << false << with({{7, 1}});
        QTest::newRow("apicoectomy") << blank << int(TChartTool::Apicoectomy) << false
                                     << with({{8, 1}});
        // Byte 4 marks the bridge and byte 9 the side clicked, 3 here. A pontic uses byte 4 too
        // but leaves byte 9 at zero, which is what tells the two apart.
        QTest::newRow("abutment keeps the side clicked")
            << with({{24, 1}}) << int(TChartTool::BridgeAbutment) << false
            << with({{4, 1}, {9, 3}});
        QTest::newRow("abutment again clears it")
            << with({{4, 1}, {9, 3}}) << int(TChartTool::BridgeAbutment) << false << blank;
        QTest::newRow("pontic replaces everything and has no side")
            << with({{2, 1}, {9, 3}}) << int(TChartTool::BridgePontic) << false
            << with({{4, 1}});
        // Clearing ignores the plan flag: it is true here, yet the completed filling at bytes 11
        // and 16 goes as well.
        QTest::newRow("clear tooth symbols") << crownPlannedFilled << int(TChartTool::ClearTooth)
                                             << true << blank;
        QTest::newRow("no tool") << crownPlannedFilled << int(TChartTool::None) << false
                                 << crownPlannedFilled;
    }

    void tools()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, tool);
        QFETCH(bool, plan);
        QFETCH(QByteArray, after);
        QByteArray chart(TDentalChart::Size, 0);
        chart.replace(2 * 40, 40, before);
        Set(chart, 4, 0); // a neighbour stays as it is
        // The last argument is the clicked side. Every row passes 3, so the rows without byte 9
        // also show that those tools do not store it.
        TDentalChart::ApplyTool(chart, 3, TChartTool(tool), plan, 3);
        QCOMPARE(Tooth(chart, 3), after);
        QCOMPARE(Tooth(chart, 4).at(0), char(1));
    }

    void surfaces()
    {
        QByteArray chart(TDentalChart::Size, 0);
        // Planned amalgam on the occlusal surface of tooth 8, then a completed sealant on
        // the mesial and occlusal surfaces.
        TDentalChart::SetSurfaces(chart, 8, true, {false, true, false, false, false}, 0);
        QString text = TDentalChart::Text(chart);
        QCOMPARE(text.at(311), u'1');
        QCOMPARE(text.at(316), u'0');
        // The ticks run mesial, occlusal and on in byte order from 10. The material, 2 here, is
        // written for each ticked surface, hence "11" at 290 and "22" at 295.
        TDentalChart::SetSurfaces(chart, 8, false, {true, true, false, false, false}, 2);
        text = TDentalChart::Text(chart);
        QCOMPARE(text.mid(290, 2), QStringLiteral("11"));
        QCOMPARE(text.mid(295, 2), QStringLiteral("22"));
        QCOMPARE(text.at(311), u'0'); // recorded as done, it left the plan
        const auto ticked = TDentalChart::RestoredSurfaces(chart, 8, false);
        QVERIFY(ticked[0] && ticked[1] && !ticked[2] && !ticked[3] && !ticked[4]);
        // OK with no box ticked removes the surfaces (the materials stay behind unused).
        TDentalChart::SetSurfaces(chart, 8, false, {}, 0);
        QVERIFY(!TDentalChart::RestoredSurfaces(chart, 8, false)[0]);
        QCOMPARE(Tooth(chart, 8).mid(10, 5), QByteArray(5, 0));
    }

    void incisalTeeth()
    {
        QList<int> incisal;
        for (int tooth = 1; tooth <= 32; ++tooth)
            if (TDentalChart::Incisal(tooth))
                incisal << tooth;
        // These are the six front teeth of each jaw, with both end teeth included; 5, 12, 21 and
        // 28 fall outside.
        QCOMPARE(incisal, QList<int>({6, 7, 8, 9, 10, 11, 22, 23, 24, 25, 26, 27}));
    }

    void perioReport()
    {
        QByteArray perio(TDentalChart::PerioSize, 0);
        QVERIFY(TDentalChart::PerioReport(perio).isEmpty());
        // Readings are at (tooth - 1) * 7 + k, so tooth 3's lingual depth is byte 18. Zero
        // readings give no line, and a tooth with none gets no heading.
        perio[2 * 7 + 4] = 4; // tooth 3, lingual
        QCOMPARE(TDentalChart::PerioReport(perio),
                 QStringLiteral("Tooth 3\r\n  Lingual pocket depth: 4\r\n"));
        perio[4 * 7 + 6] = 2; // tooth 5, mobility
        perio[4 * 7 + 2] = 3; // tooth 5, mesial-facial
        // Mobility is printed ahead of the depths although it is the last of the tooth's 7 bytes,
        // so the report does not follow storage order.
        QCOMPARE(TDentalChart::PerioReport(perio),
                 QStringLiteral("Tooth 3\r\n  Lingual pocket depth: 4\r\n"
                                "Tooth 5\r\n  Mobility: 2\r\n  Mesical facial pocket depth: 3\r\n"));
    }
};

// Runs the tests without creating an application object, so what they call must not depend on one.
QTEST_APPLESS_MAIN(TstDentalChart)
#include "tst_dentalchart.moc"
