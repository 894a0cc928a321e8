#pragma once

#include "data/engine/table.h"
#include "framework/callback.h"
#include "framework/picklist.h"

#include <QStringList>
#include <QWidget>

// A registered pick list for the tests: answers with the row of the code chosen beforehand
// (none: cancelled) and keeps the texts it was asked to search for.
class TScriptedPickList : public QWidget, public TPickList
{
public:
    TScriptedPickList(TTable *table, const char *keyField) : m_table(table), m_key(keyField) {}

    int Pick(const QString &searchText) override
    {
        Searched << searchText;
        if (Choice.isEmpty() || !m_table->Locate(QLatin1String(m_key), {Choice}))
            return PickCancelled;
        return PickAccepted;
    }

    QString Choice;
    QStringList Searched;

private:
    TTable *m_table; // not owned
    const char *m_key;
};
