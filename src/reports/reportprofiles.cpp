/*
 * Turns the entries of a window into text and puts them back later. Saving writes one line for
 * each named edit, combo and check box: the object name, a tab and the value. Loading splits that
 * text and matches the lines to controls by name, so both directions rely on the same control list
 * and on object names that do not change. Dates in masked edits may be markers, which loading
 * replaces with days counted from SystemDate.
 */
#include "reports/reportprofiles.h"

#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "reports/customreportform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// Takes the first character of the date format that is not a letter: "dd.MM.yyyy" gives a full
// stop. A format of letters alone gives a slash.
QChar DateSeparator()
{
    for (const QChar c : std::as_const(ShortDateFormat))
        if (!c.isLetter())
            return c;
    return u'/';
}

// Inner quotes are doubled, so Unquoted can tell them from the closing one: a"b becomes "a""b".
QString Quoted(const QString &value)
{
    QString text = value;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// A quoted value up to its closing quote, a doubled quote standing for one.
QString Unquoted(const QString &value)
{
    if (!value.startsWith(u'"'))
        return value;
    QString text;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value.at(i) == u'"') {
            if (i + 1 < value.size() && value.at(i + 1) == u'"') {
                text += u'"';
                ++i;
                continue;
            }
            break;
        }
        text += value.at(i);
    }
    return text;
}

// Saved marker dates stand for days relative to the day the profile is run.
QString RelativeDate(const QString &value)
{
    // Only valid date text can be a marker; blanks, text with small letters and everything else
    // come back unchanged.
    if (value.isEmpty() || value == BlankDate || value != value.toUpper()
        || !value.contains(DateSeparator()) || !IsValidDateText(value))
        return value;
    QDate date;
    try {
        date = ShortTextToDate(value);
    } catch (...) {
        return value;
    }
    const QDate today = SystemDate.date();
    // The markers are the first four days of the year 1001. Run on 17 May they give 1 May, 17 May,
    // 31 May and 17 April; other dates stay as saved.
    switch (DateToYMD(date)) {
    case 10010101:
        return DateToShortText(QDate(today.year(), today.month(), 1));
    case 10010102:
        return DateToShortText(today);
    case 10010103:
        return DateToShortText(QDate(today.year(), today.month(), today.daysInMonth()));
    case 10010104:
        return DateToShortText(today.addDays(-30));
    default:
        return value;
    }
}

QList<QWidget *> SavedControls(const QWidget &window)
{
    QList<QWidget *> controls;
    for (QWidget *child : window.findChildren<QWidget *>())
        if (!child->objectName().isEmpty()
            && (qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child)
                || qobject_cast<QCheckBox *>(child))
            // A combo's own line edit is part of the combo.
            && !qobject_cast<QComboBox *>(child->parentWidget()))
            controls << child;
    return controls;
}

} // namespace

QString SaveFormSettings(const QWidget &window)
{
    QString text;
    for (QWidget *control : SavedControls(window)) {
        QString value;
        // Tested ahead of the plain edit, which would otherwise take masked edits too and save
        // them without DateEditText and the quotes.
        if (auto *masked = qobject_cast<TMaskEdit *>(control))
            value = Quoted(DateEditText(masked));
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            value = edit->text();
        else if (auto *combo = qobject_cast<QComboBox *>(control))
            value = QString::number(combo->currentIndex());
        else if (auto *check = qobject_cast<QCheckBox *>(control))
            value = check->isChecked() ? QStringLiteral("Y") : QStringLiteral("N");
        text += control->objectName() + u'\t' + value + u'\n';
    }
    return text;
}

void LoadFormSettings(QWidget &window, const QString &settings)
{
    QList<std::pair<QString, QString>> lines;
    for (const QString &line : settings.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")),
                                              Qt::SkipEmptyParts)) {
        // Split at the first tab, so later tabs stay in the value. A line without a tab counts as
        // a name with an empty value.
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            lines.append({line, QString()});
        else
            lines.append({line.left(tab), Unquoted(line.mid(tab + 1))});
    }
    for (QWidget *control : SavedControls(window)) {
        // Controls without a line keep what they show; if a name occurs twice, the later line
        // wins.
        for (const auto &[name, value] : std::as_const(lines)) {
            if (name != control->objectName())
                continue;
            if (auto *masked = qobject_cast<TMaskEdit *>(control)) {
                masked->setText(RelativeDate(value));
            } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
                edit->setText(value);
            } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
                // An index can select only an item already in the list, so OnDropDown gets its
                // turn before the index is set.
                if (auto *drawn = qobject_cast<TDrawnListBox *>(combo); drawn && drawn->OnDropDown)
                    drawn->OnDropDown();
                bool ok = false;
                const int index = value.toInt(&ok);
                // A value that is not a number clears the selection.
                combo->setCurrentIndex(ok ? index : -1);
            } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
                check->setChecked(value == u"Y");
            }
        }
    }
}
