#pragma once

#include <QString>
#include <QStringList>

class QTextCursor;
class QTextDocument;
class TSpellChecker;

// What the user said about one word not found.
struct TSpellingAnswer
{
    enum TKind { Cancel, Ignore, IgnoreAll, Change, ChangeAll, AddWord };
    TKind kind = Cancel;
    QString replacement; // for Change and Change All
};

// How a spelling check reaches the user: the window that runs it shows each word and says
// the messages.
class TSpellingPrompts
{
public:
    virtual ~TSpellingPrompts() = default;
    // The word about to be asked about or changed, selected in the document, so the user
    // sees where it stands.
    virtual void MarkWord(const QTextCursor &word) = 0;
    virtual TSpellingAnswer AskWord(const QString &word, const QStringList &suggestions) = 0;
    virtual void Say(const QString &message) = 0;
};

// Walks a document's words not found by the checker, changing them in place as the user
// answers; ends by saying the check is complete unless the user cancelled.
class TSpellingCheck
{
public:
    TSpellingCheck(TSpellChecker &checker, TSpellingPrompts &prompts);

    // False when the user cancelled; what was changed before stays changed.
    bool Run(QTextDocument &document);

private:
    TSpellChecker &m_checker;
    TSpellingPrompts &m_prompts;
};
