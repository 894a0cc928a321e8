#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class TEMRVisitContext;
class TTable;

// One work panel of the Medical Records window. The frame shows one panel at a time over
// its Panel1 and calls the panel as the clinician moves: Prepare before it shows, Shown once
// it shows, Save when it is left (false keeps it shown, what was typed kept). A panel keeps
// its own widgets and the tables no other panel reads, and reaches the visit, the patient,
// the shared tables and the navigation through Form, the window seen as its visit context.
class TEMRPanel : public QWidget
{
    Q_OBJECT

public:
    // A hidden panel of the frame's size, found by name as the frame's panels always were.
    TEMRPanel(TEMRVisitContext &form, const char *name);

    virtual void Prepare() {}
    virtual void Shown() {}
    virtual bool Save() { return true; }
    // The panel's own tables: opened again for each use of the window, and among the window's
    // tables when it closes them or makes them read-only.
    virtual void OpenTables() {}
    virtual QList<TTable *> OwnTables() const { return {}; }

    static constexpr int Width = 668;
    static constexpr int Height = 416;

protected:
    // Type-ahead on the lookup type in a code edit, accepted on leaving it; [F5] runs list.
    void CodeTypeAhead(QLineEdit *edit, const QString &type, const std::function<void()> &list);
    // The event is [F5] pressed: the panels' key filters open a code edit's list on it.
    static bool IsF5(const QEvent *event);

    TEMRVisitContext &Form; // the window the panel lies in
};
