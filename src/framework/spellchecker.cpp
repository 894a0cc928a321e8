/*
 * Checks spelling with Hunspell, using a dictionary found by FindSpellingDictionary and a plain
 * list of the user's own words. Load must succeed first: it opens the dictionary, learns its
 * encoding and feeds the user's words in. Text then goes to Hunspell in that encoding, and
 * suggestions come back through the reverse step. NextMisspelling walks a text word by word and
 * asks Check about each; AddWord and IgnoreWord change what Check accepts from then on.
 */
#include "framework/spellchecker.h"

#include "data/globals.h"

#include <hunspell.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

QString SpellingUserWordsOverride;

struct TSpellChecker::TImpl
{
    Hunhandle *Handle = nullptr;
    QString Encoding;
    QString UserWordsFile;
    QSet<QString> Ignored;

    ~TImpl()
    {
        if (Handle)
            Hunspell_destroy(Handle);
    }

    // Hunspell compares bytes, so a word must arrive in the dictionary's own encoding. No encoding
    // counts as UTF-8, and one Qt does not know falls back to Latin-1.
    QByteArray Encode(const QString &text) const
    {
        if (Encoding.isEmpty() || Encoding.compare(u"UTF-8", Qt::CaseInsensitive) == 0)
            return text.toUtf8();
        QStringEncoder encoder(Encoding.toLatin1().constData());
        if (!encoder.isValid())
            return text.toLatin1();
        return encoder.encode(text);
    }

