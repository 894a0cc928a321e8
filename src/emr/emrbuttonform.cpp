/*
 * Edits one row of the EMRButton table in a modal dialog. PrepareAdd or PrepareEdit opens a
 * private cursor narrowed to the employee and leaves it in insert or edit state; the bound
 * controls then show and change that row. OK writes the controls back and posts, while Cancel
 * drops the change. Handlers that write a field themselves first check that the cursor is still
 * editing. The exam controls are enabled for screen type 2 alone.
 */
#include "emr/emrbuttonform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/emrbuttons.h"
#include "emr/emrformprivate.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/windowplacement.h"
#include "reports/customreportform.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using EMRFormDetail::Editing;

TEMRButtonForm::TEMRButtonForm(QWidget *parent)
    : QDialog(parent), TableButton(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("EMRButtonForm"));
    setWindowTitle(QStringLiteral("EMRButtonForm"));
    setModal(true);

    DSButton = new TFieldBinder(TableButton.get(), this);
    DBComboBoxType = Named<TDrawnListBox>(this, "DBComboBoxType");
    // An item's text is the tag number itself, which ChosenTag reads back with toInt. DrawText
    // paints the translated name in its place, so the item "4" appears as Medical History.
    for (int tag : ScreenTypeOrder())
        DBComboBoxType->addItem(QString::number(tag));
    DBComboBoxType->DrawText = [](int, const QString &text) {
        return TranslateText(ScreenTypeName(text.toInt()));
    };
    DBEditCaption = Named<QLineEdit>(this, "DBEditCaption");
    LabelExam = Named<QLabel>(this, "LabelExam");
    LabelExam->setText(QStringLiteral("Exam"));
    DBEditExam = Named<QLineEdit>(this, "DBEditExam");
    KeepUpperCase(DBEditExam);
    // The filter on this field is what makes F5 open the exam list from the keyboard.
    DBEditExam->installEventFilter(this);
    SpeedButtonExamType = NamedToolButton(this, "SpeedButtonExamType", QStringLiteral("..."),
                                          QStringLiteral("List Exam Types [F5]"));
    ButtonOK = NamedButton(this, "ButtonOK", QStringLiteral("&OK"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    AutoFill = CreateAutoFillPanel(this);
    if (AutoFill.LabelAutoDesc)
        AutoFill.LabelAutoDesc->setText(QStringLiteral("Press: [Enter] to accept, [F5] for more."));

    // Qt runs slots in the order they were connected, so the bindings must stay ahead of the
    // connect calls below.
    DSButton->Bind(DBComboBoxType, QStringLiteral("FORM_TAG"));
    DSButton->Bind(DBEditCaption, QStringLiteral("CAPTION"));
    DSButton->Bind(DBEditExam, QStringLiteral("EXAM"));

    // The binder writes the picked type first; the caption and the exam controls follow it.
    connect(DBComboBoxType, &QComboBox::activated, this, [this] { DBComboBoxTypeChange(); });
    connect(SpeedButtonExamType, &QToolButton::clicked, this,
            [this] { SpeedButtonExamTypeClick(); });
    // textEdited fires for typing but not for setText, so a code put in by
    // SpeedButtonExamTypeClick starts no lookup.
    connect(DBEditExam, &QLineEdit::textEdited, this, [this] { DBEditExamChange(); });
    connect(DBEditExam, &QLineEdit::editingFinished, this, [this] { DBEditExamExit(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Screen Type"), this), 0, 0);
    grid->addWidget(DBComboBoxType, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Caption"), this), 1, 0);
    grid->addWidget(DBEditCaption, 1, 1, 1, 2);
    grid->addWidget(LabelExam, 2, 0);
    grid->addWidget(DBEditExam, 2, 1);
    grid->addWidget(SpeedButtonExamType, 2, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    CenterForm(this);
}

// Defined here because the header only forward-declares TTable, and unique_ptr needs the complete
// type to delete it.
TEMRButtonForm::~TEMRButtonForm() = default;

// Tags 18 to 22 and 26 are not offered.
QList<int> TEMRButtonForm::ScreenTypeOrder()
{
    return {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 3, 15, 16, 17, 23, 24, 25, 2, 14};
}

QString TEMRButtonForm::ScreenTypeName(int tag)
{
    // The tag is the index into this array, so entries must keep their places; tag 18 holds an
    // empty string to keep 19 and later aligned. The last index is 25, so tag 26 and negative tags
    // give an empty name.
    static const char *const names[] = {
        "Check In List",   "Check In Detail", "Exam",          "Current Visit",
        "Medical History", "Allergies",       "Immunizations", "Problem List",
        "Medication List", "Past Visits",     "Reminders",     "Notes",
        "Growth Charts",   "Diagnostics",     "Graph",         "Assess Plan Bill",
        "Anticipatory Guidance", "Medication Input", "", "Lab Detail",
        "Immunization Admin", "Item Exam",    "System History", "Vision and Hearing",
        "Images",          "Documents"};
    if (tag < 0 || tag >= int(std::size(names)))
        return {};
    return QLatin1String(names[tag]);
}

void TEMRButtonForm::OpenTable(const QString &employee)
{
    TTable &table = *TableButton;
    table.Close();
    // A cursor of its own lets this dialog move, range and edit without disturbing the shared
    // EMRButton table.
    CloneTableSettings(table, *PracticeData().EMRButton);
    table.Open();
    // Stored rows replace the built-in list as a whole. Without this step, adding one button would
    // leave the employee with that button alone.
    if (!HasEMRButtons(employee))
        SaveDefaultEMRButtons(employee);
    table.SetIndexName(QStringLiteral("ORDER"));
    // The default rows may just have been written through the shared table, so this cursor is
    // refreshed before it looks for them.
    table.Refresh();
    const QString key = EmployeeButtonKey(employee);
    table.SetRange({key}, {key});
}

bool TEMRButtonForm::PrepareAdd(const QString &employee)
{
    OpenTable(employee);
    TTable &table = *TableButton;
    table.Last();
    // The range is sorted by position, so its last row has the highest one. After the twelve
    // defaults, at 0 to 11, the new button gets 12; an empty range starts at 0.
    const qint64 next = table.HasRecord()
                            ? table.FieldByName(QStringLiteral("BUTTON_ORDER")).AsInteger() + 1
                            : 0;
    if (Editing(table))
        table.Cancel();
    table.Insert();
    table.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
    table.FieldByName(QStringLiteral("BUTTON_ORDER")).SetAsInteger(next);
    UpdateExamControls();
    return true;
}

bool TEMRButtonForm::PrepareEdit(const QString &employee, int position)
{
    OpenTable(employee);
    TTable &table = *TableButton;
    // The ORDER key is the padded employee code followed by the position. When nothing matches,
    // the cursor is not put into edit and EditButton shows no dialog.
    if (!table.FindKey({EmployeeButtonKey(employee), position}))
        return false;
    if (!Editing(table))
        table.Edit();
    UpdateExamControls();
    return true;
}

void TEMRButtonForm::AddButton(const QString &employee)
{
    if (PrepareAdd(employee))
        ExecModalDialog(*this);
}

void TEMRButtonForm::EditButton(const QString &employee, int position)
{
    if (PrepareEdit(employee, position))
        ExecModalDialog(*this);
}

// Gives -1 when nothing is chosen. Converting the empty text would give 0, which is a real tag,
// the check-in list.
int TEMRButtonForm::ChosenTag() const
{
    return DBComboBoxType->currentIndex() < 0 ? -1 : DBComboBoxType->currentText().toInt();
}

void TEMRButtonForm::UpdateExamControls()
{
    const bool exam = ChosenTag() == 2;
    DBEditExam->setEnabled(exam);
    SpeedButtonExamType->setEnabled(exam);
    LabelExam->setEnabled(exam);
}

// Picking a type replaces the caption, even one typed by hand, with the untranslated type name:
// tag 13 gives "Diagnostics".
void TEMRButtonForm::DBComboBoxTypeChange()
{
    TTable &table = *TableButton;
    if (Editing(table) && ChosenTag() >= 0)
        table.FieldByName(QStringLiteral("CAPTION")).SetAsString(ScreenTypeName(ChosenTag()));
    UpdateExamControls();
}

void TEMRButtonForm::SpeedButtonExamTypeClick()
{
    const std::optional<QString> picked =
        EMRFormDetail::PickLookupCode(QStringLiteral("9"), true);
    // A dismissed list gives no value, which leaves the present exam code alone.
    if (!picked)
        return;
    const QString code = picked->trimmed();
    DBEditExam->setText(code);
    if (Editing(*TableButton))
        TableButton->FieldByName(QStringLiteral("EXAM")).SetAsString(code);
}

void TEMRButtonForm::DBEditExamChange()
{
    if (DBEditExam->hasFocus())
        AutoFillLookup(DBEditExam, PracticeData().ExamLookup, QStringLiteral("9"), afBelow,
                       AutoFill);
}

// Runs on Enter and when the field loses focus. The state check matters because focus can also
// leave once the row has been posted or cancelled, when there is nothing left to write to.
void TEMRButtonForm::DBEditExamExit()
{
    if (Editing(*TableButton))
        AutoFillAcceptField(*TableButton, QStringLiteral("EXAM"), AutoFill.PanelAutoFill);
}

void TEMRButtonForm::ButtonOKClick()
{
    TTable &table = *TableButton;
    if (Editing(table)) {
        // A refused write keeps the dialog open with the row still in edit, so the entry can be
        // corrected.
        if (!DSButton->WriteAll())
            return;
        // Done after WriteAll, which would otherwise overwrite the trimmed, upper-case code with
        // the text of the control.
        const TField exam = table.FieldByName(QStringLiteral("EXAM"));
        exam.SetAsString(exam.AsString().trimmed().toUpper());
        table.Post();
    }
    done(QDialog::Accepted);
}

// reject() is overridden to come here, so Escape also cancels the pending row. The dialog is ended
// with done(), because calling reject() would recurse.
void TEMRButtonForm::ButtonCancelClick()
{
    if (Editing(*TableButton))
        TableButton->Cancel();
    done(QDialog::Rejected);
}

bool TEMRButtonForm::eventFilter(QObject *watched, QEvent *event)
{
    // F5 is taken only while the field is enabled, that is for an exam button; returning true
    // keeps the key from the line edit.
    if (watched == DBEditExam && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5 && DBEditExam->isEnabled()) {
        SpeedButtonExamTypeClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
