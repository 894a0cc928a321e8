/*
 * Checks the amount typed for a card sale, fills a connection with the sale's fields, and turns
 * the server's reply into a card transaction row and notices for the user. RecordSaleReply adds a
 * row only for a captured sale, while RecordVoidReply adds one for the reply it is given; both
 * start it through AddRow and post it themselves. CardTransactionAmount later finds a recorded
 * amount by its routing.
 */
#include "billing/cardcharge.h"

#include "billing/cardconnection.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/fielddef.h"
#include "data/fileform.h"
#include "framework/moneytext.h"

using namespace billing;

namespace {

struct TAvsEntry
{
    char Code;
    const char *Text; // nullptr: nothing is shown
};

// A null text and a missing code differ: D and X are known and give an empty text, while a code
// not listed here comes out of AvsText as "Error code: " and the code.
const TAvsEntry AvsTexts[] = {
    {'0', "No response sent"},
    {'A', "Address matches, ZIP code does not"},
    {'B', "Address matches, postal code does not"},
    {'C', "No match on address or postal code"},
    {'D', nullptr},
    {'E', "AVS error"},
    {'G', "Service not supported by non-US issuer"},
    {'I', "Address not verified for international transaction"},
    {'M', "Street address and postal code matches"},
    {'N', "No match on address or ZIP code"},
    {'P', "Postal code matches, address does not"},
    {'R', "Retry, system is unavailable or timed out"},
    {'S', "Service not supported by issuer (card type does not support AVS)"},
    {'U', "Address information is unavailable"},
    {'W', "9-digit ZIP code matches, address does not"},
    {'X', nullptr},
    {'Y', "Address and 5-digit ZIP code match"},
    {'Z', "5-digit ZIP code matches, address does not"},
};

// Leaves the new row in insert, so the caller can set further fields and must then post it.
void AddRow(TTable &ccTran, const TCardReply &reply, const QString &employee, int command,
            const QDate &date)
{
    ccTran.Append();
    Field(ccTran, "EMPLOYEE").SetAsString(employee);
    Field(ccTran, "TROUTD").SetAsString(reply.Routing);
    Field(ccTran, "AUTH_CODE").SetAsString(reply.AuthCode);
    Field(ccTran, "RESULT").SetAsString(reply.Result);
    Field(ccTran, "REFERENCE").SetAsString(reply.Reference);
    Field(ccTran, "COMMAND").SetAsString(QString::number(command));
    Field(ccTran, "DATE").SetAsDate(date);
}

} // namespace

std::optional<TMoney> CardSaleAmount(const QString &text, const TFieldDef &recorded)
{
    const std::optional<TMoney> amount = ParseMoneyText(text);
    // Refuses unreadable text, zero, negative amounts and fractions of a cent: 12.345 differs from
    // its value rounded to cents, 12.50 does not.
    if (!amount || *amount <= TMoney() || amount->RoundedToCents() != *amount)
        return std::nullopt;
    // The normalized value is dropped; the call matters for its exception, which tells that the
    // field recorded cannot take the amount.
    try {
        NormalizeFieldValue(recorded, QVariant::fromValue(amount->ToDecimal(2)));
    } catch (const EDatabaseError &) {
        return std::nullopt;
    }
    return amount;
}

QString AvsText(const QString &code)
{
    if (code.isEmpty())
        return {};
    // Only the first character is looked up, and its case counts; the fallback below shows the
    // whole code.
    const QChar first = code.at(0);
    for (const TAvsEntry &entry : AvsTexts)
        if (first == QLatin1Char(entry.Code))
            return entry.Text ? QLatin1String(entry.Text) : QString();
    return QStringLiteral("Error code: ") + code;
}

