// "Email Statements...": a statement run cut at its e-mail marks, each statement written
// as its own protected PDF and sent through the practice's mail server.

#include "reports/statementmail.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/systemroutines.h"
#include "reports/pdfoutput.h"
#include "reports/printcontroller.h"
#include "reports/reportform.h"
#include "reports/reportprocessform.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

std::function<bool(const QString &, const QString &, const QStringList &, const QString &)>
    SendStatementMail;

TEmailMark SplitEmailMark(const QString &text)
{
    TEmailMark mark;
    mark.Kind = text.left(1);
    const QString rest = text.mid(2);
    const qsizetype bar = rest.indexOf(u'|');
    mark.Account = bar < 0 ? rest : rest.left(bar);
    mark.Address = bar < 0 ? QString() : rest.mid(bar + 1);
    return mark;
}

// ---------------------------------------------------------------------------------------
// Results

TEmailResultForm::TEmailResultForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EmailResultForm"));
    setWindowTitle(QStringLiteral("Email Results"));
    auto *label = new QLabel(QStringLiteral("Sent"), this);
    label->setObjectName(QStringLiteral("Label1"));
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    BitBtnPrint = new QPushButton(QStringLiteral("&Print"), this);
    BitBtnPrint->setObjectName(QStringLiteral("BitBtnPrint"));
    BitBtnClose = new QPushButton(QStringLiteral("&Close"), this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
    auto *top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(LabelCount);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(BitBtnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(480, 360);
    connect(BitBtnPrint, &QPushButton::clicked, this, &TEmailResultForm::BitBtnPrintClick);
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { done(0); });
}

void TEmailResultForm::BitBtnPrintClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (ExecModalDialog(dialog) == QDialog::Accepted)
        PrintStrings(Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts));
}

void ShowEmailResults(int count, const QStringList &lines)
{
    TEmailResultForm window;
    window.LabelCount->setText(QString::number(count));
    window.Memo1->setPlainText(lines.join(u'\n'));
    ExecModalDialog(window);
}

// ---------------------------------------------------------------------------------------
// The run

void TReportForm::PrintPageRange(int lastPage)
{
    TPrintController &device = *Controller;
    TTable &table = *m_pageTable;
    device.BeginDoc(); // or goes on with the document begun for earlier statements
    m_printReplay = true;
    HorizontalOffset = 0; // the stored columns hold it already
    bool firstPage = true;
    for (; !table.Eof(); table.Next()) {
        const int page = int(table.FieldByName(QStringLiteral("PAGE")).AsInteger());
        if (page > lastPage)
            break;
        const int code = int(table.FieldByName(QStringLiteral("CODE")).AsInteger());
        // The next statement's mark may lie within this statement's last page.
        if (code == picEmailMark || (code == picPageEnd && !device.PageStarted()))
            continue;
        if (!device.PageStarted()) {
            device.StartPage();
            if (firstPage) {
                SetPageMetrics();
                Row = 0;
                LineFontSize = 0;
                firstPage = false;
            }
        }
        if (code == picPageEnd) {
            // The last page is closed below; ending it here would open an empty one.
            if (page == lastPage)
                break;
            EndPage();
        } else {
            ReplayItem(true);
        }
    }
    if (Row > 0 && Row != BottomLimit)
        PrintFooter();
    if (device.PageStarted())
        device.EndPage();
    m_printReplay = false;
}

