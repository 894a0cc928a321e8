/*
 * Puts a printer and a PDF file behind one interface, each controller holding the painter that
 * GetCanvas hands out. A document runs from BeginDoc over its pages to EndDoc, and LastError tells
 * how it went. The printer's painter starts in BeginDoc, with page one already open; the PDF's
 * starts in the first StartPage. Printer metrics go through PagePrinter, so that asking for a page
 * size doesn't set up the report's own printer. The PDF is closed by its writer before FinishPdf
 * reads it back.
 */
#include "reports/printcontroller.h"

#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "reports/reportform.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// Owned by the program until the application object goes.
QPrinter *FreshPrinter = nullptr;

// Runs when the application object is destroyed. The null lets PagePrinter make a new printer if
// it is asked again.
void DropFreshPrinter()
{
    delete FreshPrinter;
    FreshPrinter = nullptr;
}

} // namespace

TWinPrintController::TWinPrintController(QPrinter *printer)
    : m_printer(printer)
{}

TWinPrintController::TWinPrintController(TReportForm &form)
    : m_form(&form)
{}

// Takes the printer from the form on the first call and keeps the pointer, so later calls no
// longer ask the form.
QPrinter *TWinPrintController::Printer()
{
    if (!m_printer && m_form)
        m_printer = m_form->Printer();
    return m_printer;
}

// Tries the printer already held, then the form's if it has one, then the shared one. Asking
// HasPrinter first keeps a mere question about the page from setting a printer up.
QPrinter &TWinPrintController::PagePrinter()
{
    if (m_printer)
        return *m_printer;
    if (m_form && m_form->HasPrinter())
        return *Printer();
    if (!FreshPrinter) {
        FreshPrinter = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine(DropFreshPrinter);
    }
    return *FreshPrinter;
}

TWinPrintController::~TWinPrintController()
{
    if (m_painter.isActive())
        m_painter.end();
}

// Adds a page to a running job on every call. BeginDoc has opened page one, so a call for that
// page too would leave a blank sheet in front; PageStarted tells a caller that it is open.
void TWinPrintController::StartPage()
{
    TPrintController::StartPage();
    if (m_painter.isActive())
        m_printer->newPage();
}

void TWinPrintController::BeginDoc()
{
    if (m_painter.isActive())
        return;
    LastError.clear();
    QPrinter *printer = Printer();
    // Without a printer installed Qt has no device to open, and painting goes nowhere.
    if (!printer || !printer->isValid() || !m_painter.begin(printer)) {
        // An empty printer name counts as no printer, even when it was begin that failed. After
        // either error the painter stays inactive, so IsPrinting answers false.
        LastError = !printer || !printer->isValid() || printer->printerName().isEmpty()
                        ? TranslateText(QStringLiteral("No printer is installed."))
                        : TranslateText(QStringLiteral("The printer %1 could not start the "
                                                       "print job."))
                              .arg(printer->printerName());
        return;
    }
    PageOpen = true;
}

bool TWinPrintController::Setup(TReportForm &form)
{
    QPrintDialog dialog(Printer());
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintSelection);
    dialog.setMinMax(1, form.PageCount);
    dialog.setFromTo(1, form.PageCount);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    // Cancelling leaves FromPage and ToPage as they were.
    if (ExecModalDialog(dialog) != QDialog::Accepted)
        return false;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        FromPage = dialog.fromPage();
        ToPage = dialog.toPage();
    } else {
        FromPage = 1;
        ToPage = form.PageCount;
    }
    return true;
}

int TWinPrintController::GetPixelsPerInchY()
{
    return PagePrinter().logicalDpiY();
}

int TWinPrintController::GetPixelsPerInchX()
{
    return PagePrinter().logicalDpiX();
}

int TWinPrintController::GetPageHeight()
{
    return qRound(PagePrinter().pageRect(QPrinter::DevicePixel).height());
}

int TWinPrintController::GetPageWidth()
{
    return qRound(PagePrinter().pageRect(QPrinter::DevicePixel).width());
}

// The distance from the paper's edge to the printable area. It is rounded once, after the
// subtraction: an area starting at 99.6 on paper starting at 0 gives 100.
int TWinPrintController::GetOffsetX()
{
    return qRound(PagePrinter().pageRect(QPrinter::DevicePixel).left()
                  - PagePrinter().paperRect(QPrinter::DevicePixel).left());
}

