/*
 * Gives each value cell of a custom-field grid an editor whose mask follows the type of that row's
 * field, looked up whenever an editor is created.
 */
#include "framework/customfielddelegate.h"

#include "framework/formglobals.h"
#include "framework/maskedit.h"

QString CustomFieldEditMask(QChar kind)
{
    // A date is typed as every other date edit takes it.
    if (kind == u'D')
        return DateEditMask;
    if (kind == u'P')
        return QStringLiteral("!\\(###\\)###-####;1; ");
    return {};
}

TCustomFieldDelegate::TCustomFieldDelegate(TTypeOfRow typeOfRow, QObject *parent)
    : QStyledItemDelegate(parent), m_typeOfRow(std::move(typeOfRow))
{}

QWidget *TCustomFieldDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    auto *edit = new TMaskEdit(parent);
    const QString type = m_typeOfRow(index.row());
    // A row without a field passes a null QChar, which gets no mask; "date" and "D" both count as
    // D.
    const QString mask = CustomFieldEditMask(type.isEmpty() ? QChar() : type.at(0).toUpper());
    if (!mask.isEmpty())
        edit->SetEditMask(mask);
    return edit;
}
