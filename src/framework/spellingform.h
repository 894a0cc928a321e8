#pragma once

#include <QWidget>

// The host of the spell checker (registered window 40), obtained through
// EnsureRegisteredForm(40) and never shown. The spell checker itself is not part of the
// system yet: a check says so and leaves the text as it is.
class TSpellingForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSpellingForm(QWidget *parent = nullptr);

    // Checks the whole text of a memo or rich edit in place.
    void CheckControl(QWidget *control);
    // The same for a control held in a variable of the caller's.
    void CheckControlVar(QWidget *&control);
};

extern TSpellingForm *SpellingForm; // lives for the run once created

// Makes registered window 40 this window. Start-up calls it once.
void RegisterSpellingForm();