int TWinPrintController::GetOffsetY()
{
    return qRound(PagePrinter().pageRect(QPrinter::DevicePixel).top()
                  - PagePrinter().paperRect(QPrinter::DevicePixel).top());
}

int TWinPrintController::GetPhysicalHeight()
{
    return qRound(PagePrinter().paperRect(QPrinter::DevicePixel).height());
}

int TWinPrintController::GetPhysicalWidth()
{
    return qRound(PagePrinter().paperRect(QPrinter::DevicePixel).width());
}

void TWinPrintController::EndDoc()
{
    // Remembered before end() makes the painter inactive. Without a running job LastError stays
    // untouched, so the reason BeginDoc gave survives this call.
    const bool printing = m_painter.isActive();
    if (printing)
        m_painter.end();
    PageOpen = false;
    if (printing && m_printer && m_printer->printerState() == QPrinter::Error)
        LastError = TranslateText(QStringLiteral("The printer %1 refused the print job."))
                        .arg(m_printer->printerName());
}

TPDFPrintController::TPDFPrintController(const QString &fileName)
{
    Options.FileName = fileName;
}

// The restore pairs the save made at the first page. FinishPdf isn't run here, so a document cut
// short gets none of the options it applies.
TPDFPrintController::~TPDFPrintController()
{
    if (m_painter.isActive()) {
        m_painter.restore();
        m_painter.end();
    }
}

void TPDFPrintController::StartPage()
{
    TPrintController::StartPage();
    if (!m_writer)
        return;
    // The writer's first page opens with the painter; every later one is a new page.
    if (m_pagesInDocument++ == 0) {
        m_painter.begin(m_writer.get());
        m_painter.save(); // the state StartPart returns to
    } else
        m_writer->newPage();
}

// Restoring goes back to the first page's state, and saving again keeps one state on the stack for
// the next part and for EndDoc's restore. Drawing code in between has to balance its own saves.
void TPDFPrintController::StartPart()
{
    if (!m_painter.isActive())
        return;
    m_painter.restore();
    m_painter.save();
}

void TPDFPrintController::EndPage()
{
    TPrintController::EndPage();
}

void TPDFPrintController::BeginDoc()
{
    if (m_writer)
        return;
    m_writer = Target ? std::make_unique<QPdfWriter>(Target)
                      : std::make_unique<QPdfWriter>(Options.FileName);
    m_writer->setCreator(QStringLiteral("Quillomar"));
    m_writer->setTitle(Options.Title);
    // Resolution and layout are set before the painter begins on the writer. Letter without
    // margins gives the header's page size: 8.5 x 270 = 2295 and 11 x 270 = 2970.
    m_writer->setResolution(Resolution);
    m_writer->setPageSize(QPageSize(QPageSize::Letter));
    m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    m_pagesInDocument = 0;
    ++m_documents;
}

bool TPDFPrintController::Setup(TReportForm &form)
{
    FromPage = 1;
    ToPage = form.PageCount;
    TPDFOptionForm window(Mode, Options);
    if (ExecModalDialog(window) != QDialog::Accepted)
        return false;
    // From here on EndDoc passes a document written to the file through FinishPdf; a cancelled
    // window doesn't change that.
    PlainWriter = false;
    return true;
}

void TPDFPrintController::EndDoc()
{
    if (m_writer && m_pagesInDocument == 0) {
        // A document without pages still becomes a readable file of one blank page.
        m_painter.begin(m_writer.get());
        m_painter.save();
    }
    if (m_painter.isActive()) {
        m_painter.restore();
        m_painter.end();
    }
    const bool written = m_writer != nullptr;
    // Destroying the writer closes the file, which FinishPdf opens again below. The painter has to
    // end before that, as it draws on the writer.
    m_writer.reset();
    PageOpen = false;
    LastError.clear();
    if (written && !PlainWriter && !Target)
        LastError = FinishPdf(Options);
}

bool ShowPrinterSetup(QPrinter &printer)
{
    QPrintDialog dialog(&printer);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    // Clears the default options, so the dialog doesn't offer a page range.
    dialog.setOptions({});
    return ExecModalDialog(dialog) == QDialog::Accepted;
}
