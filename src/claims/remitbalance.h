#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class TANSI835Parser;

// Checks an 835 interchange whole before anything of it is posted, the way every 835 must
// balance: the envelope complete (ISA ... IEA around GS ... GE around ST ... SE, with the
// counts and control numbers of each trailer agreeing with what it closes); every amount in
// whole cents and within what money holds; each service line's charge less its adjustments
// equal to its payment, and its line control number (REF*6R) naming its claim's bill; a
// claim with service lines charging what they charge and paying what they pay less its own
// adjustments; each claim's charge less its claim and line adjustments equal to its payment;
// the check's total equal to its claims' payments less what the payer kept back (PLB); and a
// claim once in a check, settled one way (a reversal may come before it).
// A file cut short or changed on the way fails one of them, and posting it anyway would
// store money the payer never sent.
class TRemitBalance
{
public:
    // The segments and separators of a parser that has split the file.
    explicit TRemitBalance(const TANSI835Parser &parser);

    // The first fault in file order as the message for billing staff, naming the claim, the
    // segment (the ISA is segment 1) and the amounts; empty when the file is whole and
    // balances.
    QString Fault() const;

private:
    QString EnvelopeFault() const;
    QString BalanceFault() const;
    QStringList Elements(int index) const;
    // "Claim <CLP01>, segment <n> (<text>)", or without the claim outside one.
    QString Where(int index, const QString &claim) const;

    QStringList m_segments;
    QChar m_elementSeparator;
};
