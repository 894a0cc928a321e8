#include "clinical/importhl71.h"

#include "clinical/hl7message.h"
#include "clinical/hl7spoolqueue.h"
#include "clinical/hl7utility.h"
#include "clinical/labchanges.h"
#include "clinical/labtasklist.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>
#include <QVBoxLayout>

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

int TImportHL71::ParseMessage(const THL7Message &message)
{
    Results.clear();
    const int count = ParseLabResults(message, Results, [this](int step) {
        if (step < 0) {
            ProgressBar1->setRange(0, -step);
            ProgressBar1->setValue(0);
        } else {
            ProgressBar1->setValue(qMin(step, ProgressBar1->maximum()));
        }
    });
    ProgressBar1->setValue(ProgressBar1->maximum());
    repaint();
    return count;
}

void TImportHL71::ImportConnection(const QString &code)
{
    TImportHL71 *window = nullptr;
    CreateLocalisedForm(window);
    std::unique_ptr<TImportHL71> owner(window);
    window->Run(code);
}

namespace {

void Inform(const QString &text)
{
    TranslatedMessageDlg(text, mtInformation, mbOK);
}

} // namespace

void TImportHL71::Run(const QString &code)
{
    if (THL7Utility::DefaultLabReviewer().isEmpty()) {
        Inform(QStringLiteral("Before importing labs, you must set a default lab reviewer in "
                              "the practice file"));
        return;
    }
    TLabTaskList tasks;
    try {
        TTable &connections = *FileForm->LabConnection;
        if (!connections.Active())
            connections.Open();
        connections.SetIndexName(QStringLiteral("CODE"));
        const bool found = connections.FindKey({code})
                           && connections.FieldByName(QStringLiteral("CODE")).AsString() == code;
        const QString type =
            found ? connections.FieldByName(QStringLiteral("TYPE")).AsString() : QString();
        const QString folder =
            found ? connections.FieldByName(QStringLiteral("DIR")).AsString() : QString();
        const QString facility =
            found ? connections.FieldByName(QStringLiteral("FACILITY")).AsString() : QString();
        std::unique_ptr<THL7SpoolQueue> queue;
        if (type == u"SP")
            queue = std::make_unique<THL7SpoolQueue>(folder);
        else if (type == u"DU")
            Inform(QStringLiteral("Dial-up connections are not implemented yet"));
        else if (type == u"IP")
            Inform(QStringLiteral("Network connections are not implemented yet"));
        else
            Inform(QStringLiteral("Bad connection type"));

        hide();
        THL7Utility utility;
        utility.OpenTables();
        // What was stored stays stored when the run ends on an error.
        const auto announce = qScopeGuard([] { TLabChanges::Announce(); });
        QApplication::processEvents();

        int count = 0;
        QStringList withoutResults;
        if (queue) {
            show();
            THL7Message message;
            if (queue->IsEmpty()) {
                Inform(QStringLiteral("No labs in lab queue."));
            } else {
                while (queue->GetNext(message)) {
                    if (queue->LastMoveFailed()) {
                        // Left in incoming, it would be imported again by the next run.
                        TranslatedMessageDlg(
                            TranslateText(QStringLiteral("Could not move ")) + queue->LastFile()
                                + TranslateText(QStringLiteral(" to the processed folder. Its "
                                                               "results were not imported.")),
                            mtError, mbOK);
                        continue;
                    }
                    if (!queue->LastHeldBack().isEmpty()) {
                        TranslatedMessageDlg(
                            queue->LastFile()
                                + TranslateText(QStringLiteral(" was not imported: "))
                                + queue->LastHeldBack()
                                + TranslateText(QStringLiteral(". It was left in the incoming "
                                                               "folder.")),
                            mtError, mbOK);
                        continue;
                    }
                    const int results = ParseMessage(message);
                    if (results == 0)
                        withoutResults << QFileInfo(queue->LastFile()).fileName();
                    count += results;
                    utility.StoreResults(Results, code, facility, tasks);
                    Results.clear();
                }
            }
            queue.reset();
            hide();
        }
        if (count > 0)
            Inform(QString::number(count) + TranslateText(QStringLiteral(" labs processed.")));
        if (!withoutResults.isEmpty())
            TranslatedMessageDlg(TranslateText(QStringLiteral("No HL7 results were found in: "))
                                     + withoutResults.join(QStringLiteral(", ")),
                                 mtWarning, mbOK);
        utility.RaiseReviewTasks(tasks);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EHL7FileError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}
