/*
 * Keeps two tooth charts as arrays of condition bytes and turns them to and from text. Load
 * replaces both charts, Mark changes the bytes of one tooth, and Text gives back the string to
 * store. A tooth's 40 bytes form two halves of 20: a condition is set in the first and its repeat
 * cleared in the second, while some symbols wipe the whole tooth first.
 */
#include "billing/dentalchart.h"

namespace {

// Sets condition k of a tooth: its byte in the first half, and clears its repeat in the
// second half.
void SetCondition(char *tooth, int condition)
{
    tooth[condition] = 1;
    tooth[20 + condition] = 0;
}

} // namespace

TDentalChart::TDentalChart() : m_permanent(Size, 0), m_primary(Size, 0) {}

void TDentalChart::Read(QByteArray &chart, const QString &text)
{
    chart.fill(0, Size);
    if (text.size() < Size)
        return;
    // Characters after the first 1280 are ignored; the character 3 becomes the byte value 3.
    for (int i = 0; i < Size; ++i)
        chart[i] = char(text.at(i).unicode() - u'0');
}

QString TDentalChart::Text(const QByteArray &chart)
{
    // An unmarked chart gives empty text, which Read turns back into all zeros.
    if (chart.count(char(0)) == chart.size())
        return {};
    QString text(Size, u'0');
    for (int i = 0; i < Size; ++i)
        text[i] = QChar(u'0' + uchar(chart.at(i)));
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
        // toInt accepts a sign, so "+5" would pass as tooth 5 without the sign test.
        if (value < 1 || value > Teeth || name.startsWith(u'+') || name.startsWith(u'-'))
            return;
        chart = &m_permanent;
        position = value;
    } else if (name.size() == 1 && name.at(0) >= u'A' && name.at(0) <= u'T') {
        chart = &m_primary;
        const int letter = name.at(0).unicode() - u'A';
        // A (letter 0) is position 4 and J (letter 9) is 13; K (letter 10) jumps to 20 and T
        // (letter 19) is 29.
        position = letter < 10 ? 4 + letter : 20 + (letter - 10);
    } else {
        return;
    }
    // Position 4 starts at byte 120.
    char *tooth = chart->data() + (position - 1) * BytesPerTooth;
    const auto wipe = [tooth] { std::fill(tooth, tooth + BytesPerTooth, char(0)); };

    switch (chartCode) {
    case 1:
    case 2:
    case 3:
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
            // The byte five places on tells symbols 1, 2 and 3 apart as 0, 1 and 2: symbol 3 on M
            // sets byte 10 to 1 and byte 15 to 2.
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
        if (side != u"M" && side != u"D")
            break;
        // Byte 9 keeps the side, 1 for M and 3 for D; 24 and 29 are the repeats of bytes 4 and 9.
        tooth[4] = 1;
        tooth[9] = side == u"M" ? 1 : 3;
        tooth[24] = 0;
        tooth[29] = 0;
        break;
    }
    case 7:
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
