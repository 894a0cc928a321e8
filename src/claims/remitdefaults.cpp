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

bool Found(TTable &byCode, const QString &code)
{
    return !code.isEmpty() && byCode.FindKey({code}) && Text(byCode, "CODE") == code;
}

bool OfType(TTable &byCode, TRemitLine line)
{
    return Text(byCode, "CODE_TYPE").toUpper() == RemitLineType(line);
}

// The kept code while it is an active billing code of the line's type, else the first active
// one of the type (in code order), else the kept text when it is no billing code at all.
QString DefaultCode(TFileForm &files, TTable &byCode, const QString &kept, TRemitLine line)
{
    const bool found = Found(byCode, kept);
    if (found && Active(byCode) && OfType(byCode, line))
        return kept;
    auto ofType = std::make_unique<TTable>(files.Code->Database());
    ofType->SetTableName(files.Code->TableName());
    ofType->SetIndexName(QStringLiteral("CODE"));
    ofType->SetFilter(QStringLiteral("(CODE_TYPE = '%1') AND ((INACTIVE = NULL) OR "
                                     "(INACTIVE = FALSE))")
                          .arg(RemitLineType(line)));
    ofType->SetFiltered(true);
    ofType->Open();
    ofType->First();
    if (!ofType->Eof())
        return Text(*ofType, "CODE");
    return found ? QString() : kept;
}

struct TBox
{
    TRemitLine Line;
    const char *Name;
    const char *FirstLine;
    const char *Kind;
    const char *What;
    const char *Type;
};

const TBox Boxes[] = {
    {TRemitLine::Payment, "Payment Code", "Invalid billing code.", "an insurance payment",
     "the insurance payment code to post payments with", "Insurance Payment"},
    {TRemitLine::Adjustment, "Adjustment Code", "Invalid adjustment code.", "a write-off",
     "the write-off code to post adjustments with", "Write-Off"},
    {TRemitLine::PatientShare, "Deductible Code", "Invalid deductible code.", "a deductible",
     "the deductible code to post the patient's share with", "Deductible"},
};

TRemitCodeRefusal Refusal(const TBox &box, const QString &code, bool onFile)
{
    const QString name = QLatin1String(box.Name);
    const QString shown =
        code.isEmpty() ? name + QStringLiteral(" is empty")
        : onFile ? QStringLiteral("%1 %2 is not %3 code").arg(name, code, QLatin1String(box.Kind))
                 : QStringLiteral("%1 %2 is not a billing code").arg(name, code);
    return {box.Line, QLatin1String(box.FirstLine),
            shown + QStringLiteral(": enter ") + QLatin1String(box.What)
                + QStringLiteral(", or set one up in Billing Codes (code type ")
                + QLatin1String(box.Type) + QStringLiteral(").")};
}

} // namespace

TRemitDefaultCodes TRemitDefaultCodes::Load(TFileForm &files)
{
    TTable &firm = *files.Firm;
    if (!firm.Active())
        firm.Open();
    firm.First();
    auto byCode = OwnCursor(*files.Code, QStringLiteral("CODE"));
    TRemitDefaultCodes codes;
    codes.Payment = DefaultCode(files, *byCode, Text(firm, "APPLY_PMT"), TRemitLine::Payment);
    codes.Adjustment = DefaultCode(files, *byCode, Text(firm, "APPLY_WO"), TRemitLine::Adjustment);
    // PR adjustments post as deductibles only with a code the practice chose itself: left
    // empty, a file that holds them is refused and the box named.
    const QString deductible = Text(firm, "APPLY_DD");
    codes.Deductible =
        Found(*byCode, deductible) && Active(*byCode) && OfType(*byCode, TRemitLine::PatientShare)
            ? deductible
            : QString();
    return codes;
}

std::optional<TRemitCodeRefusal> RefuseRemitCodes(TFileForm &files, const TRemitDefaultCodes &codes,
                                                  bool postAdjustments)
{
    auto byCode = OwnCursor(*files.Code, QStringLiteral("CODE"));
    for (const TBox &box : Boxes) {
        const QString &code = box.Line == TRemitLine::Payment      ? codes.Payment
                              : box.Line == TRemitLine::Adjustment ? codes.Adjustment
                                                                   : codes.Deductible;
        const bool needed = box.Line == TRemitLine::Payment
                            || (box.Line == TRemitLine::Adjustment && postAdjustments);
        const bool onFile = Found(*byCode, code);
        if (!onFile) {
            if (needed)
                return Refusal(box, code, false);
            continue;
        }
        // A deductible is checked even when the run may not need one: of another type, it
        // would post the patient's share as money moved.
        if (!OfType(*byCode, box.Line) && (needed || box.Line == TRemitLine::PatientShare))
            return Refusal(box, code, true);
    }
    return std::nullopt;
}
