#pragma once

#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class TReportForm;

// The check trees of a practice's rich-text documents (the patient handouts and the HIPAA
// forms) that the encounter print dialog, the HIPAA requests and the statements offer to
// print with their run. Every node is a file or folder name; it keeps the path of the folder
// it lies in (ending with the path delimiter) and a state: 1 unchecked, 2 checked, 3 partly
// checked (a folder with some of its entries checked).

// The node's state from its check mark.
int DocumentNodeState(const QTreeWidgetItem *node);
// The folder path a node keeps.
QString DocumentNodeFolder(const QTreeWidgetItem *node);

// Empties the tree and fills it from the folder (a missing folder gives an empty tree).
void LoadDocumentTree(QTreeWidget *tree, const QString &folder);
// Adds the folder's rich-text files (".RTF" in any case) and subfolders under the parent
// (at the top level when it is null), unchecked, each subfolder filled at once.
void AddDocumentFolder(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &folder);
// Frees the data of every node and empties the tree.
void FreeDocumentTree(QTreeWidget *tree);
// True when any node is checked or partly checked.
bool AnyDocumentChecked(const QTreeWidget *tree);
// Prints every checked node without entries into the report run, in the tree's order; when
// the run is printing (not previewing) the current page is ended first. Nothing when no
// node is checked.
void PrintCheckedDocuments(const QTreeWidget *tree, TReportForm &report);
// Prints the node's file (its folder path followed by its name) as a rich-text document.
void PrintDocumentNode(const QTreeWidgetItem *node, TReportForm &report);

// How a document reaches the report run; unset, through TReportForm::PrintRichTextFile.
// Tests put a recorder here.
using TDocumentPrinter = std::function<void(TReportForm &report, const QString &path)>;
void SetDocumentPrinter(TDocumentPrinter printer);
