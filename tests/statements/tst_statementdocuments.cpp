/*
 * Checks the document trees of the statement window from listing to printing, against files
 * written under the practice's data folder. The single case first compares what the handout tree
 * shows, then changes tabs to see which tree is read again, and last ticks one document and
 * previews a statement. A printer function set by the test stands in for the real document
 * printing: it notes the path and the texts the report already holds, which proves the order. That
 * function and the pinned clock are global, so both are taken off again at the end.
 */
#include "statementfixture.h"

#include "data/globals.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "reports/documenttree.h"
#include "statements/printcustomstatementform.h"
#include "statements/statementsforms.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTreeWidget>
#include <QtTest>

// The statement window's handout tree: it lists the practice's documents and prints the
// checked ones into the run, after the statement they go with.

namespace {

const QDate kToday(2026, 7, 15);

bool Touch(const QString &path)
{
    // Opening a file for writing does not create its folder, so folders such as Handouts/Kids are
    // made first. The answer is false when the file cannot be opened or nothing is written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("{\\rtf1 x}") > 0;
}

} // namespace

class TstStatementDocuments : public QObject
{
    Q_OBJECT

    TReportPractice m_practice;

    void Add(TTable &shared, const QVariantMap &values) { AddThroughOwnCursor(shared, values); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        SetDateClock([] { return kToday; });
        // The registry is emptied before the two registrations, so that it starts with just these
        // windows.
        ResetFormRegistry();
        RegisterContactList();
        RegisterStatementForms();
    }
    void cleanupTestCase()
    {
        // Also taken off here because a failed check leaves the test before its own reset, and the
        // function refers to variables local to that test.
        SetDocumentPrinter({});
        SetDateClock({});
        m_practice.Stop();
    }

    void handoutPrintsAfterTheStatement()
    {
        const QString handouts = DataRoot + QStringLiteral("Handouts/");
        // Three files try the listing: a plain RTF, a text file that must stay out, and an RTF
        // with an upper-case ending inside a subfolder.
        QVERIFY(Touch(handouts + QStringLiteral("Diet.rtf")));
        QVERIFY(Touch(handouts + QStringLiteral("notes.txt")));
        QVERIFY(Touch(handouts + QStringLiteral("Kids/Sleep.RTF")));

        TFileForm &data = *FileForm;
        // The template prints the single word TOTAL at the end of the statement; finding it later
        // shows that the statement was already printed.
        Add(*data.ReportHeader,
            {{"CODE", "STMT1"}, {"TYPE", "S"}, {"DESC", "STMT1"},
             {"FORMDATA", Fonts() + "[STATEMENTTOTAL]\n[\"TOTAL\",0,0,3,,1];\n[END]\n"}});
        Add(*data.Patient, {{"CODE", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                            {"LASTNAME", "P1"}, {"FIRSTNAME", "Ann"}});
        Add(*data.Code, {{"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"DESC", "Office visit"}});
        Add(*data.Invoice, {{"INVOICE", 1}, {"CLIENT", "P1"}, {"DATE", kToday.addDays(-3)},
                            {"BILL_PAT", true}, {"EMPLOYEE", "DR1"},
                            {"BALANCE", Amount("20.00")}});
        Add(*data.Tran, {{"INVOICE", 1}, {"CLIENT", "P1"}, {"PATIENT", "P1"}, {"CODE", "OV"},
                         {"DATE", kToday.addDays(-3)}, {"EXTENDED", Amount("20.00")},
                         {"AMOUNT", Amount("20.00")}, {"DESC", "Office visit"},
                         {"EMPLOYEE", "DR1"}});

        TPrintCustomStatementForm *form = OpenStatementWindow(false);
        QVERIFY(form);
        QTreeWidget *tree = form->JvgCheckTreeHandouts;
        QStringList top;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            top << tree->topLevelItem(i)->text(0);
        // Sorted because the order in the tree is not what is tested.
        top.sort();
        QCOMPARE(top, (QStringList{"Diet.rtf", "Kids"}));
        // Nothing has been written under HIPAA/ yet, so that tree starts empty.
        QCOMPARE(form->JvgCheckTreeHipaa->topLevelItemCount(), 0);

        // Changing tabs shows documents added since, in a tree where nothing is ticked; a
        // tree with a ticked document keeps it.
        QVERIFY(Touch(DataRoot + QStringLiteral("HIPAA/Consent.rtf")));
        tree->findItems(QStringLiteral("Kids"), Qt::MatchExactly).first()->setCheckState(
            0, Qt::Checked);
        QVERIFY(Touch(handouts + QStringLiteral("Later.rtf")));
        QTabWidget *tabs = form->PageControl1;
        // The remainder wraps the last tab round to the first, so the index changes wherever the
        // window opened.
        tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count());
        QCOMPARE(form->JvgCheckTreeHipaa->topLevelItemCount(), 1);
        // Still Diet.rtf and Kids: Later.rtf is not listed because the ticked Kids kept this tree
        // from being read again.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QVERIFY(AnyDocumentChecked(tree));
        // Unticked so that the run below prints Diet.rtf alone and not the document inside Kids.
        tree->findItems(QStringLiteral("Kids"), Qt::MatchExactly).first()->setCheckState(
            0, Qt::Unchecked);
        QVERIFY(QFile::remove(handouts + QStringLiteral("Later.rtf")));

        // What the run had printed when the document was handed to it.
        QStringList printed;
        QStringList before;
        SetDocumentPrinter([&](TReportForm &report, const QString &path) {
            printed << path;
            for (const TStoredItem &item : StoredItems(report))
                if (item.code == picText && !item.text.isEmpty())
                    before << item.text;
        });
        tree->findItems(QStringLiteral("Diet.rtf"), Qt::MatchExactly).first()->setCheckState(
            0, Qt::Checked);
        form->MaskEditForm->setText(QStringLiteral("STMT1"));
        // Cleared before the run, so that a report found afterwards belongs to this preview.
        ReportForm = nullptr;
        form->BitBtnPreviewClick();
        // Removed as soon as the run is over, since the function writes into the two lists above.
        SetDocumentPrinter({});
        QCOMPARE(printed, QStringList{handouts + QStringLiteral("Diet.rtf")});
        QVERIFY2(before.contains(QStringLiteral("TOTAL")), qPrintable(before.join(u'|')));
        if (QPointer<TReportForm> report = ReportForm)
            report->close();
        form->close();
        // The test does not return to an event loop here, so the deletion posted by closing the
        // window is carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TstStatementDocuments)
#include "tst_statementdocuments.moc"
