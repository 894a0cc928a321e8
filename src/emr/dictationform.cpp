#include "emr/dictationform.h"

#include "framework/messagedlg.h"
#include "platform/dictationengine.h"

bool DictateIntoText(QWidget *parent, QString &target, const QString &statusText)
{
    Q_UNUSED(parent);
    const std::unique_ptr<TDictationEngine> engine = LoadDictationEngine();
    if (!engine) {
        TranslatedMessageDlg(QStringLiteral("Dragon NaturallySpeaking(r) not installed."),
                             mtError, mbOK);
        return false;
    }
    QString dictated;
    if (engine->Dictate(statusText, dictated) != 13)
        return false;
    target = target.trimmed().isEmpty() ? dictated : target + QStringLiteral("\r\n") + dictated;
    return true;
}
