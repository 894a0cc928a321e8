/*
 * Converts chart and periodontal states between stored text and byte arrays, and changes chart
 * bytes for charting codes and tool clicks. ReadChart decodes a patient row's text, ApplyTool and
 * SetSurfaces edit the array, and WriteChart encodes it again; ReadPerio and WritePerio do the
 * same conversion for the periodontal state. Load and Mark work instead on the two charts an
 * object keeps. A tooth's record starts at (tooth - 1) * 40, and byte k + 20 plans the condition
 * in byte k, so recording completed work clears the planned twin.
 */
#include "framework/dentalchart.h"

#include "data/engine/field.h"
#include "data/engine/table.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Sets condition k of a tooth: its byte in the first half, and clears its repeat in the
// second half.
void SetCondition(char *tooth, int condition)
{
    tooth[condition] = 1;
    tooth[20 + condition] = 0;
}

} // namespace

// Both charts start at full size and all zero, so Mark can index any tooth before Load has run.
TDentalChart::TDentalChart() : m_permanent(Size, 0), m_primary(Size, 0) {}

void TDentalChart::Read(QByteArray &chart, const QString &text)
{
    chart = FromText(text, Size);
}

QByteArray TDentalChart::FromText(const QString &text, int size)
{
    QByteArray state(size, 0);
    if (text.size() < size)
        return state;
    // Characters past size are ignored. A value above 9 is stored as the character that many
    // places after '0', so '<' (60) minus '0' (48) reads as 12.
    for (int i = 0; i < size; ++i)
        state[i] = char(text.at(i).unicode() - u'0');
    return state;
}

QString TDentalChart::Text(const QByteArray &state)
{
    if (state.count(char(0)) == state.size())
        return {};
    QString text(state.size(), u'0');
    // Through uchar, a byte of 128 or more cannot turn negative and give a character below '0'.
    for (int i = 0; i < state.size(); ++i)
        text[i] = QChar(u'0' + uchar(state.at(i)));
    return text;
}

void TDentalChart::Load(const QString &permanent, const QString &primary)
{
    Read(m_permanent, permanent);
    Read(m_primary, primary);
}

void TDentalChart::Mark(int chartCode, const QString &toothText, const QString &surface)
{
    const QString name = toothText.trimmed();
    if (name.isEmpty())
        return;
    QByteArray *chart = nullptr;
    int position = 0; // 1-based
    bool number = false;
    const int value = name.toInt(&number);
    if (number) {
        // toInt accepts a leading sign, so "+5" has to be refused by its first character; "05"
        // still counts as tooth 5.
        if (value < 1 || value > Teeth || name.startsWith(u'+') || name.startsWith(u'-'))
            return;
        chart = &m_permanent;
        position = value;
    } else if (name.size() == 1 && name.at(0) >= u'A' && name.at(0) <= u'T') {
        chart = &m_primary;
        const int letter = name.at(0).unicode() - u'A';
        position = letter < 10 ? 4 + letter : 20 + (letter - 10);
    } else {
        return;
    }
    // The position is 1 to 32 by now, so this points at a whole record: position 14 starts at 13 *
    // 40 = 520. Calling data() also detaches the array from any shared copy before it is written.
    char *tooth = chart->data() + (position - 1) * BytesPerTooth;
    const auto wipe = [tooth] { std::fill(tooth, tooth + BytesPerTooth, char(0)); };

    switch (chartCode) {
    case 1:
    case 2:
    case 3:
        // Letters are marked one by one and unknown ones are skipped. Code 2 with "MOD" sets bytes
        // 10, 11 and 12, clears 30, 31 and 32, and writes the material 2 - 1 = 1 to 15, 16 and 17.
        for (const QChar side : surface) {
            int condition = -1;
            switch (side.unicode()) {
            case u'O':
            case u'I':
                condition = 11;
                break;
            case u'M':
                condition = 10;
                break;
            case u'D':
                condition = 12;
                break;
            case u'F':
                condition = 13;
                break;
            case u'L':
                condition = 14;
                break;
            default:
                break;
            }
            if (condition < 0)
                continue;
            SetCondition(tooth, condition);
            tooth[condition + 5] = char(chartCode - 1);
        }
        break;
    case 4:
        SetCondition(tooth, 5);
        break;
    case 5:
        SetCondition(tooth, 2);
        break;
    case 6: {
        const QString side = surface.trimmed();
        // The surface must be exactly one of the two letters; "MD" or an empty text leaves the
        // tooth unchanged.
        if (side != u"M" && side != u"D")
            break;
        tooth[4] = 1;
        // Byte 9 keeps the side numbered as in TToothHit. Its planned twin, byte 29, is cleared
        // along with 24 so that no side stays behind without its flag.
        tooth[9] = side == u"M" ? 1 : 3;
        tooth[24] = 0;
        tooth[29] = 0;
        break;
    }
    case 7:
        // The wipe also leaves byte 9 at 0, which tells this use of byte 4 from the one in code 6.
        wipe();
        tooth[4] = 1;
        break;
    case 8:
        wipe();
        tooth[1] = 1;
        break;
    case 9:
        SetCondition(tooth, 3);
        break;
    case 10:
        SetCondition(tooth, 7);
        break;
    case 11:
        SetCondition(tooth, 8);
        break;
    case 12:
        SetCondition(tooth, 6);
        break;
    case 13:
        wipe();
        tooth[0] = 1;
        break;
    default:
        break;
    }
}

