#pragma once

// Its source is compiled as C++17, without the precompiled header: clang rejects the PDF
// library's headers in C++20 (a class there holds a vector of the class it is nested in,
// whose destructor C++20 makes clang instantiate too early). So this header and its source
// include only Qt, the standard library and that library.

#include <QByteArray>
#include <QString>

#include <memory>

class QPDF;

// What the PDF device does with a document once the writer has finished it.
struct TPdfOptions
{
    QString FileName;
    QString Password; // user and owner password; empty: not encrypted unless Encrypt
    bool Encrypt = false; // encrypted even with an empty password
    bool Use128Bit = false;
    bool AllowPrinting = false;
    bool AllowCopy = false;
    bool Compress = false;
    bool LaunchViewer = false;
    bool Thumbnails = false; // open with the thumbnail pane
    QString Author;
    QString Title;
};

// Sets compression, page mode, document information and encryption on a finished PDF.
// Answers the error text, empty when the file was rewritten.
QString FinishPdf(const TPdfOptions &options);

// A document written in parts one after another (statements of a run, each from a page of
// its own), read once; each part is written as a file of its own and finished as
// FinishPdf finishes one. The writer embeds its fonts once a document, so many short
// documents are cheaper written as one and cut.
class TPdfParts
{
public:
    explicit TPdfParts(const QByteArray &document);
    ~TPdfParts();

    // Why the document could not be read; empty when it was.
    const QString &Error() const { return m_error; }
    // Pages firstPage (from 0) to firstPage + pageCount - 1 as options.FileName. Answers the
    // error text, empty when the file was written.
    QString WritePart(int firstPage, int pageCount, const TPdfOptions &options);

private:
    QByteArray m_document; // the reader reads from it while parts are written
    std::unique_ptr<QPDF> m_pdf;
    int m_pageCount = 0;
    QString m_error;
};

