#pragma once

#include "reports/pdfoutput.h"

#include <QPainter>
#include <QString>

#include <memory>

class QIODevice;
class QPdfWriter;
class QPrinter;
class TReportForm;

// An output device of the report form: the drawing surface, its resolution and page
// geometry in device pixels, and the page and document boundaries. The report form never
// draws on a printer or a PDF file but through one of these.
class TPrintController
{
public:
    virtual ~TPrintController() = default;

    int FromPage = 0; // the page range chosen in Setup; 0 when never set
    int ToPage = 0;
    bool PageOpen = false;
    // Why the last document did not reach the device (it could not begin, or the device
    // refused it at its end); empty when it did.
    QString LastError;

    virtual void StartPage() { PageOpen = true; }
    virtual void EndPage() { PageOpen = false; }
    virtual void BeginDoc() = 0;
    // A run that draws on the device is starting (a direct print, not a preview).
    virtual void StartRun() {}
    // Asks the user for the output (page range, options); false when cancelled.
    virtual bool Setup(TReportForm &form) = 0;
    virtual QPainter *GetCanvas() = 0;
    virtual bool IsPrinting() = 0;
    virtual int GetPixelsPerInchY() = 0;
    virtual int GetPixelsPerInchX() = 0;
    virtual int GetPageHeight() = 0;
    virtual int GetPageWidth() = 0;
    virtual int GetOffsetX() = 0;
    virtual int GetOffsetY() = 0;
    virtual int GetPhysicalHeight() = 0;
    virtual int GetPhysicalWidth() = 0;
    bool PageStarted() const { return PageOpen; }
    virtual void EndDoc() = 0;
};

// The platform's printer. The job's first page is open from BeginDoc on.
// Setting a printer up asks the print system for its printers, which costs more than laying
// out a page: a report that never prints on it (a preview, a file, another device put in its
// place) sets none up. Until it is set up, the page metrics are those of a fresh printer,
// which every report's own printer starts as; one is set up for that once a program.
class TWinPrintController : public TPrintController
{
public:
    explicit TWinPrintController(QPrinter *printer); // not owned
    // The report form's printer, set up when a run first needs it.
    explicit TWinPrintController(TReportForm &form); // not owned
    ~TWinPrintController() override;

    QPrinter *Printer();

    void StartPage() override;
    void BeginDoc() override;
    void StartRun() override { Printer(); }
    // The print dialog with the page range, 1 to the form's PageCount.
    bool Setup(TReportForm &form) override;
    QPainter *GetCanvas() override { return &m_painter; }
    bool IsPrinting() override { return m_painter.isActive(); }
    int GetPixelsPerInchY() override;
    int GetPixelsPerInchX() override;
    int GetPageHeight() override;
    int GetPageWidth() override;
    int GetOffsetX() override;
    int GetOffsetY() override;
    int GetPhysicalHeight() override;
    int GetPhysicalWidth() override;
    void EndDoc() override;

private:
    // The report's printer once set up, else the fresh printer of the program.
    QPrinter &PagePrinter();

    TReportForm *m_form = nullptr;
    QPrinter *m_printer = nullptr;
    QPainter m_painter;
};

// A PDF file of letter pages, 2295 x 2970 pixels at 270 pixels per inch. It reports the
// physical page of a 600-pixel-per-inch letter sheet with no unprintable margin, whatever
// the file's own resolution.
class TPDFPrintController : public TPrintController
{
public:
    static constexpr int Resolution = 270;
    static constexpr int PageWidthPixels = 2295;
    static constexpr int PageHeightPixels = 2970;

    explicit TPDFPrintController(const QString &fileName);
    ~TPDFPrintController() override;

    const QString &FileName() const { return Options.FileName; }
    int DocumentCount() const { return m_documents; }

    // Set by Setup or by the caller; applied to every document when it is finished.
    TOutputMode Mode = TOutputMode::Pdf;
    TPdfOptions Options;
    // Compression, page mode and encryption are left to the writer's defaults.
    bool PlainWriter = true;
    // Set before BeginDoc: the document is written here instead of the file, and is left
    // unfinished whatever PlainWriter says (not owned).
    QIODevice *Target = nullptr;

    // Pages begun since BeginDoc.
    int PagesInDocument() const { return m_pagesInDocument; }
    // Starts the next of several documents written one after another as one: it draws with
    // the painter as it was at the first page, so no part depends on the one before it.
    void StartPart();

    void StartPage() override;
    void EndPage() override;
    void BeginDoc() override;
    // The "PDF Options" window in the device's Mode.
    bool Setup(TReportForm &form) override;
    QPainter *GetCanvas() override { return &m_painter; }
    bool IsPrinting() override { return m_writer != nullptr; }
    int GetPixelsPerInchY() override { return Resolution; }
    int GetPixelsPerInchX() override { return Resolution; }
    int GetPageHeight() override { return PageHeightPixels; }
    int GetPageWidth() override { return PageWidthPixels; }
    int GetOffsetX() override { return 0; }
    int GetOffsetY() override { return 0; }
    int GetPhysicalHeight() override { return 6600; }
    int GetPhysicalWidth() override { return 5100; }
    void EndDoc() override;

private:
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pagesInDocument = 0;
    int m_documents = 0;
};

// The printer set-up dialog on the printer; false when cancelled.
bool ShowPrinterSetup(QPrinter &printer);
