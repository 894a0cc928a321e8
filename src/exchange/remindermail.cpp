/*
 * Turns due recalls into mail rows and later sends the rows that have no MAIL_DATE. Process reads
 * the recalls of a date range and adds one mail row for each patient who accepts mail. Send lists
 * the unsent rows, after which SendNext and Sent call each other, one message at a time, until the
 * list is empty. Sent fills MAIL_DATE, the mark that keeps a row out of later runs. m_mail,
 * m_settings and m_unsent carry the run between the answers, and m_sending refuses a second run
 * meanwhile.
 */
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

// Fills in a port of 0 and blank texts, leaving values already entered alone. Each field is edited
// and posted separately, so one that fails does not hold back the others.
void TReminderMail::WriteDefaults(TTable &firm)
{
    const auto write = [&](const char *field, const QVariant &value) {
        try {
            firm.Edit();
            firm.FieldByName(QLatin1String(field)).SetValue(value);
            firm.Post();
        } catch (const EDatabaseError &) {
            // Drops the failed edit, so the record is not left in edit state for the next field.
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
    // The description stands on its own line, indented by eight blanks, with an empty line above
    // and below.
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
    // A missing start date leaves the range open below, and a missing end date is replaced by the
    // last day of the year 9999.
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
        // One transaction covers up to ChunkRows recalls read, whether or not they give a mail:
        // 450 recalls with ChunkRows at 200 are committed as 200, 200 and 50. If a later chunk
        // throws, the earlier ones stay.
        TTransaction transaction(db);
        // qMax keeps a ChunkRows of 0 from looping for ever, as the inner loop would then never
        // move on. A continue in the body still runs Next.
        for (int inChunk = 0; inChunk < qMax(1, ChunkRows) && !recalls->Eof();
             ++inChunk, recalls->Next()) {
            if (Progress && ++read % 500 == 0)
                Progress(read);
            const QString provider = Text(*recalls, "EMPLOYEE").trimmed();
            // Both bounds are inclusive, ignore case and are open when empty. They compare as
            // text, so "DAVIS" lies above an upper bound of "D".
            if ((!low.isEmpty() && provider.compare(low, Qt::CaseInsensitive) < 0) ||
                (!high.isEmpty() && provider.compare(high, Qt::CaseInsensitive) > 0))
                continue;
            // The search must come first, because the two tests after it read the patient row it
            // finds.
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

bool TReminderMail::Send(const TMailSettings &settings)
{
    // False means that a run is still going on; true means that one was started, not that anything
    // has been sent.
    if (m_sending)
        return false;
    m_mail = Clone(*PracticeData().Mail, QStringLiteral("DATE"));
    // The rows unsent when Send was pressed, each tried once: a failed one stays unsent
    // for a later Send without holding this one in a loop.
    m_unsent.clear();
    for (m_mail->First(); !m_mail->Eof(); m_mail->Next()) {
        if (!m_mail->FieldByName(QStringLiteral("MAIL_DATE")).IsNull())
            continue;
        m_unsent << m_mail->RecNo();
    }
    // Kept in a member because the later messages go out after Send has returned.
    m_settings = settings;
    m_sent = 0;
    // Set before SendNext, which clears it again at once when nothing is unsent; the other order
    // would leave it set and block later runs.
    m_sending = true;
    SendNext();
    return true;
}

// Hands over at most one message and returns. The loop goes round again only for rows that can't
// be sent or read, and the next message waits for Sent.
void TReminderMail::SendNext()
{
    while (!m_unsent.isEmpty()) {
        const qint64 recno = m_unsent.takeFirst();
        TMailMessage message;
        try {
            // Deleted, or sent from another window, since Send was pressed.
            if (!m_mail->GotoRecord(recno) || !m_mail->FieldByName(QStringLiteral("MAIL_DATE")).IsNull())
                continue;
            message.Recipients = Text(*m_mail, "ADDRESS");
            message.Subject = Subject;
            message.Body = Text(*m_mail, "MESSAGE");
        } catch (const EDatabaseError &error) {
            if (Failed)
                Failed(error.Message());
            continue;
        }
        // The answer calls back into this object, so it must still exist when the answer comes.
        TMailDone done = [this, recno](const TMailResult &result) { Sent(recno, result); };
        if (Sender)
            Sender(m_settings, message, std::move(done));
        else
            SendMailInBackground(m_settings, message, &m_answers, std::move(done));
        return;
    }
    // The run is closed before Finished is called, so the handler may start a new Send.
    m_sending = false;
    m_mail.reset();
    if (Finished)
        Finished(m_sent);
}

void TReminderMail::Sent(qint64 recno, const TMailResult &result)
{
    if (!result.Sent) {
        if (Failed)
            Failed(result.Error);
    } else {
        try {
            // A row deleted while its message was under way cannot be marked, but the message
            // still counts as sent.
            if (m_mail->GotoRecord(recno)) {
                m_mail->Edit();
                m_mail->FieldByName(QStringLiteral("MAIL_DATE")).SetAsDate(Today());
                m_mail->Post();
            }
            ++m_sent;
        } catch (const EDatabaseError &error) {
            // Ends the unfinished edit, so the table can move to the next row.
            if (m_mail->State() != TDataSetState::Browse)
                m_mail->Cancel();
            if (Failed)
                Failed(error.Message());
        }
    }
    // Reached after success and failure alike; without it the remaining rows would wait and
    // m_sending would stay set.
    SendNext();
}
