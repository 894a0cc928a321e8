#pragma once

#include <QList>
#include <QString>

#include <functional>

// The EMR screen's navigation bar as data: each button opens one screen of the EMR, named by
// its tag (the screen type). An employee's own bar is kept in the EMRButton table; without
// rows the built-in default list stands.

struct TEMRButtonInfo
{
    TEMRButtonInfo() = default;
    TEMRButtonInfo(const QString &caption, int tag, int position, const QString &examCode = {})
        : Caption(caption), Tag(tag), Position(position), ExamCode(examCode)
    {}
    QString Caption;
    int Tag = 0;
    int Position = 0; // 0 at the top, at most 14
    QString ExamCode; // for screen type 2 (an exam) only
};

// Positions 0 to 14.
constexpr int NavButtonSlots = 15;

// The employee's buttons in BUTTON_ORDER order; empty when the employee has none. The shared
// EMRButton table is opened (index ORDER) when closed and closed again afterwards.
QList<TEMRButtonInfo> LoadEMRButtons(const QString &employee);
// The employee code as a key of the ORDER tag: padded to the field, so that a range on one
// employee never takes in another whose code starts the same way.
QString EmployeeButtonKey(const QString &employee);
// The twelve default buttons; a vision practice has "Vision RX" (tag 26) at position 3.
QList<TEMRButtonInfo> DefaultEMRButtons();
bool HasEMRButtons(const QString &employee);
// Stores the default list as the employee's rows, in place of any the employee had.
void SaveDefaultEMRButtons(const QString &employee);
// Removes the employee's rows: the employee falls back to the default list.
void DeleteEMRButtons(const QString &employee);
// Removes the button at the position (storing the default list first when the employee has
// none) and moves every later one up by one, both in one transaction.
void DeleteEMRButton(const QString &employee, int position);
// Runs between the delete and the renumbering of DeleteEMRButton; for tests.
extern std::function<void()> DeleteEMRButtonPauseHook;

// The access feature a screen type's action checks first; -1 for none.
int NavScreenRight(int tag);
