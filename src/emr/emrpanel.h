#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class TEMRForm;

// One work panel of the Medical Records window. The frame shows one panel at a time over
// its Panel1 and calls the panel as the clinician moves: Prepare before it shows, Shown once
// it shows, Save when it is left (false keeps it shown, what was typed kept). A panel keeps
// its own widgets and reaches the visit, the patient and the navigation bar through Form.
class TEMRPanel : public QWidget
{
    Q_OBJECT

public:
    // A hidden panel of the frame's size, found by name as the frame's panels always were.
    TEMRPanel(TEMRForm &form, const char *name);

    virtual void Prepare() {}
    virtual void Shown() {}
    virtual bool Save() { return true; }

    static constexpr int Width = 668;
    static constexpr int Height = 416;

protected:
    // Type-ahead on the lookup type in a code edit, accepted on leaving it; [F5] runs list.
    void CodeTypeAhead(QLineEdit *edit, const QString &type, const std::function<void()> &list);
    // The event is [F5] pressed: the panels' key filters open a code edit's list on it.
    static bool IsF5(const QEvent *event);

    TEMRForm &Form;
};
