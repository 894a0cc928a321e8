/*
 * Shows and edits the transaction lines in a grid. Typed text meets the delegate's editor first,
 * where a validator can refuse keys, and then StoreText, which normalises it before it reaches the
 * table field; data() turns stored values back into display text. Column numbers index the
 * Fields() list, so that list and the Column enum have to change together.
 */
#include "billing/linegrid.h"

#include "data/engine/table.h"
#include "framework/messagedlg.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

// Each name stands at its Column number, as CODE at 5. MOD2 and MOD3 fill 9 and 10, which the enum
// leaves unnamed.
QStringList linegrid::Fields()
{
    return {"DATE",  "END_DATE", "EST_DONE", "ITEM",     "EMPLOYEE", "CODE",     "TOOTH",
            "SURFACE", "MOD1",   "MOD2",     "MOD3",     "MOD4",     "MED_POS",  "DIAG",
            "AMOUNT", "UNITS",   "EXTENDED", "ITEM_BAL", "EST_BILLED", "NOTES"};
}

QString linegrid::DiagnosisDigits(const QString &typed)
{
    QString digits;
    // Order and repeats are kept: "3,1;5" becomes "31".
    for (const QChar c : typed)
        if (c >= u'1' && c <= u'4')
            digits += c;
    return digits;
}

TLineGridModel::TLineGridModel(TTable *table, QObject *parent)
    : TDataGridModel(table, linegrid::Fields(), parent)
{
    for (const int column : {linegrid::Extended, linegrid::ItemBalance, linegrid::Billed,
                             linegrid::Item, linegrid::Notes})
        SetColumnReadOnly(column);
    SetColumnMoney(linegrid::Amount);
}

QVariant TLineGridModel::data(const QModelIndex &index, int role) const
{
    // The star is added for the display role alone, so an editor opens on the plain date.
    if (index.column() == linegrid::Date && role == Qt::DisplayRole) {
        const QVariant date = TDataGridModel::data(index, role);
        const QVariant notes = TDataGridModel::data(this->index(index.row(), linegrid::Notes), role);
        if (!notes.toString().trimmed().isEmpty())
            return date.toString() + QStringLiteral(" *");
        return date;
    }
    if (index.column() == linegrid::Done || index.column() == linegrid::Billed) {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            // Reads the flag past TDataGridModel's own data(). An empty flag stays blank, neither
            // yes nor no, and the edit role gets the same word that StoreText reads back.
            const QVariant flag = TTableModel::data(index, Qt::EditRole);
            if (!flag.isValid() || flag.toString().isEmpty())
                return QString();
            const bool on = flag.toBool() || flag.toString() == u"true";
            return TranslateText(on ? QStringLiteral("Yes") : QStringLiteral("No"));
        }
    }
    return TDataGridModel::data(index, role);
}

void TLineGridModel::StoreText(int column, const QString &text)
{
    TField field = Table()->FieldByName(linegrid::Fields().at(column));
    switch (column) {
    // Clearing the cell stores no, since empty text does not start with that letter.
    case linegrid::Done:
        // Any text starting with the first letter of "Yes" is yes.
        field.SetAsBoolean(text.trimmed().startsWith(TranslateText(QStringLiteral("Yes")).left(1),
                                                     Qt::CaseInsensitive));
        return;
    case linegrid::Diagnosis:
        field.SetAsString(linegrid::DiagnosisDigits(text));
        return;
    case linegrid::Provider:
    case linegrid::Code:
        field.SetAsString(text.trimmed().toUpper());
        return;
    default:
        TDataGridModel::StoreText(column, text);
        return;
    }
}

QWidget *TLineGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return editor;
    const int column = index.column();
    if (column == linegrid::Diagnosis)
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(
                                                               "[1-4]*")),
                                                           line));
    if (column == linegrid::Provider || column == linegrid::Code || column == linegrid::Pos) {
        // textEdited fires for the user's typing and not for setText, so a completion written into
        // the editor does not call OnTyping again. With the editor as context object, the
        // connection ends when the editor does.
        connect(line, &QLineEdit::textEdited, line, [this, line, column](const QString &text) {
            if (OnTyping)
                OnTyping(line, column, text);
        });
    }
    return editor;
}
