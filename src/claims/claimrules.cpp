/*
 * Keeps the claim rules of a form as rows of a lookup table and translates between what those rows
 * store and what a user picks from. SelectClaimRules narrows the table to one form's rows, and
 * ReadClaimRules then walks whatever is selected, so the selection has to come first.
 * SetDefaultClaimRules replaces a form's rows with a built-in set. The remaining functions map
 * operator codes to captions and field names to labels, both by position in paired lists.
 */
#include "claims/claimrules.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/schemadictionary.h"
#include "data/tableservices.h"

namespace {

// Paired by position with ClaimRuleOperatorCaptions: an operator added, removed or moved in one
// list must be changed alike in the other, or captions will name the wrong operator.
const QStringList &OperatorCodes()
{
    static const QStringList codes{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                   QStringLiteral(">"), QStringLiteral("$")};
    return codes;
}

const TTableFieldTextEntry *FieldText(const QString &fileWord)
{
    // The table's tag is its index into TableFieldText, so a tag outside 1..TableCount is turned
    // away before it can read past the entries. Callers take null as a file word without field
    // texts.
    TTable *table = FindReportFileTable(fileWord);
    if (!table || table->Tag() < 1 || table->Tag() > TableCount)
        return nullptr;
    return &TableFieldText[size_t(table->Tag())];
}

QString TypeText()
{
    return QString::number(ClaimRuleType);
}

} // namespace

const QStringList &ClaimRuleFileWords()
{
    static const QStringList words{
        QStringLiteral("Patient"),     QStringLiteral("Billing"),   QStringLiteral("Detail"),
        QStringLiteral("Diagnosis"),   QStringLiteral("Code"),      QStringLiteral("Primary"),
        QStringLiteral("Secondary"),   QStringLiteral("Guarantor1"), QStringLiteral("Guarantor2"),
        QStringLiteral("Practice"),    QStringLiteral("Employee"),  QStringLiteral("InsuranceID"),
        QStringLiteral("Fee"),         QStringLiteral("Facility"),  QStringLiteral("Referral"),
        QStringLiteral("UB")};
    return words;
}

const QStringList &ClaimRuleOperatorCaptions()
{
    static const QStringList captions{QStringLiteral("equal to"), QStringLiteral("not equal to"),
                                      QStringLiteral("less than"), QStringLiteral("greater than"),
                                      QStringLiteral("contains")};
    return captions;
}

QString ClaimRuleOperatorOfCaption(const QString &caption)
{
    // The caption must match in case as well; one that is not in the list gives an empty operator,
    // not "equal to".
    const qsizetype n = ClaimRuleOperatorCaptions().indexOf(caption.trimmed());
    return n < 0 ? QString() : OperatorCodes().at(n);
}

QString ClaimRuleOperatorCaption(const QString &op)
{
    const qsizetype n = OperatorCodes().indexOf(op.trimmed());
    return n < 0 ? QString() : ClaimRuleOperatorCaptions().at(n);
}

// Leaves the table on its KEY index with a range on rule type and form code, standing on the first
// rule. The range stays set for the caller, and both ReadClaimRules and the deletion in
// SetDefaultClaimRules rely on it.
void SelectClaimRules(TTable &lookup, const QString &formCode)
{
    const QString code = formCode.trimmed();
    lookup.SetIndexName(QStringLiteral("KEY"));
    // A blank code must select no rule at all, not the rules stored without a form.
    if (code.isEmpty())
        lookup.SetRange({TypeText(), QStringLiteral("\x01")}, {TypeText(), QStringLiteral("\x01")});
    else
        lookup.SetRange({TypeText(), code}, {TypeText(), code});
    lookup.First();
}