bool TDentalChart::ShowsPrimary(TTable &patient)
{
    return patient.FieldByName(QStringLiteral("SHOW_PRIM")).AsBoolean();
}

QByteArray TDentalChart::ReadChart(TTable &patient, bool primary)
{
    const char *name = primary ? "CHART_PRIM" : "CHART_PERM";
    return FromText(patient.FieldByName(QLatin1String(name)).AsString(), Size);
}

QByteArray TDentalChart::ReadPerio(TTable &patient)
{
    // Latin-1 turns each byte into one character, so the length check in FromText counts stored
    // bytes.
    const TField perio = patient.FieldByName(QStringLiteral("PERIO"));
    return FromText(QString::fromLatin1(perio.AsBytes()), PerioSize);
}

void TDentalChart::WriteChart(TTable &patient, bool primary, const QByteArray &chart)
{
    patient.FieldByName(QStringLiteral("CHART")).Clear();
    const TField field = patient.FieldByName(primary ? QStringLiteral("CHART_PRIM")
                                                     : QStringLiteral("CHART_PERM"));
    // Text is empty for an all-zero chart, so such a chart clears the field instead of storing
    // 1280 zeros.
    const QString text = Text(chart);
    if (text.isEmpty())
        field.Clear();
    else
        field.SetAsString(text);
}

void TDentalChart::WritePerio(TTable &patient, const QByteArray &perio)
{
    const TField field = patient.FieldByName(QStringLiteral("PERIO"));
    // Latin-1 has room for '0' plus a value up to 207; a larger byte would not survive toLatin1.
    const QString text = Text(perio);
    if (text.isEmpty())
        field.Clear();
    else
        field.SetValue(text.toLatin1());
}

TToothHit TDentalChart::ToothAt(int x, int y)
{
    int column = 1;
    // The comparison is strict, so a tie stays with the lower column: x = 94 is 17 from both 77
    // and 111 and gives column 2.
    for (int c = 2; c <= 16; ++c)
        if (std::abs(x - ToothCentreX[c - 1]) < std::abs(x - ToothCentreX[column - 1]))
            column = c;
    TToothHit hit;
    // The lower row counts backwards, from tooth 32 in column 1 to tooth 17 in column 16. A click
    // at x = 50, y = 200 is nearest to centre 42 and right of it, so it gives tooth 32, side 1.
    hit.Tooth = y <= 154 ? column : 33 - column;
    const bool left = x < ToothCentreX[column - 1];
    // The patient's right is the picture's left in the upper half as in the lower.
    if (column <= 8)
        hit.Side = left ? 3 : 1;
    else
        hit.Side = left ? 1 : 3;
    return hit;
}

bool TDentalChart::Incisal(int tooth)
{
    // These are the six front teeth of each arch. The ranges fit primary positions too, as Mark
    // puts C to H on 6 to 11 and M to R on 22 to 27.
    return (tooth >= 6 && tooth <= 11) || (tooth >= 22 && tooth <= 27);
}

