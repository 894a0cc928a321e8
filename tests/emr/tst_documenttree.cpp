/*
 * Builds a small folder of sample files under DataRoot, loads it into tree widgets and checks the
 * listing, the check states and the paths passed on for printing. A recording callback stands in
 * for the document printer, so each print run ends up as paths in a shared list that is emptied
 * before every test. The tests share the files on disk, and the last one adds a document that an
 * earlier one must not find.
 */
#include "emrfixture.h"
#include "../reports/reportfixture.h"

#include "emr/printvisitform.h"
#include "reports/documenttree.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

// The check trees of the practice's handouts and HIPAA forms: what a folder shows, and what
// a print run is handed.

namespace {

bool Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("{\\rtf1 x}") > 0;
}

// Sorts the labels, so comparisons don't depend on the order of the tree. A null parent reads the
// top level; otherwise only direct children are read.
QStringList Texts(const QTreeWidget &tree, QTreeWidgetItem *parent = nullptr)
{
    QStringList texts;
    const int count = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < count; ++i)
        texts << (parent ? parent->child(i) : tree.topLevelItem(i))->text(0);
    texts.sort();
    return texts;
}

QTreeWidgetItem *Node(const QTreeWidget &tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found =
        tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TstDocumentTree : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    QStringList m_printed;

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        const QString handouts = DataRoot + QStringLiteral("Handouts/");
        QVERIFY(Touch(handouts + QStringLiteral("a.rtf")));
        // Has to stay out of the listing: folderListing expects only a.rtf, empty and sub at the
        // top level.
        QVERIFY(Touch(handouts + QStringLiteral("b.txt")));
        QVERIFY(Touch(handouts + QStringLiteral("sub/C.RTF")));
        QVERIFY(QDir().mkpath(handouts + QStringLiteral("empty")));
        // The callback captures this, so cleanupTestCase replaces it with an empty one.
        SetDocumentPrinter([this](TReportForm &, const QString &path) { m_printed << path; });
    }
    void cleanupTestCase()
    {
        SetDocumentPrinter({});
        m_fx.Stop();
    }
    void init() { m_printed.clear(); }

    void folderListing()
    {
        QTreeWidget tree;
        LoadDocumentTree(&tree, DataRoot + QStringLiteral("Handouts/"));
        QCOMPARE(Texts(tree), (QStringList{"a.rtf", "empty", "sub"}));
        QTreeWidgetItem *sub = Node(tree, QStringLiteral("sub"));
        QVERIFY(sub);
        QCOMPARE(Texts(tree, sub), QStringList{"C.RTF"});
        QCOMPARE(DocumentNodeFolder(sub->child(0)), DataRoot + QStringLiteral("Handouts/sub/"));
        // A freshly loaded, unchecked document reports 1; printingCheckedDocuments sees 2 once it
        // is checked.
        QCOMPARE(DocumentNodeState(sub->child(0)), 1);

        // Loading again replaces; a missing folder gives an empty tree.
        LoadDocumentTree(&tree, DataRoot + QStringLiteral("Handouts/"));
        QCOMPARE(tree.topLevelItemCount(), 3);
        // Relies on Qt Test running slots in declaration order: dialogTrees puts Privacy.Rtf here
        // later, and running it first would make this count 1.
        LoadDocumentTree(&tree, DataRoot + QStringLiteral("HIPAA/"));
        QCOMPARE(tree.topLevelItemCount(), 0);
        QVERIFY(!AnyDocumentChecked(&tree));
    }

    void printingCheckedDocuments()
    {
        QTreeWidget tree;
        LoadDocumentTree(&tree, DataRoot + QStringLiteral("Handouts/"));
        QPointer<TReportForm> report = NewTestReportForm(false);
        // Later counts are compared with this starting value, so the report may already have
        // pages.
        const int pages = report->PageCount;
        PrintCheckedDocuments(&tree, *report);
        QVERIFY(!AnyDocumentChecked(&tree));
        QCOMPARE(report->PageCount, pages);
        QVERIFY(m_printed.isEmpty());

        Node(tree, QStringLiteral("a.rtf"))->setCheckState(0, Qt::Checked);
        QVERIFY(AnyDocumentChecked(&tree));
        PrintCheckedDocuments(&tree, *report);
        QCOMPARE(report->PageCount, pages + 1);
        QCOMPARE(m_printed, QStringList{DataRoot + QStringLiteral("Handouts/a.rtf")});

        // A checked folder prints its checked documents; an empty one hands nothing.
        m_printed.clear();
        Node(tree, QStringLiteral("a.rtf"))->setCheckState(0, Qt::Unchecked);
        Node(tree, QStringLiteral("sub"))->setCheckState(0, Qt::Checked);
        Node(tree, QStringLiteral("empty"))->setCheckState(0, Qt::Checked);
        // Only the parent folder was checked, so a 2 here shows that the check reached its child.
        QCOMPARE(DocumentNodeState(Node(tree, QStringLiteral("C.RTF"))), 2);
        report->Preview = true;
        PrintCheckedDocuments(&tree, *report);
        // With Preview set, C.RTF is still handed over, but the count stays where the a.rtf run
        // left it.
        QCOMPARE(report->PageCount, pages + 1);
        QCOMPARE(m_printed, QStringList{DataRoot + QStringLiteral("Handouts/sub/C.RTF")});
        delete report.data();
    }

    // The encounter dialog lists both folders when it is shown.
    void dialogTrees()
    {
        QVERIFY(Touch(DataRoot + QStringLiteral("HIPAA/Privacy.Rtf")));
        TPrintVisitForm form;
        form.FormShow();
        QCOMPARE(Texts(*form.JvgCheckTreeHandouts), (QStringList{"a.rtf", "empty", "sub"}));
        QCOMPARE(Texts(*form.JvgCheckTreeHipaa), QStringList{"Privacy.Rtf"});
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the moc output has to be included below it.
QTEST_MAIN(TstDocumentTree)
#include "tst_documenttree.moc"