void TReportForm::EmailStatements()
{
    FlushItems();
    if (!m_pageTable || !m_pageTable->Active() || !FileForm)
        return;
    TTable &firm = *FileForm->Firm;
    const QString subject = firm.FieldByName(QStringLiteral("ESTMT_SUB")).AsString();
    const QStringList body = firm.FieldByName(QStringLiteral("ESTMT_BODY"))
                                 .AsString()
                                 .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));

    std::unique_ptr<TPrintController> kept = std::move(Controller);
    auto pdf = std::make_unique<TPDFPrintController>(QString());
    TPDFPrintController &device = *pdf;
    device.PlainWriter = false;
    device.Options.Compress = true;
    device.Options.Use128Bit = true;
    device.Options.Encrypt = true;
    device.Options.AllowPrinting = true;
    device.Options.AllowCopy = true;
    Controller = std::move(pdf);
    const int zoom = ZoomMode;
    const int shown = Page;
    const int pages = PageCount;
    ActiveFontScale = FontScale;

    // The marks first, so that replaying a statement never loses the walk's place.
    // Each statement's first row (the row after its mark) and last page (that of the last
    // row before the next mark, or of the next mark when it follows at once) are found in
    // the same walk, so a statement reads only its own rows.
    struct TMarkPlace
    {
        qint64 Item;
        QString Text;
        TBookmark First = 0; // none: the mark is the last row
        int LastPage = 0;
    };
    QList<TMarkPlace> marks;
    TTable &table = *m_pageTable;
    const TField pageField = table.FieldByName(QStringLiteral("PAGE"));
    const TField codeField = table.FieldByName(QStringLiteral("CODE"));
    for (table.First(); !table.Eof(); table.Next()) {
        const int page = int(pageField.AsInteger());
        const bool mark = codeField.AsInteger() == picEmailMark;
        if (!marks.isEmpty()) {
            TMarkPlace &current = marks.last();
            if (current.First == 0) {
                current.First = table.GetBookmark();
                current.LastPage = page;
            } else if (!mark) {
                current.LastPage = page;
            }
        }
        if (mark)
            marks.append({table.FieldByName(QStringLiteral("ITEM")).AsInteger(),
                          table.FieldByName(QStringLiteral("TEXT")).AsString()});
    }

    TReportProcessForm progress(this);
    QLabel *progressText = progress.findChild<QLabel *>(QStringLiteral("Label1"));
    progress.show();
    int sent = 0;
    QStringList lines;
    // Each statement is a file of its own, named as it is attached, in a folder only this
    // user can read; it goes when its mail has gone.
    QTemporaryDir folder(PrivateOutputFolder() + QStringLiteral("statement-XXXXXX"));
    const QString fileName = folder.filePath(QStringLiteral("statement.pdf"));
    device.Options.FileName = fileName;
    struct TPart
    {
        qsizetype Mark;
        int FirstPage;
        int Pages;
    };
    qsizetype n = 0;
    while (folder.isValid() && n < marks.size() && !progress.Cancelled) {
        // A batch of statements is written as one document in memory, then each is cut
        // out of it as its own protected file: the writer embeds and subsets its fonts
        // once a document, which costs more than a statement's pages do.
        constexpr qsizetype StatementsPerDocument = 25;
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        device.Target = &written;
        device.BeginDoc();
        QList<TPart> parts;
        for (; n < marks.size() && parts.size() < StatementsPerDocument; ++n) {
            const TMarkPlace &place = marks.at(n);
            if (SplitEmailMark(place.Text).Address.isEmpty() || place.First == 0)
                continue;
            // The statement before mostly stops on its last page's end, just before this
            // one's mark: stepping over the two goes on with the rows the cursor has read
            // ahead, where a seek would start reading again.
            for (int step = 0; step < 2 && !table.Eof() && table.GetBookmark() != place.First;
                 ++step)
                table.Next();
            const bool standing = !table.Eof() && table.GetBookmark() == place.First;
            if (!standing && !table.GotoBookmark(place.First))
                continue;
            device.StartPart();
            const int firstPage = device.PagesInDocument();
            PrintPageRange(place.LastPage);
            if (device.PagesInDocument() == firstPage) {
                // A statement without items still becomes a readable file of a blank page.
                device.StartPage();
                device.EndPage();
            }
            parts.append({n, firstPage, device.PagesInDocument() - firstPage});
        }
        if (device.IsPrinting())
            device.EndDoc();
        device.Target = nullptr;
        if (parts.isEmpty())
            continue;
        TPdfParts document(written.data());
        if (!document.Error().isEmpty()) {
            TranslatedMessageDlg(document.Error(), mtError, mbOK);
            continue;
        }
        for (const TPart &part : std::as_const(parts)) {
            if (progress.Cancelled)
                break;
            const TEmailMark mark = SplitEmailMark(marks.at(part.Mark).Text);
            if (progressText)
                progressText->setText(QStringLiteral("Sending statement %1 of %2")
                                          .arg(part.Mark + 1)
                                          .arg(marks.size()));
            device.Options.Password = EmailMarkPassword(marks.at(part.Mark).Item);
            const QString error = document.WritePart(part.FirstPage, part.Pages, device.Options);
            if (!error.isEmpty()) {
                TranslatedMessageDlg(error, mtError, mbOK);
                continue;
            }
            const bool mailed =
                SendStatementMail && SendStatementMail(mark.Address, subject, body, fileName);
            QFile::remove(fileName);
            if (mailed) {
                lines << mark.Kind + u' ' + mark.Account + u' ' + mark.Address;
                ++sent;
            }
        }
    }
    progress.hide();

    Controller = std::move(kept);
    PageCount = pages;
    Page = shown;
    if (m_previewReady) {
        SetPreviewZoom(zoom);
        ShowPreviewPage();
    }
    ShowEmailResults(sent, lines);
}
