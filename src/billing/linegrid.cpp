#include "billing/linegrid.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"
#include "framework/converterror.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpressionValidator>

QStringList linegrid::Fields()
{
    return {"DATE",  "END_DATE", "EST_DONE", "ITEM",     "EMPLOYEE", "CODE",     "TOOTH",
            "SURFACE", "MOD1",   "MOD2",     "MOD3",     "MOD4",     "MED_POS",  "DIAG",
            "AMOUNT", "UNITS",   "EXTENDED", "ITEM_BAL", "EST_BILLED", "NOTES"};
}

QString linegrid::DiagnosisDigits(const QString &typed)
{
    QString digits;
    for (const QChar c : typed)
        if (c >= u'1' && c <= u'4')
            digits += c;
    return digits;
}

TLineGridModel::TLineGridModel(TTable *table, QObject *parent)
    : TTableModel(table, linegrid::Fields(), parent)
{}

Qt::ItemFlags TLineGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = TTableModel::flags(index);
    const int column = index.column();
    if (column != linegrid::Extended && column != linegrid::ItemBalance
        && column != linegrid::Billed && column != linegrid::Item
        && column != linegrid::Notes)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TLineGridModel::data(const QModelIndex &index, int role) const
{
    if (index.column() == linegrid::Date && role == Qt::DisplayRole) {
        const QVariant date = TTableModel::data(index, role);
        const QVariant notes = TTableModel::data(this->index(index.row(), linegrid::Notes), role);
        if (!notes.toString().trimmed().isEmpty())
            return date.toString() + QStringLiteral(" *");
        return date;
    }
    if (index.column() == linegrid::Done || index.column() == linegrid::Billed) {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            const QVariant flag = TTableModel::data(index, Qt::EditRole);
            if (!flag.isValid() || flag.toString().isEmpty())
                return {};
            const bool on = flag.toBool() || flag.toString() == u"true";
            return TranslateText(on ? QStringLiteral("Yes") : QStringLiteral("No"));
        }
    }
    return TTableModel::data(index, role);
}

bool TLineGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TTable &lines = *Table();
    try {
        if (CurrentRow() != index.row() && !MoveCursorTo(index.row()))
            return false;
        if (lines.State() != TDataSetState::Edit && lines.State() != TDataSetState::Insert) {
            if (BeforeCellEdit)
                BeforeCellEdit();
            else
                lines.Edit();
        }
        const QString fieldName = linegrid::Fields().at(index.column());
        const TField field = lines.FieldByName(fieldName);
        const QString text = value.toString();
        switch (index.column()) {
        case linegrid::Date:
        case linegrid::EndDate:
            if (text.trimmed().isEmpty())
                field.Clear();
            else
                field.SetAsDate(ShortTextToDate(text.trimmed()));
            break;
        case linegrid::Done:
            field.SetAsBoolean(text.trimmed().startsWith(TranslateText(QStringLiteral("Yes")),
                                                         Qt::CaseInsensitive));
            break;
        case linegrid::Diagnosis:
            field.SetAsString(linegrid::DiagnosisDigits(text));
            break;
        case linegrid::Amount: {
            QString amount = text.trimmed();
            amount.remove(u',');
            // Amounts are written with a decimal point whatever the region: a region that
            // groups thousands with a point must not lose it.
            if (QLocale().groupSeparator() != u".")
                amount.remove(QLocale().groupSeparator());
            const bool negative = amount.startsWith(u'(') || amount.startsWith(u'-');
            amount.remove(u'(');
            amount.remove(u')');
            amount.remove(u'-');
            amount.remove(CurrencyString);
            if (amount.isEmpty()) {
                field.Clear();
                break;
            }
            const auto parsed = TMoney::Parse(amount);
            if (!parsed)
                throw EConvertError(QStringLiteral("'%1' is not a valid amount").arg(text));
            field.SetAsMoney(negative ? -*parsed : *parsed);
            break;
        }
        case linegrid::Units: {
            const auto parsed = TDecimal::Parse(text.trimmed(), 3);
            if (!parsed)
                throw EConvertError(QStringLiteral("'%1' is not a valid number").arg(text));
            field.SetAsDecimal(*parsed);
            break;
        }
        case linegrid::Provider:
        case linegrid::Code:
            field.SetAsString(text.trimmed().toUpper());
            break;
        default:
            field.SetAsString(text);
            break;
        }
    } catch (const EAbort &) {
        return false;
    } catch (const EConvertError &error) {
        if (OnError)
            OnError(error.Message());
        return false;
    } catch (const EDatabaseError &error) {
        if (OnError)
            OnError(error.Message());
        return false;
    }
    emit dataChanged(index, index);
    return true;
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
        connect(line, &QLineEdit::textEdited, line, [this, line, column](const QString &text) {
            if (OnTyping)
                OnTyping(line, column, text);
        });
    }
    return editor;
}
