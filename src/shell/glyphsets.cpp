/*
 * Paints the toolbar's glyphs at run time and stores them on hidden tool buttons, one group box
 * per set. CreateGlyphSets first gathers the names of the toolbar buttons, then for each set draws
 * an icon from the button's position and the letters in its name. The stored button's object name,
 * the toolbar name plus the set number, is the key by which ApplyIconSet finds it. The toolbar
 * buttons must therefore have their names, and the list and date buttons their icons, before the
 * call.
 */
#include "shell/glyphsets.h"

#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

// Box becomes the group box's object name and Caption its title. The position in the table matters
// too: it is the number appended to the glyph names and it selects the shape in DrawGlyph, so
// reordering the rows changes which look a stored number gives.
struct TGlyphSet
{
    const char *Box;
    const char *Caption;
};

// Indexed by the set's number.
constexpr TGlyphSet GlyphSets[] = {
    {"GroupBox3", "Satin"},
    {"GroupBox1", "Low Res"},
    {"GroupBoxAquatica", "Harmony"},
    {"GroupBox2", "Xponential"},
};

// The letters a glyph shows: the capitals of the button's name after "SpeedButton"
// ("SpeedButtonCheckIn" gives "CI"), at most two.
QString GlyphLetters(const QString &buttonName)
{
    QString stem = buttonName;
    if (stem.startsWith(QLatin1String("SpeedButton")))
        stem = stem.mid(11);
    QString letters;
    for (const QChar c : stem) {
        if (c.isUpper() && letters.size() < 2)
            letters += c;
    }
    // A stem without capitals falls back to its first character, so "undo" gives "u".
    return letters.isEmpty() ? stem.left(1) : letters;
}

QIcon DrawGlyph(int set, int index, const QString &letters)
{
    // Low Res is the 16-pixel set for screens with few colours; the others are 24 pixels.
    const int size = set == 1 ? 16 : 24;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, set != 1);
    // Neighbouring buttons get clearly different tints: index 0 gives hue 0, index 1 gives 47 and
    // index 8 gives 376 - 360 = 16.
    const QColor hue = QColor::fromHsv((index * 47) % 360, set == 3 ? 200 : 150, 200);
    const QRectF frame(1, 1, size - 2, size - 2);
    switch (set) {
    case 0: {
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        gradient.setColorAt(0, hue.lighter(150));
        gradient.setColorAt(1, hue.darker(120));
        painter.setPen(hue.darker(150));
        painter.setBrush(gradient);
        painter.drawRoundedRect(frame, 5, 5);
        break;
    }
    case 1:
        painter.setPen(Qt::black);
        painter.setBrush(hue);
        // A one-pixel outline reaches one pixel beyond the given width and height, so 15 fills the
        // 16-pixel square exactly.
        painter.drawRect(0, 0, size - 1, size - 1);
        break;
    case 2:
        painter.setPen(hue.darker(140));
        painter.setBrush(hue.lighter(130));
        painter.drawEllipse(frame);
        break;
    default:
        painter.setPen(QPen(hue, 2));
        painter.setBrush(Qt::NoBrush);
        // The inset leaves room for the two-pixel pen: the rectangle runs from 2 to 22 and its
        // outline from 1 to 23, inside the 24 pixels.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 3, 3);
        break;
    }
    QFont font = painter.font();
    font.setPixelSize(size / 2);
    font.setBold(true);
    painter.setFont(font);
    // Set 3 has no filled ground behind the letters, so they take a darker shade of the hue where
    // the other sets use white.
    painter.setPen(set == 3 ? hue.darker(130) : Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, letters);
    return QIcon(pixmap);
}

} // namespace

void CreateGlyphSets(QWidget *mainWindow, const QList<QToolButton *> &toolbarButtons)
{
    QStringList names;
    for (const QToolButton *button : toolbarButtons) {
        if (button && !button->objectName().isEmpty())
            names << button->objectName();
    }
    // The list and date glyphs keep their pictures in every set: other windows' pick
    // buttons must still read as a list and a calendar.
    QHash<QString, QIcon> kept;
    for (const char *name : {"SpeedButtonList", "SpeedButtonDate"}) {
        if (auto *source = mainWindow->findChild<QToolButton *>(QLatin1String(name)))
            kept.insert(source->objectName(), source->icon());
    }

    for (int set = 0; set < int(std::size(GlyphSets)); ++set) {
        auto *box = new QGroupBox(QLatin1String(GlyphSets[set].Caption), mainWindow);
        box->setObjectName(QLatin1String(GlyphSets[set].Box));
        box->hide();
        for (int i = 0; i < names.size(); ++i) {
            auto *glyph = new QToolButton(box);
            glyph->setObjectName(names[i] + QString::number(set));
            glyph->setIcon(DrawGlyph(set, i, GlyphLetters(names[i])));
        }
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            auto *glyph = new QToolButton(box);
            glyph->setObjectName(it.key() + QString::number(set));
            glyph->setIcon(it.value());
        }
    }
}
