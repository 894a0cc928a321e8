#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// A spell checker over a hunspell dictionary (a .aff and a .dic file of one base name) and
// a word list of the user's own, one word a line, that words added while checking go to.
class TSpellChecker
{
public:
    TSpellChecker();
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker &) = delete;
    TSpellChecker &operator=(const TSpellChecker &) = delete;

    // False when the dictionary's files are missing or unreadable; the checker then knows
    // no word. The user's word list need not exist yet.
    bool Load(const QString &dictionaryBase, const QString &userWordsFile);
    bool Loaded() const;

    bool Check(const QString &word) const;
    QStringList Suggest(const QString &word) const;
    // Known from now on, and kept in the user's word list for later runs.
    void AddWord(const QString &word);
    // Known for this checker's life only ("Ignore All").
    void IgnoreWord(const QString &word);

    // The first misspelt word of the text at or after from: its start and length, or
    // false. Words are runs of letters with inner apostrophes; a word with a digit in it
    // is left alone.
    bool NextMisspelling(const QString &text, int from, int &start, int &length) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

// The folders dictionaries are looked for in, in order: the program's own "dictionaries"
// folder, then the system's hunspell and myspell folders. Tests put their own first.
QStringList &SpellingDictionaryFolders();
// The base name (folder and name without ".dic") of the dictionary for the interface
// language; empty when none is installed.
QString FindSpellingDictionary(const QString &languageName);
// The user's own word list, in the login's configuration folder.
QString SpellingUserWordsFile();
// Replaced by tests.
extern QString SpellingUserWordsOverride;