    QString Decode(const char *bytes) const
    {
        if (Encoding.isEmpty() || Encoding.compare(u"UTF-8", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(bytes);
        QStringDecoder decoder(Encoding.toLatin1().constData());
        if (!decoder.isValid())
            return QString::fromLatin1(bytes);
        return decoder.decode(QByteArray(bytes));
    }

    void AddToHandle(const QString &word)
    {
        if (Handle && !word.isEmpty())
            Hunspell_add(Handle, Encode(word).constData());
    }
};

TSpellChecker::TSpellChecker() : m_impl(std::make_unique<TImpl>()) {}

TSpellChecker::~TSpellChecker() = default;

bool TSpellChecker::Load(const QString &dictionaryBase, const QString &userWordsFile)
{
    // Starting afresh drops the previous dictionary and the ignored words even if this load fails.
    // After a failure UserWordsFile is empty too, so AddWord writes nothing.
    m_impl = std::make_unique<TImpl>();
    const QString aff = dictionaryBase + QStringLiteral(".aff");
    const QString dic = dictionaryBase + QStringLiteral(".dic");
    if (dictionaryBase.isEmpty() || !QFileInfo(aff).isReadable() || !QFileInfo(dic).isReadable())
        return false;
    m_impl->Handle = Hunspell_create(QFile::encodeName(aff).constData(),
                                     QFile::encodeName(dic).constData());
    if (!m_impl->Handle)
        return false;
    // Must come before the user's words are added, since AddToHandle encodes them with it.
    if (const char *encoding = Hunspell_get_dic_encoding(m_impl->Handle))
        m_impl->Encoding = QString::fromLatin1(encoding);
    m_impl->UserWordsFile = userWordsFile;
    QFile words(userWordsFile);
    // The list is UTF-8 whatever the dictionary uses. A missing file simply adds no words, and the
    // empty piece after the last line break is skipped by AddToHandle.
    if (!userWordsFile.isEmpty() && words.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QByteArray &line : words.readAll().split('\n'))
            m_impl->AddToHandle(QString::fromUtf8(line).trimmed());
    return true;
}

bool TSpellChecker::Loaded() const
{
    return m_impl->Handle != nullptr;
}

// Also false with no dictionary loaded, so NextMisspelling would then report ordinary words;
// Loaded tells the two cases apart. Ignored words match exactly, capitals included.
bool TSpellChecker::Check(const QString &word) const
{
    if (!m_impl->Handle)
        return false;
    if (m_impl->Ignored.contains(word))
        return true;
    return Hunspell_spell(m_impl->Handle, m_impl->Encode(word).constData()) != 0;
}

QStringList TSpellChecker::Suggest(const QString &word) const
{
    QStringList suggestions;
    if (!m_impl->Handle)
        return suggestions;
    char **list = nullptr;
    const int count = Hunspell_suggest(m_impl->Handle, &list, m_impl->Encode(word).constData());
    for (int i = 0; i < count; ++i)
        suggestions << m_impl->Decode(list[i]);
    // Hunspell allocated the list and must free it; Decode has copied the strings by now.
    if (list)
        Hunspell_free_list(m_impl->Handle, &list, count);
    return suggestions;
}

// The word counts at once, and is kept for later loads if there is a user file. If the file cannot
// be opened, it lasts only as long as the loaded dictionary.
void TSpellChecker::AddWord(const QString &word)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return;
    m_impl->AddToHandle(trimmed);
    if (m_impl->UserWordsFile.isEmpty())
        return;
    // The folder may not exist yet, and opening a file does not create it.
    QDir().mkpath(QFileInfo(m_impl->UserWordsFile).absolutePath());
    QFile words(m_impl->UserWordsFile);
    if (words.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        words.write(trimmed.toUtf8() + '\n');
}

// Held in memory only, until the next Load.
void TSpellChecker::IgnoreWord(const QString &word)
{
    m_impl->Ignored.insert(word);
}

// Sets start and length only when it returns true; to go on, call again from start + length. In
// "don't 3rd wrod" it passes "don't" whole if known, skips "3rd" and reports start 10, length 4.
bool TSpellChecker::NextMisspelling(const QString &text, int from, int &start, int &length) const
{
    int i = std::max(0, from);
    const int size = int(text.size());
    while (i < size) {
        while (i < size && !text.at(i).isLetterOrNumber())
            ++i;
        const int wordStart = i;
        bool digit = false;
        while (i < size) {
            const QChar c = text.at(i);
            if (c.isLetterOrNumber()) {
                digit = digit || c.isDigit();
                // An apostrophe, straight or curly, belongs to the word only between characters of
                // it; the closing one in "dogs'" is left out.
                ++i;
            } else if ((c == u'\'' || c == QChar(0x2019)) && i + 1 < size
                       && text.at(i + 1).isLetter() && i > wordStart) {
                ++i;
            } else {
                break;
            }
        }
        // Nothing was read only at the end of the text, where the loop stops; words with a digit
        // are not checked.
        if (i == wordStart || digit)
            continue;
        const QString word = text.mid(wordStart, i - wordStart);
        if (!Check(word)) {
            start = wordStart;
            length = i - wordStart;
            return true;
        }
    }
    return false;
}

// The list is built on the first call, so ProgramFolder must be set by then. Callers get the list
// itself and can change it.
QStringList &SpellingDictionaryFolders()
{
    static QStringList folders{ProgramFolder + QStringLiteral("dictionaries"),
                               QStringLiteral("/usr/share/hunspell"),
                               QStringLiteral("/usr/share/myspell"),
                               QStringLiteral("/usr/share/myspell/dicts")};
    return folders;
}

QString FindSpellingDictionary(const QString &languageName)
{
    QStringList names;
    const QString language = languageName.trimmed().toUpper();
    if (language == u"SPANISH")
        names = {QStringLiteral("es_ES"), QStringLiteral("es_MX"), QStringLiteral("es")};
    else if (language == u"PORTUGUESE")
        names = {QStringLiteral("pt_BR"), QStringLiteral("pt_PT"), QStringLiteral("pt")};
    else
        names = {QStringLiteral("en_US"), QStringLiteral("en_GB"), QStringLiteral("en")};
    // The name outranks the folder: es_ES in the last folder is taken before es_MX in the first.
    // The result has no extension, as Load expects, and is empty if no pair of files exists.
    for (const QString &name : names)
        for (const QString &folder : SpellingDictionaryFolders()) {
            const QString base = QDir(folder).filePath(name);
            if (QFileInfo::exists(base + QStringLiteral(".dic"))
                && QFileInfo::exists(base + QStringLiteral(".aff")))
                return base;
        }
    return {};
}

QString SpellingUserWordsFile()
{
    if (!SpellingUserWordsOverride.isEmpty())
        return SpellingUserWordsOverride;
    // The configuration folder is the login's own, so the list is too.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/spelling-words.dic");
}
