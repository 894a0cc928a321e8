#include "data/datakey.h"

#include "data/privatefile.h"

#include <QSettings>

namespace {

const char *const KeySetting = "Security/DataTablePassword";

} // namespace

bool DataKeyIsBuiltIn()
{
    const QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    return settings.value(QLatin1String(KeySetting)).toByteArray().isEmpty();
}

QString DataKeyRefusal(const QString &first, const QString &second)
{
    if (first != second)
        return QStringLiteral("The two entries of the key differ.");
    if (first.size() < MinimumDataKeyLength)
        return QStringLiteral("The key must have at least %1 characters.")
            .arg(MinimumDataKeyLength);
    return QString();
}

QString StoreDataKey(const QByteArray &key)
{
    QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    // The settings file keeps its mode when it is written again: made private first, it
    // never holds the key readable by others, not even for a moment.
    if (!RestrictFileToOwner(settings.fileName()))
        return QStringLiteral("The key was not stored: the settings file %1 cannot be made "
                              "readable by its owner only.")
            .arg(settings.fileName());
    settings.setValue(QLatin1String(KeySetting), key);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("The key was not stored: the settings file %1 cannot be written.")
            .arg(settings.fileName());
    return QString();
}
