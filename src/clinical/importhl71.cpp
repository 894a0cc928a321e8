/*
 * Runs an HL7 import for one connection behind a small progress window, which the run shows, hides
 * and updates through callbacks. The run's notices are shown after it returns.
 */
#include "clinical/importhl71.h"

#include "clinical/hl7importrun.h"
#include "framework/localisedform.h"
#include "framework/namedwidgets.h"
#include "framework/runnotice.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <limits>
#include <memory>

TImportHL71::TImportHL71(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportHL71"));
    setWindowTitle(QStringLiteral("Importing HL7 Data"));
    ProgressBar1 = Named<QProgressBar>(this, "ProgressBar1");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    resize(360, 60);
}

TImportHL71::~TImportHL71() = default;

void TImportHL71::ImportConnection(const QString &code)
{
    TImportHL71 *window = nullptr;
    CreateLocalisedForm(window);
    std::unique_ptr<TImportHL71> owner(window);
    window->Run(code);
}

void TImportHL71::Run(const QString &code)
{
    THL7ImportRun run;
    // A negative step sets the scale: -40 gives a range of 0 to 40 at position 0. Other steps are
    // positions, capped at the maximum; the largest int therefore fills the bar, and is repainted
    // at once.
    run.Progress = [this](int step) {
        if (step < 0) {
            ProgressBar1->setRange(0, -step);
            ProgressBar1->setValue(0);
        } else {
            ProgressBar1->setValue(qMin(step, ProgressBar1->maximum()));
        }
        if (step == std::numeric_limits<int>::max())
            repaint();
    };
    run.Showing = [this](bool visible) { setVisible(visible); };
    ShowRunNotices(run.Run(code));
}
