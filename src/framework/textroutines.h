#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QLineEdit;
class TTable;

// Free routines on text that every subsystem uses for entered and imported values and
// for the field functions of templates. Letters and digits here are the ASCII ones only.

// The filter modes of FilterChars; any other code removes that one character, so callers
// pass ':' or '&' directly.
constexpr int fcDigits = 1;            // 0-9
constexpr int fcDigitsAndCapitals = 2; // 0-9 and A-Z; lower-case letters are dropped
constexpr int fcNumber = 3;            // "(-.0123456789", each "(" turned into "-"
constexpr int fcLetters = 4;           // a-z and A-Z in their own case
constexpr int fcJoinLines = 5;         // a line break before a printable character is dropped

// Filters the text from left to right by the mode. A double quote (unless the mode is the
// double quote itself) opens a quoted part, which is kept unchanged with its opening
// quote; the closing quote ends it and is then filtered like any other character.
QString FilterChars(const QString &text, int mode);

// The items of a comma list: items are separated by commas, blanks or line breaks; an item
// that begins with a double quote runs to its closing quote (a doubled quote stands for
// one); consecutive commas give empty items, and so does a comma at the very end.
QStringList CommaList(const QString &text);

// The part of the text from position (1-based) up to the next delimiter at or after it, or
// to the end; position then stands just past that delimiter (past the end when there is
// none). An empty delimiter gives the rest of the text as one part.
void GetNextPart(const QString &text, const QString &delimiter, int &position, QString &part);
// Appends the parts of the text to the list. Two delimiters in a row give an empty part
// (word lists read their fields by position); a delimiter at the very end gives no empty
// last part; a text that begins with the delimiter gives an empty first part.
void SplitText(const QString &text, const QString &delimiter, QStringList &list);

// The text up to its first NUL character, without leading and trailing blanks (only the
// blank character; tabs stay).
QString TrimSpaces(const QString &text);

// A person as window captions show one: "Gray, Ann M (GRAYAN)", each part trimmed; an
// empty name part leaves no blank or comma of its own behind.
QString NameWithCode(const QString &lastName, const QString &firstName, const QString &middle,
                     const QString &code);

// Trims the text and, when it is all lower case, upper-cases its first character and
// every character that follows a blank. A text typed with any capital stays as typed.
void ProperCase(QString &text);
// ProperCase on the text of a plain edit.
void ProperCaseEdit(QLineEdit *edit);
// ProperCase on an edit bound to a field: the table is put into edit unless it is editing
// or inserting already, and the field receives the result (the binder shows it).
void ProperCaseEdit(QLineEdit *edit, TTable &table, const QString &fieldName);

// The number in the text, read after FilterChars(fcNumber): thousand separators and
// currency signs vanish and "(1,234.50)" is -1234.5. 0 when what is left is not a number.
double TextToFloat(const QString &text);
// The text a custom field of a patient, contact or employee keeps for what was typed into
// it. A number type (first letter "N") loses its blanks and is read as TextToFloat reads
// ("(1,234.50)" is -1234.50); with decimals it is written with exactly that many, rounded
// half to even as amounts are, and with none only a whole number converts ("0" otherwise).
// Any other type keeps the text as typed.
QString CustomFieldValueText(const QString &type, int decimals, const QString &typed);
// The text read as a date in ShortDateFormat (ShortTextToDate); the default when the
// trimmed text is empty or not a date.
QDate TextToDate(const QString &text, const QDate &defaultDate = QDate());

QString LettersOnly(const QString &text);
QString LettersAndDigitsOnly(const QString &text);
// Every character that is not a letter becomes a blank.
QString NonLettersToSpaces(const QString &text);
// Every character that is neither a letter nor a digit becomes a blank.
QString NonAlphaNumToSpaces(const QString &text);

// The part before the first "."; the whole text when there is none.
QString TextBeforeDot(const QString &text);
// The part after the first "."; empty when there is none.
QString TextAfterDot(const QString &text);
