/*
 * Looks up interface texts in the table of the current language and adds those it lacks. With a
 * language set, OpenTranslationTable must run first: it fills the shared connection and table that
 * the lookups and accessors use. TranslateText asks LookupTranslation and stores a text that was
 * not found as its own translation, so that the next lookup finds it. The open handlers see to it
 * that the KEY index exists and is current, which FindKey relies on.
 */
#include "framework/translation.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/oldformatconversion.h"
#include "framework/messagedlg.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <memory>

namespace {

const QString KeyTag = QStringLiteral("KEY");
const QString KeyExpression = QStringLiteral("UPPER(ENGLISH)");
const QString Fields = QStringLiteral("ENGLISH,Char,100;TRANSLATE,Char,120;NOTE,Memo");
// Must change together with the width of ENGLISH in Fields, because search keys are cut to this
// length to match the stored text.
constexpr int KeyLength = 100; // the width of ENGLISH

// Statics are destroyed in reverse order, so the table goes before the connection it was built on.
std::unique_ptr<TDatabase> translationDatabase;
std::unique_ptr<TTable> tableLanguage;
bool rebuildingKey = false;

QString WithoutKeyCharacters(QString text)
{
    return text.remove(u':').remove(u'&');
}

TTable &OpenLanguageTable()
{
    if (!tableLanguage || !tableLanguage->Active())
        throw EDatabaseError(QStringLiteral("The translation table is not open"));
    return *tableLanguage;
}

bool HasKeyTag(const TTable &table)
{
    const TIndexDefs tags = table.IndexDefs();
    return std::any_of(tags.cbegin(), tags.cend(), [](const TIndexDef &tag) {
        return tag.Name.compare(KeyTag, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

bool LookupTranslation(const QString &text, QString &translation)
{
    if (LanguageName.isEmpty())
        return true;
    translation = text;
    const QString upper = text.toUpper();
    // Text without letters, such as "12:30" or an empty caption, is the same in both cases and
    // needs no translation.
    if (upper == text.toLower())
        return true;
    const QString trimmed = text.trimmed();
    // An unset caption shows its control's name, such as "LabelPhone".
    if (upper.contains(QLatin1String("LABEL")) && !trimmed.contains(u' ') && trimmed.size() > 6)
        return true;
    const bool colon = trimmed.contains(u':');
    // The second trim is needed because removing a character can bare a blank: "&Name :" becomes
    // "Name " and then "NAME". Upper case matches the key expression.
    const QString key = WithoutKeyCharacters(trimmed).trimmed().toUpper().left(KeyLength);
    TTable &table = OpenLanguageTable();
    const bool found = table.FindKey({key});
    if (found) {
        const QString note = table.FieldByName(QStringLiteral("NOTE")).AsString();
        // A NOTE that is not blank wins over TRANSLATE, which leaves room for texts longer than
        // its 120 characters.
        translation = note.trimmed().isEmpty()
            ? table.FieldByName(QStringLiteral("TRANSLATE")).AsString()
            : note;
    }
    if (colon)
        translation += u':';
    return found;
}

QString TranslateText(const QString &text)
{
    if (LanguageName.isEmpty())
        return text;
    QString translation;
    if (LookupTranslation(text, translation))
        return translation;
    if (text.trimmed().size() > 1) {
        TTable &table = OpenLanguageTable();
        const QString english = WithoutKeyCharacters(text).trimmed();
        table.Insert();
        try {
            table.FieldByName(QStringLiteral("ENGLISH")).SetAsString(english);
            table.FieldByName(QStringLiteral("TRANSLATE")).SetAsString(english);
            table.Post();
        } catch (...) {
            // The table serves every later text; it must not stay in insert.
            table.Cancel();
            throw;
        }
    }
    // The text goes back as it was passed in, with its colon and "&", which the stored copy lacks.
    return text;
}

QString TranslationTableName(const QString &languageName)
{
    if (languageName == QLatin1String("SPANISH"))
        return QStringLiteral("SPANISH.");
    if (languageName == QLatin1String("PORTUGUESE"))
        return QStringLiteral("PORTUGSE.");
    throw EDatabaseError(QStringLiteral("There is no translation table for the language %1")
                             .arg(languageName));
}

QString TranslationFolder()
{
    return ProgramTablesFolder();
}

void OpenTranslationTable()
{
    if (tableLanguage)
        tableLanguage->Close();
    if (LanguageName.isEmpty())
        return;
    const QString tableName = TranslationTableName(LanguageName);
    if (!translationDatabase
        || translationDatabase->Params().DataRoot != TranslationFolder()) {
        // The table holds a pointer to the old connection and must go before that is replaced.
        tableLanguage.reset();
        translationDatabase = ConnectProgramTables();
    }
    if (!translationDatabase->TableExists(tableName)) {
        translationDatabase->CreateTable(tableName, Fields, {{KeyTag, KeyExpression}});
    }
    if (!tableLanguage) {
        tableLanguage = std::make_unique<TTable>(translationDatabase.get());
        tableLanguage->BeforeOpen = TableLanguageBeforeOpen;
        tableLanguage->AfterOpen = TableLanguageAfterOpen;
    }
    tableLanguage->SetTableName(tableName);
    // TableLanguageBeforeOpen clears this name again, and TableLanguageAfterOpen sets it once the
    // tag is known to exist.
    tableLanguage->SetIndexName(KeyTag);
    tableLanguage->Open();
}

void CloseTranslationTable()
{
    tableLanguage.reset();
    translationDatabase.reset();
}

TTable *TableLanguage()
{
    return tableLanguage.get();
}

TDatabase *TranslationDatabase()
{
    return translationDatabase.get();
}

void TableLanguageBeforeOpen(TTable &table)
{
    // Without an index name the open does not depend on the KEY tag, so a table that lacks it can
    // still be opened and given one.
    table.SetIndexName({});
}

void TableLanguageAfterOpen(TTable &table)
{
    // Reopening below runs this handler again; those inner runs leave the work to this one.
    if (rebuildingKey)
        return;
    if (!HasKeyTag(table)) {
        // The guard resets the flag even when a step below throws, so a later open can try again.
        const QScopedValueRollback guard(rebuildingKey, true);
        table.SetIndexName({});
        // The index is added while the table is open exclusively, and that mode is switched with
        // the table closed. Afterwards the table is shared, also when it began as exclusive.
        if (!table.Exclusive()) {
            table.Close();
            table.SetExclusive(true);
            table.Open();
        }
        table.Database()->AddIndex(table.TableName(), {KeyTag, KeyExpression});
        table.Close();
        table.SetExclusive(false);
        table.Open();
    }
    table.SetIndexName(KeyTag);
}
