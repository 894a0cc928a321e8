#include "reportfixture.h"

#include "framework/rtfdocument.h"
#include "reports/richtextpages.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

class TstRichTextPages : public QObject
{
    Q_OBJECT

private:
    TReportPractice m_practice;
    QTemporaryDir m_files;

    QString WriteFile(const QString &name, const QString &text)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toLatin1());
        return path;
    }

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
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    void margins_data()
    {
        QTest::addColumn<QString>("rtf");
        QTest::addColumn<QList<double>>("margins"); // left, top, right, bottom
        QTest::newRow("left and right 1800 twips")
            << "{\\rtf1\\margl1800\\margr1800\\pard x}" << QList<double>{1.25, 1, 1.25, 1};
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
        QCOMPARE(grouped.Text, QStringLiteral("\\pard {a} \\f0 [Page Break] {\\b b} c}"));
        const TFormattedRichText plain
            = FormatRichText(QStringLiteral("{\\rtf1\\pard a\\page b\\pagebb c}"), Fields(false));
        QCOMPARE(plain.Text, QStringLiteral("\\pard a\\f0 [Page Break] b\\pagebb c}"));
    }

    void storedPages()
    {
        const QString three = WriteFile(
            QStringLiteral("three.rtf"),
            QStringLiteral("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard one\\page two\\page three\\par}"));
        TReportForm *form = NewTestReportForm(true);
        QVERIFY(form->StartReport());
        form->Row = 40;
        form->PrintRichTextFile(three);
        QCOMPARE(form->Row, 40);
        const QList<TStoredItem> items = StoredItems(*form);
        QCOMPARE(Codes(items), (QList<int>{2, 5, 2, 5, 2, 5}));
        QCOMPARE(form->Page, 3);
        TTable &table = *form->PageTable();
        QStringList texts;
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
        QCOMPARE(single[1].text, one);
        form->EndReport();
        QImage page = form->findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().toImage();
        bool inked = false;
        for (int y = 0; y < page.height() && !inked; ++y)
            for (int x = 0; x < page.width() && !inked; ++x)
                inked = qGray(page.pixel(x, y)) < 128;
        QVERIFY(inked);
        form->close();
    }
};

QTEST_MAIN(TstRichTextPages)
#include "tst_richtextpages.moc"
