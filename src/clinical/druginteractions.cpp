/*
 * Looks up drug names and the interactions between drug classes in four read-only tables of a
 * separate SQLite file. The constructor opens them and keeps a database error as text instead of
 * raising it, so IsOpen must be true before the tables are used: the accessors dereference
 * pointers that are null after a failed opening. A check goes from FindDrug, which yields a DRUG
 * text, through SplitDrugClasses to PairText for each two classes. Alternatives offers
 * similar-sounding names for one that was not found. The lookups share the tables' cursors and
 * indexes, so each sets the index or range it needs. FindMedicationRow works on the practice's
 * Lookup table instead.
 */
#include "clinical/druginteractions.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/globals.h"

#include <QDir>
#include <QFile>

const QString DrugReportLineBreak = QStringLiteral("\r\n");
const QString DrugReportCredit =
    QStringLiteral("Interaction content provided by: The Medical Letter, Inc.");
const QString NoDrugInteractionsText = QStringLiteral("** No drug interactions found **");
const QString UncheckedDrugsText =
    QStringLiteral("Not found in the drug interaction database and not checked: ");
const QString DrugDatabaseMissingText =
    QStringLiteral("No drug-interaction database is installed: interactions were not checked");
const QString DrugDatabaseUnreadableText =
    QStringLiteral("The drug-interaction database could not be read: interactions were not "
                   "checked");

