#include "exchange/remindermail.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"

#include <memory>

const QString TReminderMail::DefaultHeading =
    QStringLiteral("Our records indicate that you are now due for the following:");
const QString TReminderMail::DefaultFooter =
    QStringLiteral("Please call us at your earliest convenience to make an appointment.");
const QString TReminderMail::Subject = QStringLiteral("Your next visit");

namespace {

std::unique_ptr<TTable> Clone(TTable &shared, const QString &index)
{
    auto table = std::make_unique<TTable>();
    CloneTableSettings(*table, shared);
    table->SetIndexName(index);
    table->Open();
    return table;
}

QString Text(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

} // namespace

void TReminderMail::WriteDefaults(TTable &firm)
{
    const auto write = [&](const char *field, const QVariant &value) {
        try {
            firm.Edit();
            firm.FieldByName(QLatin1String(field)).SetValue(value);
            firm.Post();
        } catch (const EDatabaseError &) {
            if (firm.State() == TDataSetState::Edit)
                firm.Cancel();
        }
    };
    if (firm.FieldByName(QStringLiteral("EMAIL_PORT")).AsInteger() == 0)
        write("EMAIL_PORT", 25);
    if (Text(firm, "EMAIL_HEAD").trimmed().isEmpty())
        write("EMAIL_HEAD", DefaultHeading);
    if (Text(firm, "EMAIL_FOOT").trimmed().isEmpty())
        write("EMAIL_FOOT", DefaultFooter);
}

QString TReminderMail::Message(const QString &firstName, const QString &heading,
                               const QString &description, const QString &footer,
                               bool includeDescription)
{
    const QString start = QStringLiteral("Dear ") + firstName + QStringLiteral(":\n\n") + heading;
    if (!includeDescription)
        return start + footer;
    return start + QStringLiteral("\n\n") + QString(8, u' ') + description +
           QStringLiteral("\n\n") + footer;
}

int TReminderMail::Process(const QDate &from, const QDate &to, const QString &providerFrom,
                           const QString &providerTo, bool includeDescription, TTable &firm)
{
    TFileForm &data = PracticeData();
    auto recalls = Clone(*data.Recall, QStringLiteral("DATE"));
    auto patients = Clone(*data.Patient, QStringLiteral("CODE"));
    auto mail = Clone(*data.Mail, QString());
    recalls->SetRange({from.isValid() ? QVariant(from) : QVariant()},
                      {to.isValid() ? to : QDate(9999, 12, 31)});
    const QString heading = Text(firm, "EMAIL_HEAD");
    const QString footer = Text(firm, "EMAIL_FOOT");
    const QString low = providerFrom.trimmed();
    const QString high = providerTo.trimmed();
    TDatabase &db = *mail->Database();
    int made = 0;
    int read = 0;
    recalls->First();
    while (!recalls->Eof()) {
        TTransaction transaction(db);
        for (int inChunk = 0; inChunk < qMax(1, ChunkRows) && !recalls->Eof();
             ++inChunk, recalls->Next()) {
            if (Progress && ++read % 500 == 0)
                Progress(read);
            const QString provider = Text(*recalls, "EMPLOYEE").trimmed();
            if ((!low.isEmpty() && provider.compare(low, Qt::CaseInsensitive) < 0) ||
                (!high.isEmpty() && provider.compare(high, Qt::CaseInsensitive) > 0))
                continue;
            if (!patients->FindKey({Text(*recalls, "PATIENT").trimmed()}) ||
                !patients->FieldByName(QStringLiteral("SEND_EMAIL")).AsBoolean() ||
                Text(*patients, "EMAIL").trimmed().isEmpty())
                continue;
            mail->Append();
            mail->FieldByName(QStringLiteral("PATIENT")).SetAsString(Text(*recalls, "PATIENT"));
            mail->FieldByName(QStringLiteral("ADDRESS")).SetAsString(Text(*patients, "EMAIL"));
            mail->FieldByName(QStringLiteral("DATE"))
                .SetValue(recalls->FieldByName(QStringLiteral("DATE")).Value());
            mail->FieldByName(QStringLiteral("NAME"))
                .SetAsString(Text(*patients, "LASTNAME") + QStringLiteral(", ") +
                             Text(*patients, "FIRSTNAME"));
            mail->FieldByName(QStringLiteral("MESSAGE"))
                .SetAsString(Message(Text(*patients, "FIRSTNAME"), heading, Text(*recalls, "DESC"),
                                     footer, includeDescription));
            mail->Post();
            ++made;
        }
        transaction.Commit();
    }
    return made;
}

int TReminderMail::Send(const TMailSettings &settings)
{
    auto mail = Clone(*PracticeData().Mail, QStringLiteral("DATE"));
    // The rows unsent when Send was pressed, each tried once: a failed one stays unsent
    // for a later Send without holding this one in a loop.
    QList<qint64> unsent;
    for (mail->First(); !mail->Eof(); mail->Next()) {
        if (!mail->FieldByName(QStringLiteral("MAIL_DATE")).IsNull())
            continue;
        unsent << mail->RecNo();
    }
    int sent = 0;
    for (qint64 recno : std::as_const(unsent)) {
        if (!mail->GotoRecord(recno) || !mail->FieldByName(QStringLiteral("MAIL_DATE")).IsNull())
            continue;
        TMailMessage message;
        message.Recipients = Text(*mail, "ADDRESS");
        message.Subject = Subject;
        message.Body = Text(*mail, "MESSAGE");
        const TMailResult result =
            Sender ? Sender(settings, message) : SendMailKeepingWindowsAlive(settings, message);
        if (!result.Sent) {
            if (Failed)
                Failed(result.Error);
            continue;
        }
        mail->Edit();
        mail->FieldByName(QStringLiteral("MAIL_DATE")).SetAsDate(Today());
        mail->Post();
        ++sent;
    }
    return sent;
}
