/*
 * Looks up the text typed in an edit by code, then by name and, for contacts, by company, and
 * offers the hit in a small panel near the edit. AutoFillLookup fills the panel and leaves the
 * value to insert in AutoFillValue; an accept function then writes it to the edit or to a table
 * field. The panel links the two steps: when it is hidden there is nothing to accept. The globals
 * are shared by all windows, so a hit should be accepted before another lookup replaces it.
 */
#include "framework/autofill.h"

#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/mainwindowservices.h"
#include "framework/messagedlg.h"
#include "framework/textroutines.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <stdexcept>

// Holds the value of the latest hit. A lookup that finds nothing leaves the old value here and
// hides the panel instead.
QString AutoFillValue;
// Set by each lookup from the table's number, whether or not a row is found.
bool AutoFillPatient = false;
bool AutoFillNoAlert = false;
std::function<void(const QString &, const QString &)> AutoFillRecallCheck;

namespace {

// The FileForm tables the search plan tells apart, by table number.
constexpr int EmployeeTable = 2;
constexpr int PatientTable = 4;
constexpr int FeeScheduleTable = 5;
constexpr int ContactTable = 16;
constexpr int LookupTable = 30;
constexpr int AdjustmentLookupTable = 59;

constexpr int LastNamePartLength = 10;
constexpr int FirstNamePartLength = 5;
constexpr int PanelTag = 99;
const QColor PanelColor(0xFF, 0xFF, 0xC0); // light yellow
// Ends a range over every key that starts with the text before it.
const QString RangeEnd = QStringLiteral("zzz");

// The index and field for each search step. Index and field names differ between tables, so each
// search checks its hit against the field that belongs to the index.
struct TSearchPlan
{
    QString CodeIndex;
    QString CodeField;
    QString NameIndex;
    QString NameField;
    QString CompanyIndex; // empty for a table searched by code and name only
    QString HomeIndex;    // the index the table is left on
};

TSearchPlan SearchPlan(int tableNumber, bool typed)
{
    switch (tableNumber) {
    case EmployeeTable:
        return {"EMPLOYEE", "EMPLOYEE", "NAME", "LASTNAME", {}, "EMPLOYEE"};
    case PatientTable:
        return {"CODE", "CODE", "NAME", "LASTNAME", {}, "CODE"};
    case LookupTable:
    case AdjustmentLookupTable:
        return {"KEY", "CODE", "DESC", "DESC1", {}, "KEY"};
    case ContactTable:
        // With a type given, contacts are searched on indexes that begin with the type, so the
        // keys need it as their first value.
        if (typed)
            return {"TYPE", "CODE", "TYPE1", "LASTNAME", "TYPE2", "CODE"};
        return {"CODE", "CODE", "NAME", "LASTNAME", "COMPANY", "CODE"};
    case FeeScheduleTable:
        return {"CODE", "FEE_CODE", "DESC", "DESC", {}, "CODE"};
    default:
        return {"CODE", "CODE", "DESC", "DESC", {}, "CODE"};
    }
}

// The searched text, trimmed and upper-cased, is not empty and begins the field's value.
bool Matches(const QString &searched, const QString &value)
{
    // For example, "smi" matches "Smith", while a blank text matches nothing. Only the searched
    // text is trimmed, not the field's value.
    const QString text = searched.trimmed().toUpper();
    return !text.isEmpty() && value.toUpper().left(text.size()) == text;
}

// An empty string stands for a missing row, and Matches then reports no hit, so searches need no
// separate test for an empty table.
QString FieldText(TTable &table, const QString &fieldName)
{
    return table.HasRecord() ? table.FieldByName(fieldName).AsString() : QString();
}

// Complaints (7), allergies (8) and formulations (15) give the edit their description.
bool TypeTakesDescription(const QString &type)
{
    bool ok = false;
    // The number is read from the first two characters, so "15,ABC" gives 15.
    const int number = type.left(2).toInt(&ok);
    return ok && (number == 7 || number == 8 || number == 15);
}

// Works in screen coordinates. For an edit at (100, 200), 200 wide and 20 high, below is y 222,
// and above is y 158 for a panel 40 high. Right-aligned, a panel 250 wide starts at x 50, and one
// 350 wide starts at 0 instead of -50.
QPoint PanelPosition(const QLineEdit *edit, const QWidget *panel, int position)
{
    const QPoint corner = edit->mapToGlobal(QPoint(0, 0));
    const int right = corner.x() + edit->width();
    const int below = corner.y() + qRound(1.1 * edit->height());
    const int above = corner.y() - qRound(0.1 * edit->height()) - panel->height();
    const int rightAligned = qMax(0, right - panel->width());
    switch (position) {
    case afLeft:
        return {corner.x() - qRound(1.1 * edit->width()), corner.y()};
    case afBelow:
        return {corner.x(), below};
    case afBelowRightAligned:
        return {rightAligned, below};
    case afAbove:
        return {corner.x(), above};
    case afAboveRightAligned:
        return {rightAligned, above};
    default:
        return {right + 25, corner.y()};
    }
}

// The panel is resized before it is placed, because the right-aligned and upper positions depend
// on its size.
void ShowPanel(QLineEdit *edit, QLabel *labelAutoDesc, QLabel *labelAutoFill, QWidget *panel,
               int position)
{
    labelAutoFill->adjustSize();
    labelAutoDesc->adjustSize();
    const QWidget *mainWindow = MainWindowServices().MainWindow;
    const QFontMetrics metrics = mainWindow ? mainWindow->fontMetrics() : panel->fontMetrics();
    // The wider text decides, with the label's left margin added on both sides: texts of 120 and
    // 180 with a margin of 6 give 192.
    const int width = qMax(metrics.horizontalAdvance(labelAutoFill->text()),
                           metrics.horizontalAdvance(labelAutoDesc->text()))
        + 2 * labelAutoDesc->x();
    panel->resize(width, panel->height());
    const QPoint screenPoint = PanelPosition(edit, panel, position);
    QWidget *parent = panel->parentWidget();
    // A child widget is moved in its parent's coordinates, a panel without a parent in screen
    // coordinates.
    panel->move(parent ? parent->mapFromGlobal(screenPoint) : screenPoint);
    panel->raise();
    panel->show();
}

// Runs only for a patient hit, when alerts are not switched off and a check has been installed.
// Calling an empty std::function would throw.
void RunRecallCheck()
{
    if (AutoFillPatient && !AutoFillNoAlert && AutoFillRecallCheck)
        AutoFillRecallCheck(AutoFillValue, QStringLiteral("L"));
}

} // namespace

