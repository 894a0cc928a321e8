#include "shell/commandline.h"

#include "data/globals.h"
#include "framework/formglobals.h"

namespace {

QString WithoutQuotes(QString text)
{
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('\''));
    return text;
}

// A command line may leave the quotes around a value in the argument; those go, quotes
// inside the value stay.
QString WithoutEnclosingQuotes(QString text)
{
    while (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'')
           && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    return text;
}

bool IsWord(const QString &argument, const char *word)
{
    return argument.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The options with a value test the first characters of the trimmed argument, and only
// an argument that goes on past them carries a value.
bool HasValuePrefix(const QString &trimmed, const char *prefix)
{
    const QLatin1String option(prefix);
    return trimmed.size() > option.size() && trimmed.startsWith(option, Qt::CaseInsensitive);
}

bool IsWindowsPath(const QString &path)
{
    const bool drive = path.size() >= 2 && path.at(1) == QLatin1Char(':')
        && path.at(0).isLetter() && path.at(0).unicode() < 128;
    const bool share = path.startsWith(QLatin1String("\\\\"))
        || path.startsWith(QLatin1String("//"));
    return drive || share;
}

} // namespace

QString DataRootFromArgument(const QString &value)
{
    QString path = WithoutQuotes(value);
    if (path.isEmpty())
        return {};
    const QChar separator = IsWindowsPath(path) ? QLatin1Char('\\') : QLatin1Char('/');
    const QChar other = separator == QLatin1Char('\\') ? QLatin1Char('/') : QLatin1Char('\\');
    path.replace(other, separator);
    if (!path.endsWith(separator))
        path.append(separator);
    return path;
}

bool IsValidPracticePrefix(const QString &prefix)
{
    if (prefix.isEmpty())
        return false;
    for (const QChar c : prefix) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        const bool digit = u >= u'0' && u <= u'9';
        if (!letter && !digit)
            return false;
    }
    return true;
}

QString ParseCommandLine(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString trimmed = argument.trimmed();

        if (argument.left(6).compare(QLatin1String("IPADDR"), Qt::CaseInsensitive) == 0) {
            IpAddrGiven = true;
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            IpDataRoot = equals < 0 ? QString() : WithoutQuotes(argument.mid(equals + 1));
        }
        if (IsWord(argument, "LOWRES"))
            HighResGlyphs = false;
        if (IsWord(argument, "DEMO"))
            DemoMode = true;
        if (IsWord(argument, "DENTAL"))
            DentalMode = true;
        if (IsWord(argument, "FORMSETUP"))
            FormSetupMode = true;
        if (IsWord(argument, "LOCAL"))
            LocalServerMode = true;
        if (IsWord(argument, "CLIENTSERVER"))
            ClientServerMode = true;
        if (IsWord(argument, "MULTIUSE"))
            MultiUseMode = true;
        if (IsWord(argument, "LINUX"))
            LinuxMode = true;
        if (IsWord(argument, "TERMINALSERVER"))
            TerminalServerMode = true;
        if (HasValuePrefix(trimmed, "PATH=")) {
            // Quotes alone name no folder; the data root then stays as it was.
            const QString root = DataRootFromArgument(trimmed.mid(5));
            if (!root.isEmpty())
                DataRoot = root;
        }
        if (HasValuePrefix(trimmed, "PRACTICE=")) {
            // The practice name becomes part of every table name: only a prefix is taken,
            // anything else is refused rather than cleaned up into some other practice.
            const QString name = WithoutEnclosingQuotes(trimmed.mid(9)).toLower();
            if (!IsValidPracticePrefix(name)) {
                return QStringLiteral("The practice name \"%1\" cannot be used.  A practice "
                                      "name may hold only the letters A to Z and digits.")
                    .arg(trimmed.mid(9));
            }
            PracticeName = name;
        }
        if (IsWord(argument, "ENGLISH"))
            LanguageFixed = true;
        if (IsWord(argument, "SPANISH")) {
            LanguageFixed = true;
            LanguageName = QStringLiteral("SPANISH");
        }
        if (IsWord(argument, "PORTUGUESE")) {
            LanguageFixed = true;
            LanguageName = QStringLiteral("PORTUGUESE");
        }
    }
    return {};
}
