#pragma once

#include "../billing/billingfixture.h"

#include "framework/moneytext.h"

#include <QLocale>

#include <utility>

// The practice a remittance posts into, built the same way by every remittance test.

// Starts the practice in US dollars, its firm applying an insurer's payments with IPAY and
// its write-offs with WO (firm adds options or overrides these). False where this run has no
// practice engine.
inline bool StartRemitPractice(TBillingFixture &fx, const QVariantMap &firm = {})
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CurrencyString = QStringLiteral("$");
    if (!fx.Start())
        return false;
    QVariantMap options{{"DS_SYNC_ID", 0}, {"APPLY_PMT", "IPAY"}, {"APPLY_WO", "WO"}};
    options.insert(firm);
    fx.SetFirm(options);
    return true;
}

// The codes the firm's options name and the deductible's, DD; each described by its code
// unless descriptions (by code) says otherwise.
inline void AddRemitCodes(TBillingFixture &fx, const QVariantMap &descriptions = {})
{
    const std::pair<const char *, const char *> codes[] = {
        {"IPAY", "IP"}, {"WO", "WO"}, {"DD", "DD"}};
    for (const auto &[code, type] : codes) {
        QVariantMap more;
        if (descriptions.contains(code))
            more.insert(QStringLiteral("DESC"), descriptions.value(code));
        fx.AddCode(code, type, more);
    }
}

// A patient who heads their own account, seen by DR1, insured as insurers says (INS1_CODE
// and on).
inline void AddRemitPatient(TBillingFixture &fx, const QString &code,
                            const QVariantMap &insurers = {})
{
    QVariantMap values{{"CODE", code},      {"LASTNAME", code}, {"FIRSTNAME", "A"},
                       {"CLIENTTYPE", "S"}, {"CLIENT", code},   {"PROVIDER", "DR1"}};
    values.insert(insurers);
    fx.Add(*fx.Form->Patient, values);
}

// An insurance company, with the payer id its remittances name where it has one.
inline void AddInsurer(TBillingFixture &fx, const QString &code, const QString &company,
                       const QString &payerId = {})
{
    QVariantMap values{{"CODE", code}, {"TYPE", "I"}, {"COMPANY", company}};
    if (!payerId.isEmpty())
        values.insert(QStringLiteral("EMC_ID1"), payerId);
    fx.Add(*fx.Form->Contact, values);
}

// An amount in cents as an 835 or 837 element writes it: its sign, the whole part, then the
// cents only when there are any (125, 12.50, -3.05).
inline QString X12Amount(qint64 cents)
{
    const qint64 whole = qAbs(cents);
    QString text = cents < 0 ? QStringLiteral("-") : QString();
    text += QString::number(whole / 100);
    if (whole % 100)
        text += QStringLiteral(".%1").arg(whole % 100, 2, 10, QLatin1Char('0'));
    return text;
}
