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

std::function<void(const QString &, const QString &, const QStringList &, const QString &,
                   QObject *, TStatementMailDone)>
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

TStatementMailRun::TStatementMailRun() = default;

TStatementMailRun::~TStatementMailRun() = default;

void TReportForm::EmailStatements()
{
    FlushItems();
    if (m_mailRun || !m_pageTable || !m_pageTable->Active() || !FileForm)
        return;
    m_mailRun = std::make_unique<TStatementMailRun>();
    TStatementMailRun &run = *m_mailRun;
    TTable &firm = *FileForm->Firm;
    run.Subject = firm.FieldByName(QStringLiteral("ESTMT_SUB")).AsString();
    run.Body = firm.FieldByName(QStringLiteral("ESTMT_BODY"))
                   .AsString()
                   .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));

    run.Kept = std::move(Controller);
    auto pdf = std::make_unique<TPDFPrintController>(QString());
    run.Device = pdf.get();
    run.Device->PlainWriter = false;
    run.Device->Options.Compress = true;
    run.Device->Options.Use128Bit = true;
    run.Device->Options.Encrypt = true;
    run.Device->Options.AllowPrinting = true;
    run.Device->Options.AllowCopy = true;
    Controller = std::move(pdf);
    run.Zoom = ZoomMode;
    run.Shown = Page;
    run.Pages = PageCount;
    ActiveFontScale = FontScale;
    FindEmailMarks();

    run.Folder =
        std::make_unique<QTemporaryDir>(PrivateOutputFolder() + QStringLiteral("statement-XXXXXX"));
    run.FileName = run.Folder->filePath(QStringLiteral("statement.pdf"));
    run.Device->Options.FileName = run.FileName;
    run.Progress = std::make_unique<TReportProcessForm>(this);
    run.ProgressText = run.Progress->findChild<QLabel *>(QStringLiteral("Label1"));
    run.Progress->show();
    SetPreviewControlsEnabled(false);
    SendNextStatement();
}

void TReportForm::FindEmailMarks()
{
    // The marks first, so that replaying a statement never loses the walk's place; a
    // statement's first row and last page are found in the same walk, so a statement reads
    // only its own rows.
    QList<TStatementMailRun::TMarkPlace> &marks = m_mailRun->Marks;
    TTable &table = *m_pageTable;
    const TField pageField = table.FieldByName(QStringLiteral("PAGE"));
    const TField codeField = table.FieldByName(QStringLiteral("CODE"));
    for (table.First(); !table.Eof(); table.Next()) {
        const int page = int(pageField.AsInteger());
        const bool mark = codeField.AsInteger() == picEmailMark;
        if (!marks.isEmpty()) {
            TStatementMailRun::TMarkPlace &current = marks.last();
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
}

bool TReportForm::WriteStatementBatch()
{
    TStatementMailRun &run = *m_mailRun;
    TTable &table = *m_pageTable;
    TPDFPrintController &device = *run.Device;
    while (run.Folder->isValid() && run.NextMark < run.Marks.size()) {
        // A batch of statements is written as one document in memory, then each is cut
        // out of it as its own protected file: the writer embeds and subsets its fonts
        // once a document, which costs more than a statement's pages do.
        constexpr qsizetype StatementsPerDocument = 25;
        QBuffer written;
        written.open(QIODevice::WriteOnly);
        device.Target = &written;
        device.BeginDoc();
        run.Parts.clear();
        run.NextPart = 0;
        for (; run.NextMark < run.Marks.size() && run.Parts.size() < StatementsPerDocument;
             ++run.NextMark) {
            const TStatementMailRun::TMarkPlace &place = run.Marks.at(run.NextMark);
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
            run.Parts.append({run.NextMark, firstPage, device.PagesInDocument() - firstPage});
        }
        if (device.IsPrinting())
            device.EndDoc();
        device.Target = nullptr;
        if (run.Parts.isEmpty())
            continue;
        run.Document = std::make_unique<TPdfParts>(written.data());
        if (run.Document->Error().isEmpty())
            return true;
        run.Parts.clear();
        TranslatedMessageDlg(run.Document->Error(), mtError, mbOK);
    }
    return false;
}

void TReportForm::SendNextStatement()
{
    TStatementMailRun &run = *m_mailRun;
    while (!run.Progress->Cancelled) {
        if (run.NextPart >= run.Parts.size() && !WriteStatementBatch())
            break;
        const TStatementMailRun::TPart &part = run.Parts.at(run.NextPart++);
        const TStatementMailRun::TMarkPlace &place = run.Marks.at(part.Mark);
        const TEmailMark mark = SplitEmailMark(place.Text);
        if (run.ProgressText)
            run.ProgressText->setText(QStringLiteral("Sending statement %1 of %2")
                                          .arg(part.Mark + 1)
                                          .arg(run.Marks.size()));
        run.Device->Options.Password = EmailMarkPassword(place.Item);
        const QString error =
            run.Document->WritePart(part.FirstPage, part.Pages, run.Device->Options);
        if (!error.isEmpty()) {
            TranslatedMessageDlg(error, mtError, mbOK);
            continue;
        }
        if (!SendStatementMail) {
            QFile::remove(run.FileName);
            continue;
        }
        SendStatementMail(
            mark.Address, run.Subject, run.Body, run.FileName, &run.Answers,
            [this, mark](bool sent, const QString &error) { StatementMailed(mark, sent, error); });
        return;
    }
    EndStatementMail();
}

void TReportForm::StatementMailed(const TEmailMark &mark, bool sent, const QString &error)
{
    TStatementMailRun &run = *m_mailRun;
    QFile::remove(run.FileName);
    if (sent) {
        run.Lines << mark.Kind + u' ' + mark.Account + u' ' + mark.Address;
        ++run.Sent;
    } else if (!error.isEmpty()) {
        TranslatedMessageDlg(error, mtError, mbOK);
    }
    // From the event loop: a sender that answers before it returns does not pile one
    // statement's send on the other's, and the run is never ended inside its own answer.
    QMetaObject::invokeMethod(this, &TReportForm::SendNextStatement, Qt::QueuedConnection);
}

void TReportForm::EndStatementMail()
{
    const std::unique_ptr<TStatementMailRun> run = std::move(m_mailRun);
    run->Progress->hide();
    Controller = std::move(run->Kept);
    PageCount = run->Pages;
    Page = run->Shown;
    if (m_previewReady) {
        SetPreviewZoom(run->Zoom);
        ShowPreviewPage();
    }
    SetPreviewControlsEnabled(true);
    ShowEmailResults(run->Sent, run->Lines);
    if (run->CloseAfter)
        close();
}
