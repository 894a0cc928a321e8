/*
 * Runs a document scan or a scanner choice in a short-lived window that frees itself. AcquireScan
 * and SelectScanSource create the window and call one method on it, which loads the scan source,
 * stops with a message when the source is unusable, and otherwise scans or offers the devices. A
 * scan first collects its pages in memory and then hands them to the caller's routine one by one,
 * with both stages reporting through ShowProgress.
 */
#include "shell/scanform.h"

#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window goes when the scan or selection ends, whichever way it ends.
class TReleaseOnExit
{
public:
    explicit TReleaseOnExit(TScanForm *form) : m_form(form) {}
    ~TReleaseOnExit()
    {
        m_form->hide();
        // Deletion is deferred because this destructor runs while a method of the same form is
        // still on the stack.
        m_form->deleteLater();
    }
    TReleaseOnExit(const TReleaseOnExit &) = delete;
    TReleaseOnExit &operator=(const TReleaseOnExit &) = delete;

private:
    TScanForm *m_form; // not owned
};

} // namespace

TScanForm::TScanForm(QWidget *receiver) : QDialog(receiver)
{
    setObjectName(QStringLiteral("ScanForm"));
    setWindowTitle(QStringLiteral("Scan Document"));
    // Not modal: the scan runs to its end before the program takes input again (see
    // ShowProgress), so nothing else can be done while pages come in.

    Panel1 = new QLabel(QStringLiteral("Scanning..."), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setWordWrap(true);
    LabelProgress = new QLabel(this);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    LabelProgress->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(LabelProgress);
    layout->addWidget(ProgressBar1);
    setMinimumWidth(320);
}

// An empty text stands for Ready, which is what RefusedBy tests to let a scan go on.
QString TScanForm::StateText(TScanState state)
{
    switch (state) {
    case TScanState::NoSane:
        return QStringLiteral("Scanning is not available: SANE, the scanner support of Linux, "
                              "is not installed on this workstation (package libsane1).");
    case TScanState::NoScanner:
        return QStringLiteral("No scanner was found. Check that the scanner is connected and "
                              "turned on, then try again.");
    case TScanState::Ready:
        break;
    }
    return {};
}

void TScanForm::ShowProgress(const QString &text, int percent)
{
    LabelProgress->setText(text);
    // A device that cannot say how far it is gets the moving bar.
    if (percent < 0) {
        // An empty range makes Qt draw a busy indicator; the other branch restores 0 to 100, since
        // a percentage may follow later.
        ProgressBar1->setRange(0, 0);
    } else {
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(percent);
    }
    // Repaint without letting the user act meanwhile: the scan holds the program.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TScanForm::RefusedBy(TScanSource *source)
{
    const QString text = StateText(source ? source->State() : TScanState::NoSane);
    if (text.isEmpty())
        return false;
    Panel1->setText(TranslateText(text));
    TranslatedMessageDlg(text, mtError, mbOK);
    return true;
}

int TScanForm::ScanAcquire(const TPageRoutine &perPage)
{
    // Declared before the source and so destroyed after it: the window outlives the source on
    // every return path.
    TReleaseOnExit release(this);
    show();
    ShowProgress(QString(), 0);
    std::unique_ptr<TScanSource> source = LoadScanSource();
    if (RefusedBy(source.get()))
        return 0;
    const QList<QImage> scanned = source->Scan([this](int page, int percent) {
        ShowProgress(TranslateText(QStringLiteral("Reading page %1")).arg(page), percent);
    });
    QList<QImage> pages;
    // Null images are dropped before counting, so delivered pages are numbered without gaps: if
    // the second of three is null, the third arrives as page 2.
    for (const QImage &page : scanned) {
        if (!page.isNull())
            pages << page;
    }
    if (pages.isEmpty()) {
        const QString error = source->Error();
        const QString text = error.isEmpty()
                                 ? QStringLiteral("No page was scanned.")
                                 : QStringLiteral("No page was scanned: %1").arg(error);
        Panel1->setText(TranslateText(text));
        // An empty error means the source reported no failure, so the message is information
        // rather than an error.
        TranslatedMessageDlg(text, error.isEmpty() ? mtInformation : mtError, mbOK);
        return 0;
    }
    const int count = int(pages.size());
    for (int n = 0; n < count; ++n) {
        // With three pages the bar shows 33, 66 and 100; count is at least 1 here, so the division
        // is defined.
        ShowProgress(TranslateText(QStringLiteral("Storing page %1 of %2")).arg(n + 1).arg(count),
                     100 * (n + 1) / count);
        if (perPage)
            perPage(n + 1, pages.at(n));
    }
    return count;
}

void TScanForm::ScanSelectSource()
{
    TReleaseOnExit release(this);
    std::unique_ptr<TScanSource> source = LoadScanSource();
    if (RefusedBy(source.get()))
        return;
    const QStringList devices = source->Devices();
    if (devices.isEmpty()) {
        TranslatedMessageDlg(StateText(TScanState::NoScanner), mtError, mbOK);
        return;
    }
    // Parented to the receiver, because this form itself is not shown during a source selection.
    QInputDialog dialog(parentWidget());
    dialog.setWindowTitle(TranslateText(QStringLiteral("Select Source")));
    dialog.setLabelText(TranslateText(QStringLiteral("Scanner:")));
    dialog.setComboBoxItems(devices);
    dialog.setComboBoxEditable(false);
    // indexOf gives -1 when the chosen scanner is not in the list; max turns that into 0, which
    // preselects the first device.
    dialog.setTextValue(devices.value(std::max(0, int(devices.indexOf(source->Chosen())))));
    if (ExecModalDialog(dialog) == QDialog::Accepted && !dialog.textValue().isEmpty())
        source->Choose(dialog.textValue());
}

int AcquireScan(QWidget *receiver, const TScanForm::TPageRoutine &perPage)
{
    TScanForm *form = nullptr;
    CreateLocalisedForm(form, receiver);
    // ScanAcquire schedules the form's deletion before it returns, so the pointer must not be kept
    // or deleted here.
    return form->ScanAcquire(perPage);
}

void SelectScanSource(QWidget *owner)
{
    TScanForm *form = nullptr;
    CreateLocalisedForm(form, owner);
    form->ScanSelectSource();
}
