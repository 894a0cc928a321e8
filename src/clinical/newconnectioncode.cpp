#include "clinical/newconnectioncode.h"

#include "clinical/hl7utility.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

namespace {

qint64 CodeNumber(const QString &code)
{
    bool ok = false;
    const qint64 number = code.trimmed().toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

QString NewConnectionCode(const QString &facility)
{
    // A cursor of its own on the shared table's settings: the shared table keeps its open
    // state, index and place.
    TTable codes;
    CloneTableSettings(codes, *FileForm->LabConnection);
    codes.Open();
    codes.SetIndexName(QStringLiteral("CODE"));
    const int stationNumber = THL7Utility::PracticeText(QStringLiteral("DS_SYNC_ID")).toInt();
    const QString station = QStringLiteral("%1").arg(stationNumber, 2, 10, QLatin1Char('0'));
    codes.Last();
    const qint64 last = codes.HasRecord() ? CodeNumber(codes.FieldByName(QStringLiteral("CODE")).AsString()) : 0;
    if (last <= 0) {
        QString base = facility;
        base.remove(u' ');
        base = base.toUpper().left(4);
        base = base.leftJustified(4, u'0');
        for (int k = 0;; ++k) {
            const QString candidate =
                base + station + QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0'));
            if (!codes.FindKey({candidate}))
                return candidate;
        }
    }
    const QString prefix = stationNumber > 0 ? QString() : station;
    codes.SetRange({prefix + QStringLiteral("000000")}, {prefix + QStringLiteral("999999")});
    codes.Last();
    const qint64 next = codes.HasRecord() ? CodeNumber(codes.FieldByName(QStringLiteral("CODE")).AsString()) + 1
                                          : 0;
    codes.CancelRange();
    return prefix + QStringLiteral("%1").arg(next, 6, 10, QLatin1Char('0'));
}