// This also removes the installed recall check, which has to be set again before accepting a
// patient can trigger it.
void ResetAutoFillValues()
{
    AutoFillValue.clear();
    AutoFillPatient = false;
    AutoFillNoAlert = false;
    AutoFillRecallCheck = nullptr;
}

// Qt's parent links own the controls: the window owns the panel and the panel its labels. The
// returned pointers are therefore valid only as long as the window. The panel starts hidden, which
// means nothing is on offer.
TAutoFillPanel CreateAutoFillPanel(QWidget *window)
{
    TAutoFillPanel controls;
    auto *panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("PanelAutoFill"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->hide();
    auto *found = new QLabel(panel);
    found->setObjectName(QStringLiteral("LabelAutoFill"));
    auto *hint = new QLabel(panel);
    hint->setObjectName(QStringLiteral("LabelAutoDesc"));
    const int margin = 6;
    const int lineHeight = panel->fontMetrics().height();
    found->move(margin, 4);
    hint->move(margin, 4 + lineHeight + 2);
    panel->resize(200, 2 * lineHeight + 10);
    controls.PanelAutoFill = panel;
    controls.LabelAutoFill = found;
    controls.LabelAutoDesc = hint;
    return controls;
}

void AutoFillLookup(QLineEdit *edit, TTable *table, const QString &typeText, int position,
                    const TAutoFillPanel &panel)
{
    AutoFillLookup(edit, table, typeText, position, panel.LabelAutoDesc, panel.LabelAutoFill,
                   panel.PanelAutoFill);
}

// Tries each search in turn until one hits, then shows the row and stores its value. When
// AutoFillOff is set it returns at once and leaves the panel and the stored value as they were.
void AutoFillLookup(QLineEdit *edit, TTable *table, const QString &typeText, int position,
                    QLabel *labelAutoDesc, QLabel *labelAutoFill, QWidget *panelAutoFill)
{
    if (AutoFillOff)
        return;
    if (!edit || !table || !labelAutoDesc || !labelAutoFill || !panelAutoFill)
        throw std::invalid_argument("AutoFillLookup needs an edit, a table and the panel");

    // The panel keeps its own yellow on every background.
    panelAutoFill->setAutoFillBackground(true);
    QPalette palette = panelAutoFill->palette();
    palette.setColor(QPalette::Window, PanelColor);
    panelAutoFill->setPalette(palette);
    SetComponentTag(panelAutoFill, PanelTag);
    const QString type = typeText.trimmed().toUpper();
    const int number = table->Tag();
    AutoFillPatient = number == PatientTable;
    labelAutoDesc->setText(EnterAsTab
                               ? TranslateText(QStringLiteral(
                                     "Press: [Enter] to accept, [F5] for more."))
                               : TranslateText(QStringLiteral(
                                     "Press: [Tab] to accept, [F5] for more.")));

    const TSearchPlan plan = SearchPlan(number, !type.isEmpty());
    // These indexes start with the type, so type "3" and text "smi" give the key ("3", "smi"). In
    // the other tables the text is the whole key.
    const bool typedKeys = (number == ContactTable || number == LookupTable) && !type.isEmpty();
    const auto key = [&](const QString &value) {
        QVariantList values;
        if (typedKeys)
            values << type;
        values << value;
        return values;
    };
    const QString text = edit->text();

    // Pending changes are stored before the search moves the cursor. An error here reaches the
    // caller before the index has been touched.
    if (table->State() == TDataSetState::Edit || table->State() == TDataSetState::Insert)
        table->Post();

    bool found = false;
    bool byCompany = false;
    try {
        // For a type such as "15,ABC" the key is "15" and "ABC", with at most ten characters taken
        // after the comma. The typed text is not part of the key; it is only compared with the
        // description of the row found, and no further search follows. A bare "15," takes the
        // ordinary path.
        if (number == LookupTable && type.startsWith(QStringLiteral("15,")) && type.size() > 3) {
            table->SetIndexName(QStringLiteral("KEY"));
            table->FindNearest({QStringLiteral("15"), type.mid(3, 10).trimmed()});
            found = Matches(text, FieldText(*table, QStringLiteral("DESC1")));
        } else {
            table->SetIndexName(plan.CodeIndex);
            // FindNearest can stop on a row that merely sorts close to the key, so the hit counts
            // only if the field begins with the text.
            table->FindNearest(key(text.trimmed()));
            found = Matches(text, FieldText(*table, plan.CodeField));

            QString lastPart;
            QString firstPart;
            const QString withoutCommas = QString(text).remove(u',').trimmed();
            if (!found) {
                if (number == PatientTable || number == EmployeeTable
                    || number == ContactTable) {
                    const QStringList items = CommaList(text);
                    // The parts are cut to a fixed length, so "Featherstone, Christopher" is
                    // searched as FEATHERSTO and CHRIS.
                    lastPart = items.value(0).trimmed().left(LastNamePartLength).toUpper();
                    firstPart = items.value(1).trimmed().left(FirstNamePartLength).toUpper();
                }
                table->SetIndexName(plan.NameIndex);
                // Without a first name, the whole text less its commas is searched as a last name
                // or description.
                if (firstPart.isEmpty()) {
                    table->FindNearest(key(withoutCommas.toUpper()));
                    found = Matches(withoutCommas, FieldText(*table, plan.NameField));
                } else {
                    const QString lastName = QStringLiteral("LASTNAME");
                    table->SetRange(key(lastPart), key(lastPart + RangeEnd));
                    found = Matches(lastPart, FieldText(*table, lastName));
                    // The first of that last name with a matching first name; without one,
                    // the last of that last name.
                    while (found) {
                        // Each row is checked again after Next, so the walk stops as soon as the
                        // last name no longer fits. With Smith Anna and Smith John, "smith, jo"
                        // passes Anna and stops at John.
                        if (!Matches(lastPart, FieldText(*table, lastName))) {
                            found = false;
                            break;
                        }
                        if (Matches(firstPart, FieldText(*table, QStringLiteral("FIRSTNAME"))))
                            break;
                        table->Next();
                        // At the end found stays true, so the row the cursor stopped on is offered
                        // although its first name differs.
                        if (table->Eof())
                            break;
                    }
                }
            }
            // Only contacts have a company index. If the text was split into two names, only the
            // first part is searched here.
            if (!found && !plan.CompanyIndex.isEmpty()) {
                const QString searched = firstPart.isEmpty() ? withoutCommas : lastPart;
                table->SetIndexName(plan.CompanyIndex);
                table->SetRange(key(searched.toUpper()), key(searched.toUpper() + RangeEnd));
                found = Matches(searched, FieldText(*table, QStringLiteral("COMPANY")));
                byCompany = found;
            }
        }

        if (found) {
            const QString code = FieldText(*table, plan.CodeField);
            const QString separator = QStringLiteral(" - ");
            const auto person = [&] {
                return code + separator + FieldText(*table, QStringLiteral("FIRSTNAME"))
                    + u' ' + FieldText(*table, QStringLiteral("LASTNAME"));
            };
            const auto company = [&] {
                return code + separator + FieldText(*table, QStringLiteral("COMPANY"));
            };
            QString caption;
            // Tested first because a contact found by company may also have a last name, and the
            // caption should show what matched.
            if (byCompany) {
                caption = company();
            } else if (number == PatientTable || number == EmployeeTable) {
                caption = person();
                if (number == PatientTable) {
                    const QDate birthDate =
                        table->FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
                    if (birthDate.isValid())
                        caption += QStringLiteral(",  Birth Date:") + DateToShortText(birthDate);
                }
            } else if (number == ContactTable) {
                // A contact without a last name is shown by its company, even when it was found by
                // code.
                caption = FieldText(*table, QStringLiteral("LASTNAME")).trimmed().isEmpty()
                    ? company()
                    : person();
            } else {
                caption = code + separator + FieldText(*table, plan.NameField);
            }
            labelAutoFill->setText(caption);
            ShowPanel(edit, labelAutoDesc, labelAutoFill, panelAutoFill, position);
            AutoFillValue = TypeTakesDescription(type)
                ? FieldText(*table, QStringLiteral("DESC1"))
                : code;
        } else {
            panelAutoFill->hide();
        }
    } catch (...) {
        // The table goes back to its home index after a failure too. An error while restoring it
        // is dropped so that it does not replace the first one.
        try {
            table->SetIndexName(plan.HomeIndex);
        } catch (...) {
            // The first error is the one the caller needs to see.
        }
        throw;
    }
    table->SetIndexName(plan.HomeIndex);
}

// The text is replaced only if it differs from the value, because setText would clear the edit's
// undo history. The comparison is case-sensitive, so a typed "abc" still becomes "ABC".
void AutoFillAccept(QLineEdit *edit, QWidget *panelAutoFill)
{
    // isHidden asks whether the panel itself was hidden, so a panel on a window that is not on
    // screen still counts as offered.
    if (!panelAutoFill || panelAutoFill->isHidden())
        return;
    panelAutoFill->hide();
    if (edit && edit->text().trimmed() != AutoFillValue)
        edit->setText(AutoFillValue);
    RunRecallCheck();
}

// Puts the table into edit mode if needed but does not post, so saving the record is left to the
// caller. If writing the field fails, the panel stays visible and the offer remains open.
void AutoFillAcceptField(TTable &table, const QString &fieldName, QWidget *panelAutoFill)
{
    if (!panelAutoFill || panelAutoFill->isHidden())
        return;
    if (table.State() != TDataSetState::Edit && table.State() != TDataSetState::Insert)
        table.Edit();
    table.FieldByName(fieldName).SetAsString(AutoFillValue);
    RunRecallCheck();
    panelAutoFill->hide();
}