void TDentalChart::ApplyTool(QByteArray &chart, int tooth, TChartTool tool, bool plan, int side)
{
    if (tooth < 1 || tooth > Teeth || chart.size() != Size)
        return;
    char *record = chart.data() + (tooth - 1) * BytesPerTooth;
    // With plan set, h and p point at the same bytes. Code that uses both must therefore clear p
    // before it sets h, or it would erase its own mark.
    char *h = plan ? record + PlanHalf : record;
    char *p = record + PlanHalf;
    const auto wipe = [record] { std::fill(record, record + BytesPerTooth, char(0)); };
    // Recording a condition as completed takes it out of the plan.
    const auto toggle = [h, p](int k) {
        // A second click removes the mark from this half alone; a plan cleared by the first click
        // does not come back.
        if (h[k]) {
            h[k] = 0;
        } else {
            p[k] = 0;
            h[k] = 1;
        }
    };
    // A missing tooth, an implant or a pontic replaces whatever the tooth had.
    const auto replace = [h, &wipe](int k) {
        if (h[k]) {
            h[k] = 0;
        } else {
            // The wipe covers all 40 bytes, both halves, so the flag can only be set after it.
            wipe();
            h[k] = 1;
        }
    };
    switch (tool) {
    case TChartTool::ClearTooth:
        wipe();
        break;
    case TChartTool::Endodontic:
        toggle(3);
        break;
    case TChartTool::Crown:
        toggle(2);
        break;
    case TChartTool::Veneer:
        toggle(5);
        break;
    case TChartTool::Impaction:
        toggle(6);
        break;
    case TChartTool::Abscess:
        toggle(7);
        break;
    case TChartTool::Apicoectomy:
        toggle(8);
        break;
    case TChartTool::Extraction:
        replace(0);
        break;
    case TChartTool::Implant:
        replace(1);
        break;
    case TChartTool::BridgePontic:
        // When the flag is already set, replace clears nothing but h[4], so a side left by an
        // abutment has to be cleared here.
        h[9] = 0;
        replace(4);
        break;
    case TChartTool::BridgeAbutment:
        if (h[4]) {
            h[4] = 0;
            h[9] = 0;
        } else {
            p[4] = 0;
            h[4] = 1;
            h[9] = char(side);
        }
        break;
    case TChartTool::Restoration:
    case TChartTool::None:
        break;
    }
}

std::array<bool, TDentalChart::Surfaces> TDentalChart::RestoredSurfaces(const QByteArray &chart,
                                                                        int tooth, bool plan)
{
    std::array<bool, Surfaces> ticked{};
    if (tooth < 1 || tooth > Teeth || chart.size() != Size)
        return ticked;
    const char *h = chart.constData() + (tooth - 1) * BytesPerTooth + (plan ? PlanHalf : 0);
    for (int s = 0; s < Surfaces; ++s)
        ticked[s] = h[FirstSurface + s] != 0;
    return ticked;
}

void TDentalChart::SetSurfaces(QByteArray &chart, int tooth, bool plan,
                               const std::array<bool, Surfaces> &ticked, int material)
{
    if (tooth < 1 || tooth > Teeth || chart.size() != Size)
        return;
    char *record = chart.data() + (tooth - 1) * BytesPerTooth;
    char *h = plan ? record + PlanHalf : record;
    char *p = record + PlanHalf;
    for (int s = 0; s < Surfaces; ++s)
        h[FirstSurface + s] = 0;
    for (int s = 0; s < Surfaces; ++s) {
        if (!ticked[s])
            continue;
        // Ticking the occlusal surface (s = 1) as completed clears byte 31, sets byte 11 and puts
        // the material in byte 16.
        p[FirstSurface + s] = 0;
        h[FirstSurface + s] = 1;
        h[FirstSurface + Surfaces + s] = char(material);
    }
}

QString TDentalChart::PerioReport(const QByteArray &perio)
{
    static const char *const sites[] = {"Distal-facial", "Facial",  "Mesical facial",
                                        "Mesial-lingual", "Lingual", "Distal-Lingual"};
    if (perio.size() != PerioSize)
        return {};
    QString text;
    for (int tooth = 1; tooth <= Teeth; ++tooth) {
        const char *record = perio.constData() + (tooth - 1) * PerioBytesPerTooth;
        bool headed = false;
        // The tooth's line is written at its first finding, so a tooth whose bytes are all 0 adds
        // nothing to the report.
        const auto heading = [&] {
            if (!headed)
                text += QStringLiteral("Tooth %1\r\n").arg(tooth);
            headed = true;
        };
        if (record[6]) {
            heading();
            text += QStringLiteral("  Mobility: %1\r\n").arg(int(record[6]));
        }
        // The pocket depths are bytes 0 to 5, so the order of sites must match the stored order.
        for (int n = 0; n < 6; ++n) {
            if (!record[n])
                continue;
            heading();
            text += QStringLiteral("  %1 pocket depth: %2\r\n")
                        .arg(QLatin1String(sites[n]))
                        .arg(int(record[n]));
        }
    }
    return text;
}
