/*
 * Decides whether a bill holds enough for its claim to be written, and words the refusals for the
 * user. The check runs through all the facts in one fixed order and gathers a text for each gap,
 * so a bill is told everything it lacks at once. The message then groups bills by comparing those
 * lists text by text. Because the order of the checks is fixed, two bills with the same gaps have
 * equal lists and share a line.
 */
#include "claims/claimcompleteness.h"

#include "framework/messagedlg.h"

#include <QPair>

#include <algorithm>

namespace {

// The template writes these through STRIPNONALPHANUMERIC and ANSINUM: blanks and
// punctuation alone leave the element empty.
bool HasDigit(const QString &text)
{
    for (const QChar c : text)
        if (c.isDigit())
            return true;
    return false;
}

// A state is written as its two-letter postal code.
bool IsStateCode(const QString &text)
{
    // Blanks around the code are forgiven, so " ny " passes and "N1" does not. Whether such a
    // state exists is not tested.
    const QString state = text.trimmed();
    return state.size() == 2 && state[0].isLetter() && state[1].isLetter();
}

} // namespace

bool HasAlphanumeric(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

QStringList MissingAnsiClaimData(const TAnsiClaimFacts &facts)
{
    QStringList missing;
    const auto need = [&missing](bool present, const char *what) {
        if (!present)
            missing << TranslateText(QLatin1String(what));
    };
    need(!facts.PracticeNpi.trimmed().isEmpty(), "practice NPI");
    need(HasAlphanumeric(facts.PracticeTaxId), "practice tax ID");
    need(!facts.PracticeAddress.trimmed().isEmpty(), "practice address");
    need(!facts.PracticeCity.trimmed().isEmpty(), "practice city");
    need(IsStateCode(facts.PracticeState), "practice state");
    need(HasDigit(facts.PracticeZip), "practice zip code");
    need(HasDigit(facts.PracticePhone), "practice phone");
    static const char *const levelNames[] = {"primary", "secondary", "tertiary"};
    for (size_t level = 0; level < 3; ++level) {
        // A level the claim does not go to may be blank throughout without counting as a gap.
        if (!facts.Levels[level])
            continue;
        const QString name = QLatin1String(levelNames[level]);
        const auto needOnLevel = [&missing, &name](bool present, const char *what) {
            // The level's name is joined on before translation, so the text looked up is the whole
            // phrase, such as "secondary payer ID".
            if (!present)
                missing << TranslateText(name + u' ' + QLatin1String(what));
        };
        needOnLevel(!facts.SubscriberIds[level].trimmed().isEmpty(), "subscriber ID");
        const TAnsiInsuredFacts &insured = facts.Insured[level];
        // When the patient is the insured, the address is covered by the patient checks further
        // down and is not reported twice.
        if (!insured.IsPatient) {
            needOnLevel(!insured.Address.trimmed().isEmpty(), "insured address");
            needOnLevel(!insured.City.trimmed().isEmpty(), "insured city");
            needOnLevel(IsStateCode(insured.State), "insured state");
            needOnLevel(HasDigit(insured.Zip), "insured zip code");
            needOnLevel(insured.BirthDate.isValid(), "insured birth date");
        }
        needOnLevel(HasAlphanumeric(facts.PayerIds[level]), "payer ID");
    }
    need(!facts.PatientAddress.trimmed().isEmpty(), "patient address");
    need(!facts.PatientCity.trimmed().isEmpty(), "patient city");
    need(IsStateCode(facts.PatientState), "patient state");
    need(HasDigit(facts.PatientZip), "patient zip code");

    // Counting stops at the first empty diagnosis: with the first, second and fourth filled, the
    // count is 2, and a line pointing at 4 is refused.
    int diagnoses = 0;
    while (diagnoses < AnsiClaimDiagnoses && diagnoses < facts.Diagnoses.size()
           && !facts.Diagnoses[diagnoses].trimmed().isEmpty())
        ++diagnoses;
    need(diagnoses > 0, "diagnosis");
    for (qsizetype line = 0; line < facts.LinePointers.size(); ++line) {
        const QString pointers = facts.LinePointers[line].trimmed();
        const QString number = QString::number(line + 1);
        if (pointers.isEmpty()) {
            missing << TranslateText(QStringLiteral("line %1: diagnosis pointer")).arg(number);
            continue;
        }
        for (const QChar c : pointers) {
            // digitValue() gives -1 for anything but a digit, so a letter or comma among the
            // pointers is reported like a number out of range.
            const int pointer = c.digitValue();
            if (pointer < 1 || pointer > diagnoses)
                missing << TranslateText(QStringLiteral("line %1: diagnosis %2"))
                               .arg(number, QString(c));
        }
    }
    return missing;
}

QString RefusedClaimsMessage(const QList<TRefusedClaim> &refused)
{
    // Bills that lack the same things (a practice field, most often) share one line.
    QList<QPair<QStringList, QStringList>> groups; // missing, bill numbers
    for (const TRefusedClaim &claim : refused) {
        auto it = std::find_if(groups.begin(), groups.end(), [&claim](const auto &group) {
            return group.first == claim.Missing;
        });
        if (it == groups.end()) {
            groups.append({claim.Missing, {}});
            // Appending can move the list's storage, which makes the old iterator invalid; it is
            // taken again from the end.
            it = groups.end() - 1;
        }
        it->second << QString::number(claim.Invoice);
    }
    QString message = TranslateText(
        QStringLiteral("Claims not written, information missing (the bills stay pending):"));
    // Groups stand in the order their first bill was refused.
    for (const auto &[missing, bills] : std::as_const(groups))
        message += u'\n'
                   + TranslateText(bills.size() == 1 ? QStringLiteral("Bill %1: %2")
                                                     : QStringLiteral("Bills %1: %2"))
                         .arg(bills.join(QStringLiteral(", ")),
                              missing.join(QStringLiteral(", ")));
    return message;
}
