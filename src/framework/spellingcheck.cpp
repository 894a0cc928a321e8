/*
 * Goes through a document from start to end, letting the checker find each unknown word and the
 * prompts decide what becomes of it. The loop searches a plain-text copy from an offset that never
 * moves back. Edits go through a text cursor into the document itself, and the copy is then taken
 * afresh so that its offsets stay true.
 */
#include "framework/spellingcheck.h"

#include "framework/spellchecker.h"

#include <QHash>
#include <QTextCursor>
#include <QTextDocument>

TSpellingCheck::TSpellingCheck(TSpellChecker &checker, TSpellingPrompts &prompts)
    : m_checker(checker), m_prompts(prompts)
{}

bool TSpellingCheck::Run(QTextDocument &document)
{
    // Keyed by the exact spelling, so "Teh" is still asked about after Change All on "teh". It
    // lasts for this run only.
    QHash<QString, QString> changeAll;
    int from = 0;
    int start = 0;
    int length = 0;
    // The text as it stands, read again only when a word of it was changed.
    QString text = document.toPlainText();
    while (m_checker.NextMisspelling(text, from, start, length)) {
        const QString word = text.mid(start, length);
        QTextCursor cursor(&document);
        // Offsets in the plain text serve as document positions, since a paragraph break takes one
        // character in both.
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        m_prompts.MarkWord(cursor);
        QString replacement;
        if (changeAll.contains(word)) {
            replacement = changeAll.value(word);
        } else {
            const TSpellingAnswer answer = m_prompts.AskWord(word, m_checker.Suggest(word));
            switch (answer.kind) {
            case TSpellingAnswer::Ignore:
                from = start + length;
                continue;
            case TSpellingAnswer::IgnoreAll:
                m_checker.IgnoreWord(word);
                from = start + length;
                continue;
            case TSpellingAnswer::AddWord:
                m_checker.AddWord(word);
                from = start + length;
                continue;
            case TSpellingAnswer::Change:
            case TSpellingAnswer::ChangeAll:
                replacement = answer.replacement;
                if (answer.kind == TSpellingAnswer::ChangeAll)
                    changeAll.insert(word, replacement);
                break;
            case TSpellingAnswer::Cancel:
                return false; // no closing message
            }
        }
        // An empty replacement deletes the word. With "teh" at 4 changed to "there", the search
        // goes on from 4 + 5 = 9.
        cursor.insertText(replacement);
        text = document.toPlainText();
        // The replacement itself is not asked about again, even when it is not a word.
        from = start + int(replacement.size());
    }
    m_prompts.Say(QStringLiteral("The spelling check is complete."));
    return true;
}
