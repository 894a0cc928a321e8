#include "claims/remitdefaults.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/fileform.h"

#include <memory>

using billing::OwnCursor;
using billing::Text;

namespace {

bool Active(TTable &codes)
{
    return !codes.FieldByName(QStringLiteral("INACTIVE")).AsBoolean();
}

bool OnFile(TTable &byCode, const QString &code)
{
    return !code.isEmpty() && byCode.FindKey({code}) && Text(byCode, "CODE") == code
           && Active(byCode);
}

// The kept code while it is an active billing code, else the first active one of the type
// (in code order), else the kept text.
QString DefaultCode(TFileForm &files, TTable &byCode, const QString &kept, const char *type)
{
    if (OnFile(byCode, kept))
        return kept;
    auto ofType = std::make_unique<TTable>(files.Code->Database());
    ofType->SetTableName(files.Code->TableName());
    ofType->SetIndexName(QStringLiteral("CODE"));
    ofType->SetFilter(QStringLiteral("(CODE_TYPE = '%1') AND ((INACTIVE = NULL) OR "
                                     "(INACTIVE = FALSE))")
                          .arg(QLatin1String(type)));
    ofType->SetFiltered(true);
    ofType->Open();
    ofType->First();
    return ofType->Eof() ? kept : Text(*ofType, "CODE");
}

struct TBox
{
    const char *Name;
    const char *What;
    const char *Type;
};

const TBox Boxes[] = {
    {"Payment Code", "the insurance payment code to post payments with",
     "Insurance Payment"},
    {"Adjustment Code", "the write-off code to post adjustments with", "Write-Off"},
};

} // namespace

TRemitDefaultCodes TRemitDefaultCodes::Load(TFileForm &files)
{
    TTable &firm = *files.Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    auto byCode = OwnCursor(*files.Code, QStringLiteral("CODE"));
    TRemitDefaultCodes codes;
    codes.Payment = DefaultCode(files, *byCode, Text(firm, "APPLY_PMT"), "IP");
    codes.Adjustment = DefaultCode(files, *byCode, Text(firm, "APPLY_WO"), "WO");
    // PR adjustments post as deductibles only with a code the practice chose itself: left
    // empty, a file that holds them is refused and the box named.
    const QString deductible = Text(firm, "APPLY_DD");
    codes.Deductible = OnFile(*byCode, deductible) ? deductible : QString();
    return codes;
}

QString RemitCodeRefusal(const QString &firstLine, const QString &box, const QString &code)
{
    QString what, type;
    for (const TBox &each : Boxes)
        if (box == QLatin1String(each.Name)) {
            what = QLatin1String(each.What);
            type = QLatin1String(each.Type);
        }
    const QString shown = code.isEmpty() ? box + QStringLiteral(" is empty")
                                         : QStringLiteral("%1 %2 is not a billing code")
                                               .arg(box, code);
    return firstLine + u'\n' + shown + QStringLiteral(": enter ") + what
           + QStringLiteral(", or set one up in Billing Codes (code type ") + type
           + QStringLiteral(").");
}
