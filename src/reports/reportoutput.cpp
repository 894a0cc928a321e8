// The PDF, e-mail and e-fax outputs of the preview: the stored pages replayed on a PDF
// device put in the place of the printer for one run.

#include "reports/reportform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/messagedlg.h"
#include "reports/printcontroller.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// Without a signed-on employee and an open employee table there is no author, and the document
// goes out with an empty one.
QString SignedOnAuthor()
{
    if (!FileForm || !FileForm->Employee->Active() || CurrentEmployee.isEmpty())
        return {};
    TTable &employee = *FileForm->Employee;
    // The search moves the cursor of the shared employee table, and both names are read from the
    // record it lands on.
    if (!employee.Locate(QStringLiteral("EMPLOYEE"), {CurrentEmployee}))
        return {};
    return DocumentAuthor(employee.FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
                          employee.FieldByName(QStringLiteral("LASTNAME")).AsString());
}

} // namespace

QString DocumentAuthor(const QString &firstName, const QString &lastName)
{
    QStringList parts;
    // Blank names are dropped before the join, so "Ann" with an empty last name gives "Ann" with
    // no trailing space.
    for (const QString &part : {firstName.trimmed(), lastName.trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(u' ');
}

QString TReportForm::DocumentTitle() const
{
    if (!Title.trimmed().isEmpty())
        return Title.trimmed();
    if (!m_startedFrom.isEmpty())
        return m_startedFrom;
    return TranslateText(QStringLiteral("Report"));
}

bool TReportForm::OutputDocument(TOutputMode mode)
{
    OutputMode = mode;
    // The printer's controller is kept aside here and put back near the end; device is valid only
    // while Controller owns the PDF one.
    std::unique_ptr<TPrintController> printer = std::move(Controller);
    auto pdf = std::make_unique<TPDFPrintController>(QString());
    TPDFPrintController &device = *pdf;
    device.Mode = mode;
    Controller = std::move(pdf);
    const int zoom = ZoomMode;
    const int shown = Page;
    const int pages = PageCount;
    // The replay runs at full size from page 1, so the zoom and the page on view are noted above
    // and restored below.
    Page = 1;
    ActiveFontScale = FontScale;
    PreviewPixelsPerInch = ScreenPixelsPerInch();
    device.Options.Author = SignedOnAuthor();
    device.Options.Title = DocumentTitle();

    const bool accepted = device.Setup(*this);
    if (accepted) {
        PrintPages(1, pages);
        if (mode == TOutputMode::Pdf && device.Options.LaunchViewer)
            QDesktopServices::openUrl(QUrl::fromLocalFile(device.Options.FileName));
    }
    PageCount = pages;
    Page = shown;
    if (accepted && mode != TOutputMode::Pdf) {
        const QString missing = StartMailClient();
        if (!missing.isEmpty())
            TranslatedMessageDlg(missing, mtError, mbOK);
    }
    // This destroys the PDF controller, so device must not be used after it.
    Controller = std::move(printer);
    if (m_previewReady) {
        SetPreviewZoom(zoom);
        ShowPreviewPage();
    }
    return accepted;
}