void AddSaleFields(TPPIConnection &connection, const QString &merchant,
                   const QString &processor, const TCardSale &sale)
{
    connection.AddField(QStringLiteral("MERCH_NUM"), merchant);
    connection.AddField(QStringLiteral("PROCESSOR_ID"), processor);
    connection.AddField(QStringLiteral("COMMAND"), QString::number(CardSaleCommand));
    // The date goes out without its slash, 12/27 as 1227.
    connection.AddField(QStringLiteral("EXP_DATE"), QString(sale.ExpirationDate).remove(u'/'));
    // A forced sale is marked by an F in front of the card number, within the same field.
    connection.AddField(QStringLiteral("ACCT_NUM"),
                        (sale.Force ? QStringLiteral("F") : QString()) + sale.CardNumber);
    connection.AddField(QStringLiteral("TRANS_AMOUNT"), sale.Amount);
    connection.AddField(QStringLiteral("STREET"), sale.Street);
    connection.AddField(QStringLiteral("ZIP_CODE"), sale.Zip);
    connection.AddField(QStringLiteral("USER_ID"), QLatin1String(CardUserId));
    if (sale.Swiped) {
        connection.AddField(QStringLiteral("MANUAL_FLAG"), QStringLiteral("1"));
        // TRACK_DATE carries the card's track data, not a date, and is added for swiped cards
        // only.
        connection.AddField(QStringLiteral("TRACK_DATE"), sale.TrackData);
    } else {
        connection.AddField(QStringLiteral("MANUAL_FLAG"), QStringLiteral("0"));
    }
}

TCardSaleOutcome RecordSaleReply(const TCardReply &reply, const TCardSale &sale,
                                 const QString &employee, const QDate &date, TTable &ccTran)
{
    TCardSaleOutcome outcome;
    // The address check is only a notice: a charge the server captured is recorded all the
    // same, or the money taken would have no record.
    if (!reply.AvsCode.trimmed().isEmpty()) {
        const QString avs = AvsText(reply.AvsCode);
        if (!avs.isEmpty())
            outcome.Notices.append({avs, mtCustom});
    }
    if (reply.Captured()) {
        AddRow(ccTran, reply, employee, CardSaleCommand, date);
        Field(ccTran, "ISSUER").SetAsString(sale.Issuer);
        // Parsed again from the text AddSaleFields sends; text that does not parse is recorded as
        // zero and the row is still posted.
        Field(ccTran, "AMOUNT").SetAsMoney(ParseMoneyText(sale.Amount).value_or(TMoney()));
        Field(ccTran, "MEMBER").SetAsString(sale.Member);
        Field(ccTran, "SWIPED").SetAsBoolean(sale.Swiped);
        ccTran.Post();
        outcome.Completed = true;
        outcome.Routing = reply.Routing;
        outcome.Notices.append({QStringLiteral("Transaction complete."), mtInformation});
    } else if (reply.Error()) {
        // With an error reply, AuthCode is the text shown to the user. A reply neither captured
        // nor in error adds no notice here.
        outcome.Notices.append({reply.AuthCode, mtCustom});
    }
    return outcome;
}

void RecordVoidReply(const TCardReply &reply, const QString &routing, const QDate &date,
                     TTable &ccTran)
{
    TCardReply row = reply;
    // The void is stored under the routing passed in, replacing the reply's own; the reply is
    // copied because it is const.
    row.Routing = routing;
    // The employee is left empty, and the issuer, amount, member and swiped fields that a sale
    // sets are not set for a void.
    AddRow(ccTran, row, QString(), CardVoidCommand, date);
    ccTran.Post();
}

std::optional<TMoney> CardTransactionAmount(const QString &routing)
{
    auto transactions = OwnCursor(*PracticeData().CCTran, QStringLiteral("KEY"));
    // A blank routing is never searched for; it gives no amount, as does one not found, which
    // callers can tell from a recorded zero.
    if (routing.trimmed().isEmpty() || !transactions->FindKey({routing.trimmed()}))
        return std::nullopt;
    return Field(*transactions, "AMOUNT").AsMoney();
}
