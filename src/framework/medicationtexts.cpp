/*
 * Turns medication codes into words for display. Each public function owns a table that is built
 * on its first call and kept for the rest of the run, and passes it with the code to Lookup, which
 * finds the entry and translates it. The tables hold the untranslated words, so translation
 * happens anew on each call.
 */
#include "framework/medicationtexts.h"

#include "framework/messagedlg.h"

#include <QHash>

namespace {

using TCodeWords = QHash<QString, const char *>;

// A code that is not listed returns before TranslateText, so unknown codes are never added to the
// translation table. The words found serve as the text to translate, so rewording an entry makes
// it a different text with a translation of its own.
QString Lookup(const TCodeWords &words, const QString &code)
{
    const auto it = words.constFind(code);
    return it == words.constEnd() ? QString() : TranslateText(QLatin1String(*it));
}

} // namespace

QString DoseTypeText(const QString &code)
{
    // Codes must be unique within a table, since a QHash keeps only the last entry of a repeated
    // key. Across tables they may repeat: "PAT" is "Patch(s)" here but "Patch" in RouteText, so
    // the tables can't be merged.
    static const TCodeWords words = {
        {"MGS", "Milligrams"},    {"MCG", "Micrograms"},      {"MLS", "Milliliters"},
        {"TAB", "Tablet(s)"},     {"CAP", "Capsule(s)"},      {"TBL", "Tablespoon(s)"},
        {"TSP", "Teaspoon(s)"},   {"DRO", "Drop(s)"},         {"PUF", "Puff(s)"},
        {"INH", "Inhalation(s)"}, {"SUP", "Suppository(s)"},  {"APP", "Application(s)"},
        {"TRO", "Troche(s)"},     {"LOZ", "Lozenge(s)"},      {"PAS", "Pastille(s)"},
        {"PAT", "Patch(s)"},      {"AMP", "Ampoule(s)"},      {"PAC", "Pack(s)"},
        {"SPR", "Spray(s)"},      {"UNI", "Unit(s)"},         {"MEQ", "Milliequivalent"},
        {"GRA", "Gram(s)"},       {"OZS", "Ounce(s)"},        {"INX", "Inhaler(s)"},
        {"APX", "Applicator(s)"}, {"CAR", "Cartridge(s)"},    {"KIT", "Kit(s)"},
    };
    return Lookup(words, code);
}

QString RouteText(const QString &code)
{
    // The eye sides are written as the prescriber's own abbreviations.
    if (code == u"OD" || code == u"OS")
        return code;
    // The match is exact: "ER" gives "In right ear", while "er" gives an empty text.
    static const TCodeWords words = {
        {"ORA", "Orally"},
        {"REC", "Rectally"},
        {"NAS", "Nasally"},
        {"NEB", "Via nebulizer"},
        {"EYE", "In affected eye(s)"},
        {"EAR", "In affected ear(s)"},
        {"RAS", "To rash"},
        {"ER", "In right ear"},
        {"EL", "In left ear"},
        {"LES", "To lesion(s)"},
        {"WOU", "To Wound"},
        {"INM", "Intramuscularly"},
        {"INV", "Intravenously"},
        {"SUB", "Subcutaneously"},
        {"TRA", "Transcutaneously"},
        {"VAG", "Vaginally"},
        {"TOP", "Topically"},
        {"SLN", "Sublingular"},
        {"PAT", "Patch"},
    };
    return Lookup(words, code);
}

QString FrequencyText(const QString &code)
{
    // The whole code is the key and no part of it is interpreted: "2D" and "2DN" are separate
    // entries, and a new combination needs its own line.
    static const TCodeWords words = {
        {"1D", "Once Daily"},
        {"2D", "Twice Daily"},
        {"3D", "Three Times Daily"},
        {"4D", "Four Times Daily"},
        {"5D", "Five Times Daily"},
        {"6D", "Six Times Daily"},
        {"AN", "As Needed"},
        {"1W", "Once Weekly"},
        {"2W", "Twice Weekly"},
        {"3W", "Three Times Weekly"},
        {"74", "7:00am and 4:00pm"},
        {"AC", "Before Meals"},
        {"BED", "At Bedtime"},
        {"QOD", "Every Other Day"},
        {"AD", "As Directed"},
        {"1DN", "Once Daily When Necessary"},
        {"2DN", "Twice Daily When Necessary"},
        {"3DN", "Three Times Daily When Necessary"},
        {"4DN", "Four Times Daily When Necessary"},
    };
    return Lookup(words, code);
}
