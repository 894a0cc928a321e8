/*
 * Applies the output options to a PDF: FinishPdf rewrites a whole file, TPdfParts cuts page ranges
 * out of a document held in memory. Both end in WriteFinished, which edits the objects, sets up
 * the writer and puts a temporary file in place of the named one. TPdfParts parses its bytes once
 * and builds a fresh QPDF for each part. Exceptions from qpdf don't pass the public functions but
 * become the error text these answer or keep.
 */
#include "reports/pdfparts.h"

#include <QFile>

// qpdf reads this while its headers are parsed, so it has to stand before the first of them.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace {

// Page mode, document information and protection as the options ask, written beside the
// options' file first so that a failed write leaves no half file under its name. Throws
// what the writer throws.
QString WriteFinished(QPDF &pdf, const TPdfOptions &options)
{
    // Beside the target, so the rename at the end stays within one file system: out.pdf is written
    // as out.pdf.tmp.
    const QString temporary = options.FileName + QStringLiteral(".tmp");
    try {
        QPDFObjectHandle root = pdf.getRoot();
        root.replaceKey("/PageMode", QPDFObjectHandle::newName(options.Thumbnails
                                                                   ? "/UseThumbs"
                                                                   : "/UseNone"));
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing /Info comes back as a null object, which is no dictionary either, so one test
        // covers both cases.
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(options.Author.toStdString()));
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(options.Title.toStdString()));

        // The writer keeps the name, not a copy, and reads it again when it encrypts.
        const QByteArray temporaryName = QFile::encodeName(temporary);
        QPDFWriter writer(pdf, temporaryName.constData());
        writer.setStreamDataMode(options.Compress ? qpdf_s_compress : qpdf_s_uncompress);
        if (!options.Password.isEmpty() || options.Encrypt) {
            const std::string password = options.Password.toStdString();
            const qpdf_r3_print_e print = options.AllowPrinting ? qpdf_r3p_full : qpdf_r3p_none;
            if (options.Use128Bit) {
                // After the passwords: accessibility on, copying as asked; assembling, annotating,
                // form filling and other changes off; then printing, encrypted metadata and AES.
                writer.setR4EncryptionParametersInsecure(
                    password.c_str(), password.c_str(), true, options.AllowCopy, false, false,
                    false, false, print, true, true);
            } else {
                writer.setR2EncryptionParametersInsecure(password.c_str(), password.c_str(),
                                                         options.AllowPrinting, false,
                                                         options.AllowCopy, false);
            }
        }
        writer.write();
    } catch (const std::exception &) {
        // Unwinding has already destroyed the writer here, so its file is closed before it is
        // removed.
        QFile::remove(temporary);
        throw;
    }
    // QFile::rename refuses a name that exists, so the old file goes first.
    QFile::remove(options.FileName);
    if (!QFile::rename(temporary, options.FileName))
        return QStringLiteral("Could not replace ") + options.FileName;
    return {};
}

} // namespace

QString FinishPdf(const TPdfOptions &options)
{
    try {
        QPDF pdf;
        // qpdf reads objects on demand, so the source has to stay whole until the writer is done.
        pdf.processFile(QFile::encodeName(options.FileName).constData());
        return WriteFinished(pdf, options);
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

// A document that can't be read leaves m_pageCount at 0 and its reason in m_error, which WritePart
// answers from then on.
TPdfParts::TPdfParts(const QByteArray &document)
    : m_document(document), m_pdf(std::make_unique<QPDF>())
{
    try {
        m_pdf->processMemoryFile("parts", m_document.constData(), size_t(m_document.size()));
        m_pageCount = int(m_pdf->getAllPages().size());
    } catch (const std::exception &error) {
        m_error = QString::fromLocal8Bit(error.what());
    }
}

// Defaulted here because the header only declares QPDF, and unique_ptr needs the full type to
// delete it.
TPdfParts::~TPdfParts() = default;

QString TPdfParts::WritePart(int firstPage, int pageCount, const TPdfOptions &options)
{
    if (!m_error.isEmpty())
        return m_error;
    // Subtracting keeps the test from overflowing on a large firstPage. Of 10 pages, 2 from page 8
    // pass (8 > 8 is false), 2 from page 9 don't (9 > 8).
    if (firstPage < 0 || pageCount < 1 || firstPage > m_pageCount - pageCount)
        return QStringLiteral("The document has no pages %1 to %2")
            .arg(firstPage + 1)
            .arg(firstPage + pageCount);
    try {
        QPDF part;
        part.emptyPDF();
        // Each page is copied with what it draws with; the parts share no object.
        const std::vector<QPDFObjectHandle> &source = m_pdf->getAllPages();
        QPDFPageDocumentHelper pages(part);
        for (int n = firstPage; n < firstPage + pageCount; ++n)
            pages.addPage(QPDFPageObjectHelper(source[size_t(n)]), false);
        QPDFObjectHandle info = m_pdf->getTrailer().getKey("/Info");
        // copyForeignObject takes indirect objects only. Without a copy, WriteFinished makes a new
        // dictionary.
        if (info.isIndirect() && info.isDictionary())
            part.getTrailer().replaceKey("/Info", part.copyForeignObject(info));
        return WriteFinished(part, options);
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

