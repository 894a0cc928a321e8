#pragma once

#include "framework/autofill.h"

#include <QLineEdit>
#include <QStyledItemDelegate>

#include <functional>

class TTable;

// Type-ahead in a grid's code cells: while a code is typed into the cell editor, the record
// it finds is offered in the window's hint panel, and leaving the cell takes the offered
// code. lookup names the table and lookup type of a column, or no table for a column
// without type-ahead.
class TAutoFillDelegate : public QStyledItemDelegate
{
public:
    struct TLookup
    {
        TTable *Table = nullptr;
        QString Type;
    };

    // panel is the window's own, which may be made after the delegate.
    TAutoFillDelegate(QObject *parent, const TAutoFillPanel *panel,
                      std::function<TLookup(int column)> lookup)
        : QStyledItemDelegate(parent), m_panel(panel), m_lookup(std::move(lookup))
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto *edit = qobject_cast<QLineEdit *>(editor);
        const TLookup lookup = m_lookup(index.column());
        if (edit && lookup.Table) {
            const TAutoFillPanel *panel = m_panel;
            QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, lookup, panel] {
                if (panel->PanelAutoFill)
                    AutoFillLookup(edit, lookup.Table, lookup.Type, afBelow, *panel);
            });
        }
        return editor;
    }

    // Runs just before an offered code goes into the cell.
    std::function<void()> OfferTaken;

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (m_lookup(index.column()).Table && Offered()) {
            m_panel->PanelAutoFill->hide();
            if (OfferTaken)
                OfferTaken();
            model->setData(index, AutoFillValue);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_lookup(index.column()).Table && m_panel->PanelAutoFill)
            m_panel->PanelAutoFill->hide();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    bool Offered() const { return m_panel->PanelAutoFill && m_panel->PanelAutoFill->isVisible(); }

    const TAutoFillPanel *m_panel;
    std::function<TLookup(int column)> m_lookup;
};
