#pragma once

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TFieldBinder;

// The notes page of a file window: the memo of its record, with import and export of a
// text file, spelling and print under it.
struct TNotesPage
{
    QWidget *Page = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QPushButton *ButtonImport = nullptr;
    QPushButton *ButtonExport = nullptr;
    QPushButton *ButtonSpelling = nullptr;
    QPushButton *ButtonPrint = nullptr;
};

// Adds the "Not&es" tab to the window's pages and wires import, export and print. An
// imported file goes into the memo at its cursor once beginEdit has put the record into
// edit (false: nothing is imported), and the binder writes it to the record. When the
// spelling may be checked is the window's own rule, so it wires ButtonSpelling itself.
// owner is the window: the dialogs' parent and the connections' context.
TNotesPage AddNotesPage(QWidget *owner, QTabWidget *pages, std::function<bool()> beginEdit,
                        TFieldBinder *binder);

// Checks the spelling of the memo in the spelling window, when there is one.
void CheckNotesSpelling(QPlainTextEdit *memo);
