/*
 * Lets the signed-on employee try out an icon set, theme, grid look and font, and stores them on
 * "&OK". Grid and font choices go straight into program-wide variables so that the dialog can show
 * them at once. FormShow therefore keeps the old font first, and done puts back what was not
 * confirmed. BitBtnOKClick writes the Employee row, then Firm, and only then adopts the new font
 * as the kept one. The dialog has to be entered through ShowModal, which runs FormShow before
 * showing it.
 */
#include "shell/preferenceform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/gridpainter.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"
#include "shell/iconset.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The text of the entry is what THEME stores, and it is looked up again by exact match. Rewording
// an entry leaves rows with the old text showing no selection.
const QStringList Themes = {
    QStringLiteral("(No Theme)"),       QStringLiteral("1 - LED Default"),
    QStringLiteral("2 - LED Black"),    QStringLiteral("3 - Long Horn Blue"),
    QStringLiteral("4 - Luna Blue"),    QStringLiteral("5 - Luna Homestead"),
    QStringLiteral("6 - Luna Metallic"), QStringLiteral("7 - MacOSX"),
    QStringLiteral("8 - MSN"),          QStringLiteral("9 - MX24"),
    QStringLiteral("10 - MX26"),        QStringLiteral("11 - MX28"),
    QStringLiteral("12 - Office 2003"), QStringLiteral("13 - Vista"),
    QStringLiteral("14 - iTunes"),
};

// The sample buttons of each icon set, as the main window's glyph sets name them.
const char *const SampleButtons[] = {"SpeedButtonPatient", "SpeedButtonAddress",
                                     "SpeedButtonEmployee", "SpeedButtonAppointment",
                                     "SpeedButtonList", "SpeedButtonDate"};

// The windows start-up creates once; found by name, as their classes belong to the
// subsystems that build them.
const char *const StandingWindows[] = {"DefaultForm", "BackupForm",   "ExitForm",
                                       "AlertForm",   "SecurityForm", "ArchiveForm"};

// Employee rows in the sample; the grid has one row more for the titles.
constexpr int SampleRows = 6;

