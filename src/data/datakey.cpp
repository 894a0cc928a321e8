#include "data/datakey.h"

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

void StoreDataKey(const QByteArray &key)
{
    QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    settings.setValue(QLatin1String(KeySetting), key);
    settings.sync();
}
