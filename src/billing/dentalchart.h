#pragma once

#include <QByteArray>
#include <QString>

// A patient's dental chart state: the permanent and the primary chart, each 32 teeth of 40
// condition bytes, stored as text in CHART_PERM and CHART_PRIM ("0" plus the byte value,
// 1280 characters, or empty when every byte is 0).
class TDentalChart
{
public:
    static constexpr int Teeth = 32;
    static constexpr int BytesPerTooth = 40;
    static constexpr int Size = Teeth * BytesPerTooth;

    TDentalChart();

    // A text shorter than 1280 characters reads as an empty chart.
    void Load(const QString &permanent, const QString &primary);
    QString PermanentText() const { return Text(m_permanent); }
    QString PrimaryText() const { return Text(m_primary); }
    const QByteArray &Permanent() const { return m_permanent; }
    const QByteArray &Primary() const { return m_primary; }

    // Marks the tooth with a charting symbol (1 to 13) on the surfaces given. A tooth is
    // "1" to "32" (permanent), or "A" to "J" and "K" to "T" (primary positions 4 to 13 and
    // 20 to 29); any other text, or another symbol, marks nothing.
    void Mark(int chartCode, const QString &tooth, const QString &surface);

private:
    static QString Text(const QByteArray &chart);
    static void Read(QByteArray &chart, const QString &text);

    QByteArray m_permanent;
    QByteArray m_primary;
};