QColor ColorOfValue(int value)
{
    // Red is in the low byte. DefaultGridColor, 0xFFF0E0, gives red 0xE0 = 224, green 0xF0 = 240
    // and blue 0xFF = 255, a pale blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int ValueOfColor(const QColor &color)
{
    // The reverse of ColorOfValue: 224 + 240 * 256 + 255 * 65536 = 16773344, which is 0xFFF0E0
    // again. Transparency is dropped.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// Positions the shared employee table on the signed-on employee.
TTable *SignedOnEmployee()
{
    // Null stands for no data module, a closed table or no row for CurrentEmployee; the callers
    // then skip the employee's part.
    if (!FileForm || !FileForm->Employee->Active())
        return nullptr;
    TTable &employee = *FileForm->Employee;
    // The key is looked up in the index in force, so the index is set first. The shared table
    // keeps this index and position afterwards.
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    return employee.FindKey({CurrentEmployee}) ? &employee : nullptr;
}

} // namespace

TPreferenceForm::TPreferenceForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PreferenceForm"));
    setWindowTitle(QStringLiteral("Quillomar Preferences"));

    ComboBoxTheme = new QComboBox(this);
    ComboBoxTheme->setObjectName(QStringLiteral("ComboBoxTheme"));
    ComboBoxTheme->addItems(Themes);

    auto *iconBox = new QGroupBox(QStringLiteral("Select Icon Set"), this);
    auto *iconLayout = new QGridLayout(iconBox);
    for (int set = 0; set < 4; ++set) {
        QCheckBox *box = new QCheckBox(iconBox);
        box->setObjectName(QStringLiteral("CheckBoxIconSet%1").arg(set));
        CheckBoxIconSet[set] = box;
        // The signal is clicked, not toggled: IconSetClicked calls setChecked on all four boxes,
        // which emits toggled but not clicked, so the handler does not call itself.
        connect(box, &QCheckBox::clicked, this, [this, set] { IconSetClicked(set); });
        iconLayout->addWidget(box, set, 0);
        for (int n = 0; n < int(std::size(SampleButtons)); ++n) {
            auto *sample = new QToolButton(iconBox);
            const QString name = QLatin1String(SampleButtons[n]) + QString::number(set);
            sample->setObjectName(QStringLiteral("Sample") + name);
            sample->setAutoRaise(true);
            // The samples borrow their pictures from the main window's buttons, for example
            // SpeedButtonPatient0 for the first set. Without the window or the button the sample
            // stays blank.
            if (MainForm)
                if (const auto *source = MainForm->findChild<QToolButton *>(name))
                    sample->setIcon(source->icon());
            iconLayout->addWidget(sample, set, n + 1);
        }
    }

    auto *gridBox = new QGroupBox(QStringLiteral("Select Data Grid Colors"), this);
    ComboBoxGrid = new QComboBox(gridBox);
    ComboBoxGrid->setObjectName(QStringLiteral("ComboBoxGrid"));
    ComboBoxGrid->addItems({QStringLiteral("Standard"), QStringLiteral("Color without lines"),
                            QStringLiteral("Color with lines")});
    ButtonColor = new QPushButton(QStringLiteral("Select Color..."), gridBox);
    ButtonColor->setObjectName(QStringLiteral("ButtonColor"));
    StringGrid1 = new TStringGrid(SampleRows + 1, 3, gridBox);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UseStringGridPainter(StringGrid1);
    auto *gridLayout = new QGridLayout(gridBox);
    gridLayout->addWidget(ComboBoxGrid, 0, 0);
    gridLayout->addWidget(ButtonColor, 0, 1);
    gridLayout->addWidget(StringGrid1, 1, 0, 1, 2);

    EditFont = new QLineEdit(this);
    EditFont->setObjectName(QStringLiteral("EditFont"));
    EditFont->setReadOnly(true);
    ButtonFont = new QPushButton(QStringLiteral("List Fonts"), this);
    ButtonFont->setObjectName(QStringLiteral("ButtonFont"));

    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *themeRow = new QHBoxLayout;
    themeRow->addWidget(new QLabel(QStringLiteral("Select Theme:"), this));
    themeRow->addWidget(ComboBoxTheme, 1);
    auto *fontRow = new QHBoxLayout;
    fontRow->addWidget(new QLabel(QStringLiteral("Screen Font:"), this));
    fontRow->addWidget(EditFont, 1);
    fontRow->addWidget(ButtonFont);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(themeRow);
    layout->addWidget(iconBox);
    layout->addWidget(gridBox);
    layout->addLayout(fontRow);
    layout->addLayout(buttons);

    // Skins are kept, not applied (the windows take the desktop's look), so a change of
    // the list has nothing to show at once.
    connect(ComboBoxGrid, &QComboBox::currentIndexChanged, this,
            &TPreferenceForm::ComboBoxGridChange);
    connect(ButtonColor, &QPushButton::clicked, this, &TPreferenceForm::ButtonColorClick);
    connect(ButtonFont, &QPushButton::clicked, this, &TPreferenceForm::ButtonFontClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TPreferenceForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // An invalid colour counts as a cancel, and color is written only on success, so the caller's
    // value survives a cancelled dialog.
    PickColor = [this](int &color) {
        QColorDialog dialog(ColorOfValue(color), this);
        if (ExecModalDialog(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
            return false;
        color = ValueOfColor(dialog.selectedColor());
        return true;
    };
    PickFont = [this](QFont &font) {
        QFontDialog dialog(font, this);
        if (ExecModalDialog(dialog) != QDialog::Accepted)
            return false;
        font = dialog.selectedFont();
        return true;
    };
}

int TPreferenceForm::ShowModal()
{
    FormShow();
    return ExecModalDialog(*this);
}

void TPreferenceForm::FormShow()
{
    // Taken before anything can change the font, as done restores from these two values.
    m_savedFontName = FontOverrideName;
    m_savedFontSize = FontOverrideSize;
    EditFont->setText(FontOverrideName);
    // Comes before ReadEmployeeSettings, which moves the shared table to the EMPLOYEE index; the
    // sample thus follows the order the table had until then.
    FillSampleGrid();
    ReadEmployeeSettings();
}

void TPreferenceForm::FillSampleGrid()
{
    const QStringList titles = {QStringLiteral("Code"), QStringLiteral("First Name"),
                                QStringLiteral("Last Name")};
    for (int column = 0; column < 3; ++column)
        StringGrid1->setItem(0, column, new QTableWidgetItem(TranslateText(titles[column])));
    QList<QStringList> rows;
    if (FileForm && FileForm->Employee->Active()) {
        // A cursor of its own in the shared table's order, so the shared one stays put.
        TTable employees;
        CloneTableSettings(employees, *FileForm->Employee);
        employees.SetIndexName(FileForm->Employee->IndexName());
        employees.SetFilter(FileForm->Employee->Filter());
        employees.SetFiltered(FileForm->Employee->Filtered());
        employees.Open();
        for (employees.First(); !employees.Eof() && rows.size() < SampleRows; employees.Next())
            rows << QStringList{employees.FieldByName(QStringLiteral("EMPLOYEE")).AsString(),
                                employees.FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
                                employees.FieldByName(QStringLiteral("LASTNAME")).AsString()};
    }
    for (int row = 1; row <= SampleRows; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Row 0 holds the titles, so grid row 1 shows rows[0]. With two employees, rows 1 and
            // 2 are filled and rows 3 to 6 show "*".
            const QString text = row <= rows.size() ? rows[row - 1][column] : QStringLiteral("*");
            StringGrid1->setItem(row, column, new QTableWidgetItem(text));
        }
    }
}

void TPreferenceForm::ReadEmployeeSettings()
{
    // Without a signed-on employee these defaults tick the first icon set, and the empty theme is
    // not in the list, so the index is -1 and nothing is selected.
    int set = 0;
    QString theme;
    if (TTable *employee = SignedOnEmployee()) {
        // Has to come before IconSet is read, and before the grid flags are used below.
        TakeEmployeeLook(*employee, nullptr);
        set = IconSet;
        theme = employee->FieldByName(QStringLiteral("THEME")).AsString().trimmed();
    }
    // A stored number outside the four sets, such as 7, falls back to set 0.
    IconSetClicked(set >= 1 && set <= 3 ? set : 0);
    ComboBoxTheme->setCurrentIndex(int(Themes.indexOf(theme)));
    // With colouring off the choice is Standard whatever GridLines says; only with colouring on do
    // the lines decide between the other two.
    const int choice = !GridAltColorOn ? GridStandard
        : GridLines                    ? GridColorLines
                                       : GridColorNoLines;
    {
        // setCurrentIndex signals only when the index really changes. With the signal blocked and
        // the handler called directly, it runs exactly once in either case.
        const QSignalBlocker blocker(ComboBoxGrid);
        ComboBoxGrid->setCurrentIndex(choice);
    }
    ComboBoxGridChange();
}

void TPreferenceForm::IconSetClicked(int set)
{
    // Makes the four boxes act as one choice. A click on the ticked box would clear it; setting
    // all four again restores the tick.
    for (int n = 0; n < 4; ++n)
        CheckBoxIconSet[n]->setChecked(n == set);
}

void TPreferenceForm::ComboBoxGridChange()
{
    const int choice = ComboBoxGrid->currentIndex();
    // Entry 0 gives no colour with lines, 1 gives colour without lines, 2 gives colour with lines.
    GridAltColorOn = choice == GridColorNoLines || choice == GridColorLines;
    GridLines = choice != GridColorNoLines;
    ApplyGridLines(StringGrid1);
    // Changing the variables repaints nothing by itself, so the sample is asked to redraw.
    StringGrid1->viewport()->update();
}

void TPreferenceForm::ButtonColorClick()
{
    // Zero or less means no colour has been chosen yet, and the dialog then starts from the
    // default.
    int color = GridAltColor > 0 ? GridAltColor : DefaultGridColor;
    if (PickColor && PickColor(color)) {
        GridAltColor = color;
        StringGrid1->viewport()->update();
    }
}

void TPreferenceForm::ButtonFontClick()
{
    // Without an override the dialog starts from this window's own font family at 8 points.
    QFont font(FontOverrideName.isEmpty() ? this->font().family() : FontOverrideName,
               FontOverrideSize > 0 ? FontOverrideSize : 8);
    if (PickFont && PickFont(font)) {
        FontOverrideName = font.family();
        // Qt answers -1 as the point size of a font measured in pixels; 8 is used then, which also
        // keeps a negative number out of the unsigned value.
        FontOverrideSize = quint16(font.pointSize() > 0 ? font.pointSize() : 8);
        EditFont->setText(FontOverrideName);
    }
    ApplyFormFont(this);
}

void TPreferenceForm::BitBtnOKClick()
{
    int set = 0;
    for (int n = 0; n < 4; ++n)
        if (CheckBoxIconSet[n]->isChecked())
            set = n;
    IconSet = set;
    try {
        // The inner catch cancels the edit so that the shared table does not stay in edit state,
        // then passes the error on to the handlers below. The Firm record is treated the same way.
        if (TTable *employee = SignedOnEmployee()) {
            employee->Edit();
            try {
                employee->FieldByName(QStringLiteral("ICON_SET")).SetAsInteger(IconSet);
                employee->FieldByName(QStringLiteral("THEME")).SetAsString(
                    ComboBoxTheme->currentIndex() >= 0 ? ComboBoxTheme->currentText()
                                                       : QString());
                // The row has no separate field here for colouring switched off: 0 in GRID_COLOR
                // says it. Colouring without a chosen colour therefore has to store the default
                // instead of 0.
                int color = 0;
                if (GridAltColorOn) {
                    if (GridAltColor == 0)
                        GridAltColor = DefaultGridColor;
                    color = GridAltColor;
                }
                employee->FieldByName(QStringLiteral("GRID_COLOR")).SetAsInteger(color);
                // The field holds the opposite of GridLines: "Color without lines" stores true,
                // the other two choices false.
                employee->FieldByName(QStringLiteral("GRID_NLINE")).SetAsBoolean(!GridLines);
                employee->Post();
            } catch (...) {
                employee->Cancel();
                throw;
            }
        }
        ApplyFontToStandingWindows();
        // Editing needs a current record, so an open but empty Firm table is passed over.
        if (FileForm && FileForm->Firm->Active() && FileForm->Firm->HasRecord()) {
            TTable &firm = *FileForm->Firm;
            firm.Edit();
            try {
                firm.FieldByName(QStringLiteral("FONT_NAME")).SetAsString(FontOverrideName);
                firm.FieldByName(QStringLiteral("FONT_SIZE")).SetAsInteger(FontOverrideSize);
                firm.Post();
            } catch (...) {
                firm.Cancel();
                throw;
            }
        }
    } catch (const EAbort &) {
        // An abort ends the save without a message. After either kind of error the dialog stays
        // open.
        return;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Must come before accept, which leads to done: done restores the kept font, and would
    // otherwise undo the one just confirmed.
    m_savedFontName = FontOverrideName;
    m_savedFontSize = FontOverrideSize;
    ApplyIconSet(MainForm);
    accept();
}

void TPreferenceForm::ApplyFontToStandingWindows()
{
    QList<QWidget *> windows;
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (const char *name : StandingWindows) {
        const QString objectName = QLatin1String(name);
        for (QWidget *top : tops) {
            // A window may be top-level itself or sit inside another one. The first match for a
            // name is taken, and a name without a window is skipped.
            QWidget *found = top->objectName() == objectName
                ? top
                : top->findChild<QWidget *>(objectName);
            if (found && !windows.contains(found)) {
                windows << found;
                break;
            }
        }
    }
    for (QWidget *window : std::as_const(windows))
        ApplyFormFont(window);
}

void TPreferenceForm::done(int result)
{
    // Runs for confirming and cancelling alike, as accept and reject both end in done. After "&OK"
    // the kept font is already the new one, so this changes nothing.
    FontOverrideName = m_savedFontName;
    FontOverrideSize = quint16(m_savedFontSize);
    // Grid choices not confirmed go back to what the employee row keeps.
    if (TTable *employee = SignedOnEmployee())
        TakeEmployeeLook(*employee, nullptr);
    QDialog::done(result);
}

void OpenPreferences()
{
    TPreferenceForm *form = nullptr;
    CreateLocalisedForm(form, MainForm);
    // Frees the dialog when the call ends. A QObject being destroyed leaves its parent's list, so
    // a parent does not free it a second time.
    const std::unique_ptr<TPreferenceForm> owned(form);
    form->ShowModal();
}
