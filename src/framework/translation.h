#pragma once

#include <QString>

class TDatabase;
class TTable;

// The translation of the interface into the chosen language. The English texts of the
// interface are the keys of the language's translation table; a text the table does not
// hold yet is added (as its own translation) the first time it is shown, so translators
// find it. With English (LanguageName empty) nothing here touches any table.
//
// TranslateText (declared with the message dialogs) is the one entry for callers.

// True when the text needs no entry in the table: found there (translation is then the
// table's), or not to be translated at all (translation is then the text). Only the first
// 100 characters of the key take part.
bool LookupTranslation(const QString &text, QString &translation);

// The table name of a language: "SPANISH." for "SPANISH", "PORTUGSE." for "PORTUGUESE";
// throws EDatabaseError for another language.
QString TranslationTableName(const QString &languageName);

// The folder of the translation tables' data file: a folder of its own inside the
// program folder, so that a data root in the program folder keeps its own data file.
QString TranslationFolder();

// Opens the translation table of LanguageName for the rest of the run, creating it when
// it does not exist and encrypting a data file found without the translation password;
// with English it only closes a table left open. The main window's set-up calls it once
// the language is known. Errors pass to the caller.
void OpenTranslationTable();
// Closes the table and its connection.
void CloseTranslationTable();

// The open translation table (index KEY current) and its connection; nullptr while none
// is open. The language maintenance window works on the same connection.
TTable *TableLanguage();
TDatabase *TranslationDatabase();

// The table's open handlers: it opens in record order, and the KEY tag is built again
// when it is missing before it becomes the current index.
void TableLanguageBeforeOpen(TTable &table);
void TableLanguageAfterOpen(TTable &table);
