/*
 * Turns the values of a window's controls into one line of text, and back, and keeps that line in
 * a Lookup row. Saving builds the text first, then looks for the row of the option set and owner
 * and either edits it or inserts one. Loading finds the row the same way and hands its text to the
 * controls by name. Both work on a cursor opened for the call, and the escaping of values is what
 * lets the text be split again without loss.
 */
#include "framework/formoptions.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/localisedform.h"
#include "framework/textroutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <exception>
#include <optional>

namespace {

const QString OptionsType = QStringLiteral("30");
const QString Desc2Tag = QStringLiteral("DESC2");
constexpr int Desc2KeyLength = 10; // the DESC2 tag keys only the first ten characters

// "%" must be replaced first: done last, it would also change the codes just written, and "a,b"
// would become "a%252Cb" and be read back as "a%2Cb".
QString EncodeValue(QString value)
{
    return value.replace(u'%', QLatin1String("%25"))
        .replace(u',', QLatin1String("%2C"))
        .replace(u':', QLatin1String("%3A"));
}

// Only the three codes EncodeValue writes are read back, so a "%" of an older saved text
// followed by anything else stays as it is.
QString DecodeValue(const QString &value)
{
    QString decoded;
    decoded.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A code needs two characters after the "%", so the one ending "50%" is copied as it
        // stands. Decoded characters are not scanned again: "%252C" gives "%2C", not a comma.
        if (value.at(i) == u'%' && i + 2 < value.size()) {
            const QString code = value.mid(i + 1, 2).toUpper();
            const QChar plain = code == u"25"   ? QChar(u'%')
                                : code == u"2C" ? QChar(u',')
                                : code == u"3A" ? QChar(u':')
                                                : QChar();
            if (!plain.isNull()) {
                decoded += plain;
                i += 2;
                continue;
            }
        }
        decoded += value.at(i);
    }
    return decoded;
}

// A combo box with nothing selected gives "-1", which SetValue turns back into no selection.
QString ValueOf(const QWidget *control)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return QString::number(combo->currentIndex());
    if (const auto *check = qobject_cast<const QCheckBox *>(control))
        return check->isChecked() ? QStringLiteral("T") : QStringLiteral("F");
    return {};
}

void SetValue(QWidget *control, const QString &value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(value);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        // Text that is not a number selects the first item.
        combo->setCurrentIndex(ok ? index : 0);
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
        // Anything but exactly "T", an empty value included, clears the box.
        check->setChecked(value == u"T");
    }
}

// The row of the option set and owner, found by the tag's key and then by the whole
// name, so two sets whose names share their first ten characters keep rows of their own.
bool FindOptionsRow(TTable &lookup, const QString &optionSet, const QString &owner)
{
    // Names are stored and compared in upper case, so the case a caller uses does not matter.
    // "BILLINGPRINT1" and "BILLINGPRINT2" both fall in the range of "BILLINGPRI", and the loop
    // tells them apart by the full DESC2. On true the cursor stands on the row, which the callers
    // then edit or read; on false the range is still set.
    const QString name = optionSet.toUpper();
    const QString code = owner.toUpper();
    lookup.SetRange({OptionsType, name.left(Desc2KeyLength), code},
                    {OptionsType, name.left(Desc2KeyLength), code});
    for (lookup.First(); !lookup.Eof(); lookup.Next()) {
        if (lookup.FieldByName(QStringLiteral("DESC2")).AsString().trimmed().toUpper() == name
            && lookup.FieldByName(QStringLiteral("CODE")).AsString().trimmed().toUpper()
                == code)
            return true;
    }
    return false;
}

// A cursor of its own, so saving options never moves a window's view of Lookup.
void OpenOptionsCursor(TTable &cursor)
{
    CloneTableSettings(cursor, *PracticeData().Lookup);
    // FindOptionsRow gives its range values in the order of this index: type, start of the name,
    // owner.
    cursor.SetIndexName(Desc2Tag);
    cursor.Open();
}

} // namespace

QString FormOptionsText(const QWidget *window, int tag, const QString &names)
{
    if (!window)
        return {};
    // The commas at both ends let the search match whole names only: DATE is not found in
    // ",STARTDATE,". The list must have no spaces around its commas.
    const QString nameList = u',' + names.toUpper() + u',';
    QStringList items;
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (const QWidget *control : controls) {
        const QString name = control->objectName().toUpper();
        if (name.isEmpty())
            continue;
        const bool byTag = tag > 0 && ComponentTag(control) == tag;
        if (!byTag && !nameList.contains(u',' + name + u','))
            continue;
        items << name + u':' + EncodeValue(ValueOf(control));
    }
    // An edit EDPATH holding "a,b:c" and a ticked box CKALL give "EDPATH:a%2Cb%3Ac,CKALL:T".
    return items.join(u',');
}

void ApplyFormOptionsText(QWidget *window, const QString &text)
{
    if (!window)
        return;
    QStringList items;
    SplitText(text, QStringLiteral(","), items);
    if (items.isEmpty())
        return;
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        const QString name = control->objectName().toUpper();
        if (name.isEmpty())
            continue;
        for (const QString &item : std::as_const(items)) {
            const QStringList parts = item.split(u':');
            // Colons inside saved values are encoded, so a saved item splits into exactly two
            // parts; an item with any other number is passed over. The loop does not stop at a
            // match, so the last item of a repeated name wins.
            if (parts.size() == 2 && parts.at(0).toUpper() == name)
                SetValue(control, DecodeValue(parts.at(1)));
        }
    }
}

void SaveFormOptions(const QWidget *window, const QString &optionSet, const QString &owner,
                     int tag, const QString &names)
{
    const QString text = FormOptionsText(window, tag, names);
    TTable lookup;
    OpenOptionsCursor(lookup);
    if (FindOptionsRow(lookup, optionSet, owner)) {
        lookup.Edit();
    } else {
        // The failed search left its range on the cursor; it is lifted before the new row goes in.
        lookup.CancelRange();
        lookup.Insert();
        lookup.FieldByName(QStringLiteral("TYPE")).SetAsString(OptionsType);
        lookup.FieldByName(QStringLiteral("CODE")).SetAsString(owner.toUpper());
        lookup.FieldByName(QStringLiteral("DESC2")).SetAsString(optionSet.toUpper());
    }
    // An existing row has only its NOTES replaced. On failure the pending edit or insert is
    // dropped before the same exception goes on to the caller.
    try {
        lookup.FieldByName(QStringLiteral("NOTES")).SetAsString(text);
        lookup.Post();
    } catch (...) {
        lookup.Cancel();
        throw;
    }
}

void LoadFormOptions(QWidget *window, const QString &optionSet, const QString &owner)
{
    // The cursor is opened inside the try, so a table that cannot be opened is passed over like a
    // failed read. Controls set before an error keep their new values.
    try {
        TTable lookup;
        OpenOptionsCursor(lookup);
        if (!FindOptionsRow(lookup, optionSet, owner))
            return;
        ApplyFormOptionsText(window,
                             lookup.FieldByName(QStringLiteral("NOTES")).AsString());
    } catch (const std::exception &) {
        // see the header: loading never refuses the window
    }
}
