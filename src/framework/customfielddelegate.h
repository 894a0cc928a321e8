#pragma once

#include <QStyledItemDelegate>

#include <functional>

// The edit mask of a custom field's value by the first letter of its type: "D" a date,
// "P" a phone number; other types are typed freely (empty mask). A date takes the run's
// DateEditMask.
QString CustomFieldEditMask(QChar kind);

// The value cells of a custom-field grid take the mask of their field's type.
class TCustomFieldDelegate : public QStyledItemDelegate
{
public:
    // The type of the field shown in a row; empty when the row has no field.
    using TTypeOfRow = std::function<QString(int row)>;

    TCustomFieldDelegate(TTypeOfRow typeOfRow, QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    TTypeOfRow m_typeOfRow;
};