namespace {

const QString MedicationType = QStringLiteral("14");
constexpr int MedicationKeyWidth = 10; // the DESC tag keys the first 10 characters of DESC1

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// A data file written without a key starts with the plain SQLite header.
bool PlainDataFile(const QString &fileName)
{
    QFile file(fileName);
    // The length 16 is given because the header ends in a zero byte, at which QByteArray would
    // otherwise stop. A file that cannot be opened gives false and is therefore treated as
    // encrypted.
    return file.open(QIODevice::ReadOnly)
           && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

// The Soundex digit of a character: -1 for H and W, which count as nothing.
int SoundexDigit(QChar c)
{
    switch (c.toUpper().unicode()) {
    case u'B': case u'F': case u'P': case u'V':
        return 1;
    case u'C': case u'G': case u'J': case u'K': case u'Q': case u'S': case u'X': case u'Z':
        return 2;
    case u'D': case u'T':
        return 3;
    case u'L':
        return 4;
    case u'M': case u'N':
        return 5;
    case u'R':
        return 6;
    case u'H': case u'W':
        return -1;
    default:
        return 0;
    }
}

} // namespace

TDrugDatabase::TDrugDatabase()
{
    try {
        Open();
    } catch (const EDatabaseError &error) {
        // Opening stops at the first error, so the tables after the failing one stay null.
        m_error = error.Message();
    }
}

TDrugDatabase::~TDrugDatabase()
{
    // The tables were built on a raw pointer to the database, so they must go before it.
    m_drugs2.reset();
    m_drugs1.reset();
    m_sees.reset();
    m_brands.reset();
    m_db.reset();
}

QString TDrugDatabase::Folder()
{
    return QDir(ProgramFolder).filePath(QStringLiteral("interactions")) + QDir::separator();
}

void TDrugDatabase::Open()
{
    const QString folder = Folder();
    const QString fileName = QDir(folder).filePath(TSqliteDriver::DatabaseFileName());
    if (!QFile::exists(fileName)) {
        // Connecting would make an empty data file where the licensee's belongs.
        m_installed = false;
        m_error = QStringLiteral("Table brands does not exist");
        return;
    }
    TConnectionParams params;
    params.Kind = TConnectionParams::Engine::Sqlite;
    params.DataRoot = folder;
    // The licensee's tables come encrypted with the data-table password; never a key of
    // the program's own.
    if (!PlainDataFile(fileName))
        params.Key = DataTablePassword();
    m_db = std::make_unique<TDatabase>(params);

    const struct
    {
        std::unique_ptr<TTable> *Table;
        const char *Name;
        const char *Tag;
    } tables[] = {{&m_brands, "brands", "BRAND"},
                  {&m_sees, "sees", "DRUG"},
                  {&m_drugs1, "drugs1", "KEY"},
                  {&m_drugs2, "drugs2", "KEY"}};
    // A missing table only clears m_installed; the loop still tries to open it, and the error of
    // that attempt becomes OpenError. A table reaches its member only after Open has succeeded.
    for (const auto &entry : tables) {
        if (!m_db->TableExists(QLatin1String(entry.Name)))
            m_installed = false;
        auto table = std::make_unique<TTable>(m_db.get());
        table->SetTableName(QLatin1String(entry.Name));
        table->SetReadOnly(true);
        table->SetIndexName(QLatin1String(entry.Tag));
        table->Open();
        *entry.Table = std::move(table);
    }
}

QString TDrugDatabase::NotCheckedText() const
{
    if (IsOpen())
        return {};
    return m_installed ? DrugDatabaseUnreadableText : DrugDatabaseMissingText;
}

bool TDrugDatabase::FindDrug(const QString &name, QString &drugText)
{
    // The order decides which row wins, since the first hit ends the search. Each attempt switches
    // the table's index, and drugText stays untouched when all five fail.
    return LookupDrug(Brands(), QStringLiteral("BRAND"), name, drugText)
           || LookupDrug(Brands(), QStringLiteral("GENERIC"), name, drugText)
           || LookupDrug(Sees(), QStringLiteral("DRUG"), name, drugText)
           || LookupDrug(Sees(), QStringLiteral("BRAND"), name, drugText)
           || LookupDrug(Sees(), QStringLiteral("GENERIC"), name, drugText);
}

QString TDrugDatabase::PairText(const QString &first, const QString &second, bool comments,
                                bool references)
{
    QString drug1 = first.trimmed().toUpper();
    QString drug2 = second.trimmed().toUpper();
    TTable &pairs = Drugs1();
    // drugs1 tells whether the pair exists. When only the reverse order is stored, the names are
    // swapped so that the range on drugs2 and the headings follow the stored order.
    if (!pairs.FindKey({drug1, drug2})) {
        if (!pairs.FindKey({drug2, drug1}))
            return {};
        std::swap(drug1, drug2);
    }
    TTable &texts = Drugs2();
    texts.SetRange({drug1, drug2}, {drug1, drug2});
    const QString &br = DrugReportLineBreak;
    QString text;
    bool any = false;
    for (texts.First(); !texts.Eof(); texts.Next()) {
        // The range takes in longer second classes that begin with this one.
        if (Text(texts, "DRUG1").trimmed().toUpper() != drug1
            || Text(texts, "DRUG2").trimmed().toUpper() != drug2)
            continue;
        // The heading is written at the first row that really matches, so several rows share one
        // heading. A pair without such a row gives an empty text, which callers take as no
        // interaction.
        if (!any) {
            any = true;
            text = QStringLiteral("DRUG INTERACTION: ") + br;
            // A class "BETA BLOCKERS" reads "Beta Blockers (beta blockers)" here.
            text += QStringLiteral("  Drug 1: ") + ProperCaseName(drug1) + QStringLiteral(" (")
                    + drug1.toLower() + QStringLiteral(") ") + br;
            text += QStringLiteral("  Drug 2: ") + ProperCaseName(drug2) + QStringLiteral(" (")
                    + drug2.toLower() + QStringLiteral(") ") + br;
            text += br;
        }
        text += QStringLiteral("EFFECTS:") + br + Text(texts, "EFFECT") + br + br;
        if (comments)
            text += QStringLiteral("COMMENTS:") + br + Text(texts, "COMMENT") + br + br;
        if (references)
            text += QStringLiteral("REFERENCES:") + br + Text(texts, "REFERENCE") + br + br;
    }
    if (any)
        text += br + QString(41, u'*') + br;
    // The range would otherwise stay on the shared table and hide its other rows from later users.
    texts.CancelRange();
    return text;
}

QStringList TDrugDatabase::Alternatives(const QString &name)
{
    const QString sound = SoundexCode(name);
    QStringList list;
    const auto collect = [&](TTable &table, std::initializer_list<const char *> fields,
                             const QString &tag) {
        // Both tables are read in full with no tag set, so names come in table order; the tag is
        // put back afterwards. The duplicate test minds letter case, so "ABC" and "Abc" are both
        // listed.
        table.SetIndexName(QString());
        for (table.First(); !table.Eof(); table.Next()) {
            for (const char *field : fields) {
                const QString value = Text(table, field).trimmed();
                if (!value.isEmpty() && SoundexCode(value) == sound && !list.contains(value))
                    list << value;
            }
        }
        table.SetIndexName(tag);
    };
    collect(Sees(), {"DRUG", "BRAND", "GENERIC"}, QStringLiteral("DRUG"));
    collect(Brands(), {"BRAND", "GENERIC"}, QStringLiteral("BRAND"));
    return list;
}

bool LookupDrug(TTable &table, const QString &fieldName, const QString &name, QString &drugText)
{
    // The tag bears the name of the field, so the field name serves as index name. The table is
    // left on this index, and on the found row after a hit.
    table.SetIndexName(fieldName);
    if (!table.FindKey({name}))
        return false;
    drugText = Text(table, "DRUG");
    return true;
}

QStringList SplitDrugClasses(const QString &drugText)
{
    QStringList classes;
    // "A; B" gives A and B, "A;" gives only A, and an empty text gives no class at all.
    const QStringList parts = drugText.split(u';');
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        // Every part before a ";" counts, empty or not; the rest only when it holds a class.
        if (i < parts.size() - 1 || !part.isEmpty())
            classes << part;
    }
    return classes;
}