void SetDefaultClaimRules(TTable &lookup, const QString &formCode)
{
    const QString code = formCode.trimmed();
    // Without a form code nothing is deleted or written, so no rules are stored under a blank
    // form.
    if (code.isEmpty())
        return;
    struct TDefault
    {
        const char *File;
        const char *Field;
    };
    static const TDefault defaults[] = {
        {"Patient", "FirstName"},  {"Patient", "LastName"},    {"Patient", "BirthDate"},
        {"Patient", "Sex"},        {"Billing", "Ins1_ID"},     {"Billing", "Ins1_Group"},
        {"Employee", "SS"},        {"Employee", "Tax_ID"},     {"Guarantor1", "FirstName"},
        {"Guarantor1", "LastName"}, {"Guarantor1", "BirthDate"}, {"Guarantor1", "Sex"},
        {"InsuranceID", "Prov_ID"}, {"Detail", "Local"},       {"Fee", "CPT_Code"},
        {"UB", "Billing"}};
    SelectClaimRules(lookup, code);
    // The range confines the deletion to this form's rules. Each Delete brings the next row under
    // the cursor, so a call to Next here would skip rows.
    while (!lookup.IsEmpty() && !lookup.Eof())
        lookup.Delete();
    // Each default compares its field by "<>" and leaves DESC4 unset, so the rule is stored
    // without a value to compare with.
    for (const TDefault &rule : defaults) {
        lookup.Append();
        lookup.FieldByName(QStringLiteral("TYPE")).SetAsString(TypeText());
        lookup.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        lookup.FieldByName(QStringLiteral("DESC1")).SetAsString(QLatin1String(rule.File));
        lookup.FieldByName(QStringLiteral("DESC2")).SetAsString(QLatin1String(rule.Field));
        lookup.FieldByName(QStringLiteral("DESC3")).SetAsString(QStringLiteral("<>"));
        lookup.Post();
    }
    lookup.First();
}

// The four lists grow together, so the same index in each belongs to one rule. The cursor is left
// at the end of the selection.
TClaimRuleLists ReadClaimRules(TTable &lookup)
{
    TClaimRuleLists lists;
    for (lookup.First(); !lookup.Eof(); lookup.Next()) {
        lists.Files << lookup.FieldByName(QStringLiteral("DESC1")).AsString();
        lists.Fields << lookup.FieldByName(QStringLiteral("DESC2")).AsString();
        lists.Operators << lookup.FieldByName(QStringLiteral("DESC3")).AsString();
        lists.Values << lookup.FieldByName(QStringLiteral("DESC4")).AsString();
    }
    return lists;
}

bool ClaimRuleFileKnown(const QString &fileWord)
{
    return FieldText(fileWord) != nullptr;
}

// An unknown file gives an empty label, while an unknown field of a known file comes back as it
// was given, so a stored name without a label can still be shown.
QString ClaimRuleFieldLabel(const QString &fileWord, const QString &fieldName)
{
    const TTableFieldTextEntry *text = FieldText(fileWord);
    if (!text)
        return {};
    const QString name = fieldName.trimmed();
    for (qsizetype n = 0; n < text->Names.size(); ++n)
        if (text->Names.at(n).compare(name, Qt::CaseInsensitive) == 0)
            return text->Labels.value(n);
    return fieldName;
}

// The way back from ClaimRuleFieldLabel. The label must match exactly, and the first of equal
// labels wins; a text that is no label is returned unchanged, so a field name typed by hand passes
// through.
QString ClaimRuleFieldOfText(const QString &fileWord, const QString &text)
{
    const TTableFieldTextEntry *entry = FieldText(fileWord);
    if (!entry)
        return text;
    const qsizetype n = entry->Labels.indexOf(text);
    return n < 0 ? text : entry->Names.value(n).toUpper();
}

QStringList ClaimRuleFieldPickList(const QString &fileWord)
{
    // The blank first entry puts each label one place further down than in Labels, so a position
    // in this list is not an index into Names. An unknown file gives the blank entry alone.
    QStringList list{QString()};
    if (const TTableFieldTextEntry *text = FieldText(fileWord))
        list << text->Labels;
    return list;
}
