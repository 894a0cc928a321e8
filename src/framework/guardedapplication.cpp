#include "framework/guardedapplication.h"

#include "data/engine/errors.h"
#include "framework/converterror.h"
#include "framework/messagedlg.h"
#include "framework/untranslatedmessage.h"

#include <QThread>
#include <QtDebug>

TGuardedApplication::TGuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportEscapedException(std::current_exception());
        return true;
    }
}

QString EscapedExceptionText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return {};
    } catch (const EDatabaseError &failure) {
        return failure.Message();
    } catch (const EConvertError &failure) {
        return failure.Message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("An unexpected error stopped the operation.");
    }
}

void TGuardedApplication::ReportEscapedException(std::exception_ptr error)
{
    const QString text = EscapedExceptionText(error);
    if (text.isEmpty())
        return;
    qWarning().noquote() << "Exception left an event handler:" << text;
    // A message box belongs to the GUI thread; elsewhere the log line above is all there is.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    // The translation table may be what failed: the text is then shown as it is.
    try {
        TranslatedMessageDlg(text, mtError, mbOK);
        return;
    } catch (...) {
    }
    try {
        UntranslatedMessageDlg(text, mtError, mbOK);
    } catch (...) {
    }
}
