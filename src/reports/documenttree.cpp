#include "reports/documenttree.h"

#include "reports/reportform.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

constexpr int FolderRole = Qt::UserRole + 1;

TDocumentPrinter &Printer()
{
    static TDocumentPrinter printer;
    return printer;
}

void CollectChecked(const QTreeWidgetItem *node, QList<const QTreeWidgetItem *> &nodes)
{
    if (node->childCount() == 0) {
        if (DocumentNodeState(node) == 2)
            nodes.append(node);
        return;
    }
    for (int i = 0; i < node->childCount(); ++i)
        CollectChecked(node->child(i), nodes);
}

} // namespace

int DocumentNodeState(const QTreeWidgetItem *node)
{
    switch (node->checkState(0)) {
    case Qt::Checked:
        return 2;
    case Qt::PartiallyChecked:
        return 3;
    default:
        return 1;
    }
}

QString DocumentNodeFolder(const QTreeWidgetItem *node)
{
    return node->data(0, FolderRole).toString();
}

void LoadDocumentTree(QTreeWidget *tree, const QString &folder)
{
    FreeDocumentTree(tree);
    AddDocumentFolder(tree, nullptr, folder);
}

void AddDocumentFolder(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &folder)
{
    // The file system's own order, as the folder lists its entries.
    QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        const bool isFolder = info.isDir();
        if (!isFolder && !info.fileName().toUpper().endsWith(QLatin1String(".RTF")))
            continue;
        auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        node->setText(0, info.fileName());
        node->setData(0, FolderRole, folder);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        node->setCheckState(0, Qt::Unchecked);
        if (isFolder)
            AddDocumentFolder(tree, node, folder + info.fileName() + u'/');
    }
}

void FreeDocumentTree(QTreeWidget *tree)
{
    // The nodes own their data: clearing the tree frees both.
    tree->clear();
}

bool AnyDocumentChecked(const QTreeWidget *tree)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if (DocumentNodeState(*it) > 1)
            return true;
    return false;
}

void PrintCheckedDocuments(const QTreeWidget *tree, TReportForm &report)
{
    if (!AnyDocumentChecked(tree))
        return;
    if (!report.Preview)
        report.EndPage();
    QList<const QTreeWidgetItem *> nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        CollectChecked(tree->topLevelItem(i), nodes);
    for (const QTreeWidgetItem *node : std::as_const(nodes)) {
        // A folder holds nothing to print, even when it has no documents in it.
        if (QFileInfo(DocumentNodeFolder(node) + node->text(0)).isDir())
            continue;
        PrintDocumentNode(node, report);
    }
}

void PrintDocumentNode(const QTreeWidgetItem *node, TReportForm &report)
{
    const QString path = DocumentNodeFolder(node) + node->text(0);
    if (Printer())
        Printer()(report, path);
    else
        report.PrintRichTextFile(path);
}

void SetDocumentPrinter(TDocumentPrinter printer)
{
    Printer() = std::move(printer);
}