QString ProperCaseName(const QString &text)
{
    QString name = text.trimmed().toLower();
    // Only a blank starts a new word, so "BETA-BLOCKER" becomes "Beta-blocker".
    for (int i = 0; i < name.size(); ++i)
        if (i == 0 || name.at(i - 1) == u' ')
            name[i] = name.at(i).toUpper();
    return name;
}

QString SoundexCode(const QString &text)
{
    if (text.isEmpty())
        return {};
    // "Scopolamine" shows the rules: the c has the digit 2 of the S and is dropped, p, l and m add
    // 1, 4 and 5, and n adds a second 5 because the i stands between. S1455 is then padded to
    // S14550.
    QString code(text.at(0).toUpper());
    int last = SoundexDigit(text.at(0));
    for (int i = 1; i < text.size() && code.size() < 6; ++i) {
        const int digit = SoundexDigit(text.at(i));
        // H and W leave the last digit as it was, so equal digits on both sides of them still
        // merge: "Ashcroft" takes one 2 for s and c and gives A26130.
        if (digit < 0)
            continue;
        if (digit != 0 && digit != last)
            code += QChar(u'0' + digit);
        // A 0 is remembered too, although it is not written; that is what lets the same digit
        // count again after a vowel.
        last = digit;
    }
    return code.leftJustified(6, u'0');
}

bool FindMedicationRow(TTable &lookup, const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return false;
    lookup.SetIndexName(QStringLiteral("DESC"));
    // The key holds just ten characters: "Hydrochlorothiazide" is sought as "HYDROCHLOR". Other
    // names can share it, so the loop compares DESC1 in full.
    const QString key = wanted.toUpper().left(MedicationKeyWidth);
    lookup.SetRange({MedicationType, key}, {MedicationType, key});
    qint64 found = 0;
    // Next runs before the condition is tested again, so the cursor has already left the matching
    // row when the loop ends. The record number is kept for that reason, and GotoRecord returns to
    // the row once the range is lifted.
    for (lookup.First(); !lookup.Eof() && found == 0; lookup.Next())
        if (Text(lookup, "DESC1").trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            found = lookup.RecNo();
    lookup.CancelRange();
    return found > 0 && lookup.GotoRecord(found);
}
