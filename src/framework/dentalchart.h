#pragma once

#include <QByteArray>
#include <QString>

#include <array>

class TTable;

// The tools of the chart page: what a click on a tooth does.
enum class TChartTool {
    None,
    Restoration,
    Crown,
    BridgeAbutment,
    Endodontic,
    BridgePontic,
    Implant,
    Extraction,
    ClearTooth,
    Veneer,
    Abscess,
    Apicoectomy,
    Impaction
};

// Where a click on the chart picture landed: the tooth (1 to 32) and its side (1 mesial,
// 3 distal).
struct TToothHit
{
    int Tooth = 0;
    int Side = 0;
};

// A patient's dental chart state: the permanent and the primary chart, each 32 teeth of 40
// condition bytes (0 to 19 completed, 20 to 39 the same conditions planned), stored as text
// in CHART_PERM and CHART_PRIM ("0" plus the byte value, 1280 characters, or empty when every
// byte is 0); and the periodontal state, 32 teeth of six pocket depths and the mobility,
// stored the same way in PERIO (224 characters). Transaction entry, the patient file, the
// print templates and the main window all read and write through this one codec.
class TDentalChart
{
public:
    static constexpr int Teeth = 32;
    static constexpr int BytesPerTooth = 40;
    static constexpr int Size = Teeth * BytesPerTooth;
    static constexpr int PlanHalf = 20;
    static constexpr int PerioBytesPerTooth = 7;
    static constexpr int PerioSize = Teeth * PerioBytesPerTooth;
    static constexpr int Surfaces = 5; // mesial, occlusal, distal, facial, lingual
    static constexpr int FirstSurface = 10;
    // The x centre of the chart picture's sixteen tooth columns.
    static constexpr std::array<int, 16> ToothCentreX{42,  77,  111, 145, 180, 215, 249, 283,
                                                      318, 353, 388, 422, 456, 491, 525, 560};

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

    // The stored form of a state of any size: empty when every byte is 0.
    static QString Text(const QByteArray &state);
    // A state of the size given from its stored form; a shorter text reads as all zero.
    static QByteArray FromText(const QString &text, int size);

    // The patient row's stored states: the chart of the dentition SHOW_PRIM names, the
    // periodontal chart; and the saving of either (CHART, the old picture, is cleared with
    // the restorative chart). The row must be in edit for the writes.
    static bool ShowsPrimary(TTable &patient);
    static QByteArray ReadChart(TTable &patient, bool primary);
    static QByteArray ReadPerio(TTable &patient);
    static void WriteChart(TTable &patient, bool primary, const QByteArray &chart);
    static void WritePerio(TTable &patient, const QByteArray &perio);

    // The tooth and side under a click on the 603 x 310 chart picture.
    static TToothHit ToothAt(int x, int y);
    // Teeth whose occlusal surface is an incisal edge.
    static bool Incisal(int tooth);

    // A click of the tool on the tooth, recorded in the completed or the plan half; side is
    // the clicked side, which the bridge abutment keeps.
    static void ApplyTool(QByteArray &chart, int tooth, TChartTool tool, bool plan, int side);
    // The surfaces recorded in a half, and their replacement by the surface picker's answer:
    // the half's surfaces are cleared, each ticked one is set with the material (0 amalgam,
    // 1 composite, 2 sealant) and leaves the plan.
    static std::array<bool, Surfaces> RestoredSurfaces(const QByteArray &chart, int tooth,
                                                       bool plan);
    static void SetSurfaces(QByteArray &chart, int tooth, bool plan,
                            const std::array<bool, Surfaces> &ticked, int material);

    // The periodontal findings as text lines (CR LF), tooth by tooth.
    static QString PerioReport(const QByteArray &perio);

private:
    static void Read(QByteArray &chart, const QString &text);

    QByteArray m_permanent;
    QByteArray m_primary;
};
