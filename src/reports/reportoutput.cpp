// The PDF, e-mail and e-fax outputs of the preview: the stored pages replayed on a PDF
// device put in the place of the printer for one run.

#include "reports/reportform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "reports/printcontroller.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

QString SignedOnAuthor()
{
    if (!FileForm || !FileForm->Employee->Active() || CurrentEmployee.isEmpty())
        return {};
    TTable &employee = *FileForm->Employee;
    if (!employee.Locate(QStringLiteral("EMPLOYEE"), {CurrentEmployee}))
        return {};
    return employee.FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed() + u' '
           + employee.FieldByName(QStringLiteral("LASTNAME")).AsString().trimmed();
}

QString ReportTitle()
{
    if (!FileForm || !FileForm->ReportHeader->Active() || FileForm->ReportHeader->Eof())
        return {};
    return FileForm->ReportHeader->FieldByName(QStringLiteral("DESC")).AsString().trimmed();
}

} // namespace

bool TReportForm::OutputDocument(TOutputMode mode)
{
    OutputMode = mode;
    std::unique_ptr<TPrintController> printer = std::move(Controller);
    auto pdf = std::make_unique<TPDFPrintController>(QString());
    TPDFPrintController &device = *pdf;
    device.Mode = mode;
    Controller = std::move(pdf);
    const int zoom = ZoomMode;
    const int shown = Page;
    const int pages = PageCount;
    Page = 1;
    ActiveFontScale = FontScale;
    PreviewPixelsPerInch = ScreenPixelsPerInch();
    device.Options.Author = SignedOnAuthor();
    device.Options.Title = ReportTitle();

    const bool accepted = device.Setup(*this);
    if (accepted) {
        PrintPages(1, pages);
        if (mode == TOutputMode::Pdf && device.Options.LaunchViewer)
            QDesktopServices::openUrl(QUrl::fromLocalFile(device.Options.FileName));
    }
    PageCount = pages;
    Page = shown;
    if (accepted && mode != TOutputMode::Pdf)
        StartMailClient();
    Controller = std::move(printer);
    if (m_previewReady) {
        SetPreviewZoom(zoom);
        ShowPreviewPage();
    }
    return accepted;
}
