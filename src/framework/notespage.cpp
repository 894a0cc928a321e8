/*
 * Builds a notes tab whose buttons move text between the memo, a file and the printer. Import is
 * the one action here that changes the record, so it alone goes through beginEdit and the binder;
 * export and print just read the memo. The lambdas hold the memo and binder as plain pointers, so
 * both must last as long as the connections to owner.
 */
#include "framework/notespage.h"

#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/formregistry.h"
#include "framework/namedwidgets.h"
#include "framework/spellingform.h"
#include "framework/systemroutines.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

TNotesPage AddNotesPage(QWidget *owner, QTabWidget *pages, std::function<bool()> beginEdit,
                        TFieldBinder *binder)
{
    TNotesPage notes;
    notes.Page = Named<QWidget>(pages, "TabSheetNotes");
    pages->addTab(notes.Page, QStringLiteral("Not&es"));
    QWidget *p = notes.Page;
    notes.Memo = Named<QPlainTextEdit>(p, "DBMemoNotes");
    notes.ButtonImport = NamedButton(p, "ButtonImportNotes", QStringLiteral("&Import"));
    notes.ButtonExport = NamedButton(p, "ButtonExportNotes", QStringLiteral("E&xport"));
    notes.ButtonSpelling = NamedButton(p, "ButtonSpelling", QStringLiteral("&Spelling"));
    notes.ButtonPrint = NamedButton(p, "ButtonPrintNotes", QStringLiteral("&Print"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b :
         {notes.ButtonImport, notes.ButtonExport, notes.ButtonSpelling, notes.ButtonPrint})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *page = new QVBoxLayout(p);
    // The stretch of 1 gives the memo the spare height; the button row keeps its own.
    page->addWidget(notes.Memo, 1);
    page->addLayout(buttons);

    QPlainTextEdit *memo = notes.Memo;
    QObject::connect(notes.ButtonImport, &QPushButton::clicked, owner,
                     [owner, memo, binder, beginEdit = std::move(beginEdit)] {
                         const QString fileName = ChooseFileToOpen(owner);
                         QFile file(fileName);
                         // A cancelled choice gives an empty name and ends here. The file is
                         // opened before beginEdit, so one that cannot be read does not put the
                         // record into edit.
                         if (fileName.isEmpty()
                             || !file.open(QIODevice::ReadOnly | QIODevice::Text))
                             return;
                         if (!beginEdit())
                             return;
                         // Replaces the memo's selection if there is one; the rest of the text
                         // stays.
                         memo->insertPlainText(QString::fromLocal8Bit(file.readAll()));
                         binder->WriteAll();
                     });
    QObject::connect(notes.ButtonExport, &QPushButton::clicked, owner, [owner, memo] {
        const QString fileName = ChooseFileToSave(owner);
        QFile file(fileName);
        // The empty name is tested first because opening for writing creates the file or empties
        // an existing one.
        if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        // The temporary stream flushes when this statement ends, while the file is still open.
        QTextStream(&file) << memo->toPlainText();
    });
    QObject::connect(notes.ButtonPrint, &QPushButton::clicked, owner, [owner, memo] {
        QPrinter printer;
        QPrintDialog dialog(&printer, owner);
        // The dialog stores its choices in printer, so the same object must go on to PrintStrings.
        // Blank lines survive the split: "a", an empty line and "b" make three strings.
        if (ExecModalDialog(dialog) == QDialog::Accepted)
            PrintStrings(memo->toPlainText().split(u'\n'), &printer);
    });
    return notes;
}

void CheckNotesSpelling(QPlainTextEdit *memo)
{
    EnsureRegisteredForm(40);
    // Tested after the registry call, so without a spelling window nothing happens.
    if (SpellingForm)
        SpellingForm->CheckControl(memo);
}
