/*
 * Keeps windows' data views in step with their tables and fills a combo box with a table's field
 * names. Tables, models and binders are found as QObject descendants of a window, so one not
 * parented under it is not reached.
 */
#include "framework/tableviews.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/mainwindowservices.h"
#include "framework/mdichildform.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>

void RefreshTableViews(const QString &tableName)
{
    QMdiArea *area = MainWindowServices().MdiArea;
    if (!area)
        return;
    const QList<QMdiSubWindow *> children = area->subWindowList();
    for (QMdiSubWindow *child : children) {
        QWidget *window = child->widget();
        if (!window || !IsMDIChildInUse(child))
            continue;
        const QList<TTable *> tables = window->findChildren<TTable *>();
        const QList<TTableModel *> models = window->findChildren<TTableModel *>();
        for (TTable *table : tables) {
            // An open table in any state but Browse is passed over, and so are the grids on it.
            if (table->TableName() != tableName || !table->Active()
                || table->State() != TDataSetState::Browse)
                continue;
            table->Refresh();
            // Refresh re-reads the record; the grids must also see rows others added or
            // removed.
            for (TTableModel *model : models) {
                if (model->Table() == table)
                    model->Reload();
            }
        }
    }
}

void SetDataSourcesEnabled(QWidget *window, bool on)
{
    if (!window)
        return;
    for (TTableModel *model : window->findChildren<TTableModel *>())
        model->SetEnabled(on);
    for (TFieldBinder *binder : window->findChildren<TFieldBinder *>())
        binder->SetEnabled(on);
}

void FillFieldList(QComboBox *list, const QString &word, const QString &field,
                   const TReportTableResolver &resolveTable)
{
    if (!list)
        return;
    // Cleared before the table is looked up, so an unknown table leaves an empty list and not the
    // former table's fields.
    list->clear();
    TTable *table = resolveTable ? resolveTable(word) : FindReportFileTable(word);
    if (!table)
        return;
    const bool wasOpen = table->Active();
    if (!wasOpen) {
        try {
            table->Open();
        } catch (const EDatabaseError &) {
            // Without the table no names can be offered, so the box lets the user type one.
            list->setEditable(true);
            return;
        }
    }
    list->setEditable(false);
    for (const TFieldDef &def : table->FieldDefs())
        list->addItem(def.Name);
    if (!field.isEmpty()) {
        // The field's index is used as its row, which relies on the entries standing in FieldDefs
        // order: index 2 picks the third entry. An unknown field leaves the selection alone.
        const int index = table->FieldIndex(field);
        if (index >= 0)
            list->setCurrentIndex(index);
    }
    // A table found open stays open for whoever is using it; only one opened here is closed.
    if (!wasOpen)
        table->Close();
}
