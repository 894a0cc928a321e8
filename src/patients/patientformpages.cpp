// The patient file's pages 1 and 2 and its custom fields: the controls, their bindings and
// the handlers that belong to a single control.

#include "patients/patientform.h"

#include "data/datasetrules.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/customfielddelegate.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "framework/textroutines.h"
#include "patients/fittedlabel.h"
#include "patients/patientformprivate.h"
#include "patients/patientrules.h"
#include "patients/photomenu.h"
#include "reports/customprintform.h"
#include "shell/maincommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The display texts of the owner-drawn lists: the field keeps the code.
struct TListItem
{
    // The value the field stores, such as "M"; it goes into the combo as item data and is what the
    // handler in AddList writes to the record.
    const char *Code;
    const char *Text;
    // False puts the text into the list as it stands, without a lookup in the translations: the
    // empty entries and the race names.
    bool Translated;
};

const TListItem SexItems[] = {{"M", "Male", true}, {"F", "Female", true}};
// The empty entry has a code of its own, a single blank here and "0" for the race. Picking it
// stores that code rather than clearing the field.
const TListItem StatusItems[] = {{" ", "", false},        {"S", "Single", true},
                                 {"M", "Married", true},  {"D", "Divorced", true},
                                 {"W", "Widowed", true}};
const TListItem RaceItems[] = {{"0", "", false},         {"1", "Caucasian", false},
                               {"2", "Black", false},    {"3", "Asian", false},
                               {"4", "American Indian", false}, {"5", "Hispanic", false}};
const TListItem RefTypeItems[] = {{"D", "Physician", true}, {"P", "Patient", true},
                                  {"O", "Other", true}};
const TListItem PCTypeItems[] = {{"I", "Internal", true}, {"E", "External", true}};

// Taking the array by reference lets the compiler count its items, so a list grows by adding a row
// to its table and nothing else.
template <size_t N>
void FillList(QComboBox *combo, const TListItem (&items)[N])
{
    for (const TListItem &item : items) {
        const QString text = QLatin1String(item.Text);
        // The text may differ from one language to another, the code in the item data does not, so
        // records read the same whatever language the window shows.
        combo->addItem(item.Translated ? TranslateText(text) : text, QLatin1String(item.Code));
    }
}

// The custom grid's cells edit through a masked edit of the field's type.
class TCustomCellDelegate : public QStyledItemDelegate
{
public:
    // The form is also the QObject parent: it deletes the delegate, so m_form stays valid for as
    // long as the delegate exists.
    TCustomCellDelegate(TPatientForm *form) : QStyledItemDelegate(form), m_form(form) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        // A new edit is made each time a cell is opened, so the mask follows the definitions as
        // they stand at that moment.
        auto *edit = new TMaskEdit(parent);
        const int row = index.row();
        // The grid row is the index into CustomFieldDefs, because ReadCustomFieldDefs gives
        // undescribed items in between a row too. A row outside the list gets an edit without a
        // mask.
        if (row >= 0 && row < m_form->CustomFieldDefs.size())
            edit->SetEditMask(TPatientForm::CustomFieldMask(m_form->CustomFieldDefs[row].Type));
        return edit;
    }
    // The cast holds because createEditor makes nothing but a TMaskEdit, which is a QLineEdit.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        // Setting the model's data raises itemChanged, and the handler connected in
        // BuildCustomPage takes the text from there to the patient's field. The delegate itself
        // does not touch the table.
        model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }

private:
    TPatientForm *m_form; // not owned: the parent
};

// A named control in the column after its caption.
template <class T>
T *Captioned(QWidget *page, QGridLayout *grid, int row, int column, const char *caption,
             const char *name)
{
    // One call uses two columns, the caption in the given one and the control in the next. The
    // pages therefore pass 0 or 3, which leaves columns 2 and 5 for the list and dial buttons.
    grid->addWidget(new QLabel(TranslateText(QLatin1String(caption)), page), row, column);
    auto *widget = Named<T>(page, name);
    grid->addWidget(widget, row, column + 1);
    return widget;
}

} // namespace

// Columns 1 and 4 hold the controls of the left and right halves and share the spare width;
// captions and buttons keep their natural size. Called once for a page, since it installs the
// page's layout.
QGridLayout *TPatientForm::PageGrid(QWidget *page)
{
    auto *layout = new QGridLayout(page);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(4, 1);
    return layout;
}

// The page may also be a group box with a grid of its own, as on page 2. The binder carries the
// text between the edit and the field, and the window's event filter sees the edit's keys first.
QLineEdit *TPatientForm::AddEdit(QWidget *page, QGridLayout *grid, int row, int column,
                                 const char *caption, const char *name, const char *field)
{
    auto *edit = Captioned<QLineEdit>(page, grid, row, column, caption, name);
    DSPatient->Bind(edit, QLatin1String(field));
    edit->installEventFilter(this);
    return edit;
}

TMaskEdit *TPatientForm::AddMaskEdit(QWidget *page, QGridLayout *grid, int row, int column,
                                     const char *caption, const char *name, const char *field,
                                     const QString &mask)
{
    auto *edit = Captioned<TMaskEdit>(page, grid, row, column, caption, name);
    edit->SetEditMask(mask);
    DSPatient->Bind(edit, QLatin1String(field));
    edit->installEventFilter(this);
    return edit;
}

// A date edit is not bound through DSPatient like the other edits. It is listed in DateEdits with
// its field, and WriteDateEdit stores its text, both when the edit is left and when the date
// buttons change it.
TMaskEdit *TPatientForm::AddDateEdit(QWidget *page, QGridLayout *grid, int row, int column,
                                     const char *caption, const char *name, const char *field,
                                     QToolButton **calendar, const char *calendarName,
                                     const char *spinName)
{
    auto *label = new QLabel(TranslateText(QLatin1String(caption)), page);
    auto *edit = new TMaskEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(DateEditMask);
    // The date keys go on first: the window's filter, installed after them, sees a key
    // before they do and puts the patient into edit.
    AttachDateEditKeys(edit);
    // The handlers below run long after this call has returned, so they hold their own copy of the
    // name.
    const QString fieldName = QLatin1String(field);
    // The first callback answers whether the patient may be changed, the second stores the date
    // the buttons have put into the edit.
    QWidget *dateRow = DateEditWithButtons(
        edit, [this] { return TryEdit(); },
        [this, edit, fieldName] { WriteDateEdit(edit, fieldName); });
    NameDateButtons(dateRow, edit, QLatin1String(calendarName), QLatin1String(spinName));
    grid->addWidget(label, row, column);
    grid->addWidget(dateRow, row, column + 1);
    // The button is found by its object name, so this has to come after NameDateButtons. Callers
    // that keep no member for the button pass nullptr.
    if (calendar)
        *calendar = dateRow->findChild<QToolButton *>(QLatin1String(calendarName));
    d->DateEdits.append({edit, fieldName});
    edit->installEventFilter(this);
    // textEdited comes from the user's typing and not from setText, so a date the window itself
    // puts into the edit is not marked as typed.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { d->TypedDates.insert(edit); });
    // Qt runs slots in the order they were connected. A handler a page adds to the same signal
    // later, such as the century correction of the birth date, therefore finds the date already
    // written to the field.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, fieldName] {
        WriteDateEdit(edit, fieldName);
    });
    return edit;
}

// The list is not bound either: it is kept in Lists with its field, and the handler here writes
// the code. The caller fills the items afterwards, which writes nothing, because activated is
// raised by the user's choice and not by adding items.
QComboBox *TPatientForm::AddList(QWidget *page, QGridLayout *grid, int row, int column,
                                 const char *caption, const char *name, const char *field)
{
    auto *combo = Captioned<QComboBox>(page, grid, row, column, caption, name);
    const QString fieldName = QLatin1String(field);
    d->Lists.append({combo, fieldName});
    connect(combo, &QComboBox::activated, this, [this, combo, fieldName](int index) {
        // Loading covers the time the window fills its own controls. After it, the patient must be
        // open for editing before a field is set.
        if (d->Loading || !TryEdit())
            return;
        const QString code = combo->itemData(index).toString();
        // The code is stored and not the text shown: picking "Married" for STATUS writes "M".
        TablePatient->FieldByName(fieldName).SetAsString(code);
        // A new kind of referral source or primary care provider needs a new code.
        if (fieldName == u"REF_TYPE")
            TablePatient->FieldByName(QStringLiteral("REF_CODE")).Clear();
        else if (fieldName == u"PCPROVTYP")
            TablePatient->FieldByName(QStringLiteral("PCPROV")).Clear();
        // The names beside the codes are shown anew, so the name of a code just cleared does not
        // stay on the page.
        ShowCodeLabels();
    });
    return combo;
}

QCheckBox *TPatientForm::AddCheck(QWidget *page, QGridLayout *grid, int row, int column,
                                  const char *caption, const char *name, const char *field)
{
    auto *box = new QCheckBox(TranslateText(QLatin1String(caption)), page);
    box->setObjectName(QLatin1String(name));
    // The box carries its own caption and so spans the two columns that a caption and a control
    // take elsewhere. A second box in the same row starts two columns further on.
    grid->addWidget(box, row, column, 1, 2);
    // Drawn as every other control while the patient is browsed: a click starts the edit.
    box->setProperty(AnswersOwnClicksProperty, true);
    DSPatient->Bind(box, QLatin1String(field));
    box->installEventFilter(this);
    return box;
}

QPushButton *TPatientForm::AddListButton(QWidget *page, QGridLayout *grid, int row, int column,
                                         const char *name, const char *hint,
                                         std::function<void()> run)
{
    auto *button = new QPushButton(QStringLiteral("..."), page);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(TranslateText(QLatin1String(hint)));
    grid->addWidget(button, row, column);
    // With the window as context the connection ends when the window is destroyed, so the
    // callback, which usually captures it, cannot run after that.
    connect(button, &QPushButton::clicked, this, std::move(run));
    return button;
}

QLabel *TPatientForm::AddNameLabel(QWidget *page, QGridLayout *grid, int row, int column,
                                   const char *name, int columns)
{
    // The text changes with the record and with every save: the label fits into the
    // columns it is given, so the page keeps its layout whatever it shows.
    auto *label = new TFittedLabel(page);
    label->setObjectName(QLatin1String(name));
    grid->addWidget(label, row, column, 1, columns);
    return label;
}

// The variable row counts the grid rows from the top, and what is added between two increments
// shares a row. To insert a line, add its controls and one more increment; the button row and the
// stretch below it move along.
void TPatientForm::BuildPage1()
{
    QWidget *page = TabSheetPage1;
    QGridLayout *grid = PageGrid(page);
    int row = 0;

    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Patient Code")), page), row, 0);
    // The code edit is built by hand because it shares its cell with a label and has a length
    // limit, at most 10 characters typed.
    DBEditCode = new TMaskEdit(page);
    DBEditCode->setObjectName(QStringLiteral("DBEditCode"));
    DBEditCode->setMaxLength(10);
    DSPatient->Bind(DBEditCode, QStringLiteral("CODE"));
    DBEditCode->installEventFilter(this);
    DBTextCode = new QLabel(page);
    DBTextCode->setObjectName(QStringLiteral("DBTextCode"));
    grid->addWidget(DBEditCode, row, 1);
    // Edit and label lie in the same cell, so just one of them should be visible at a time.
    // ShowCodeEdit and HideCodeEdit switch between them.
    grid->addWidget(DBTextCode, row, 1);
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Responsible Party")), page), row, 3);
    LabelClient = AddNameLabel(page, grid, row, 4, "LabelClient");
    SpeedButtonClient = AddListButton(page, grid, row, 5, "SpeedButtonClient",
                                      "Select guarantor", [this] { SpeedButtonClientClick(); });
    ++row;
    DBEditLastName = AddEdit(page, grid, row, 0, "Last Name", "DBEditLastName", "LASTNAME");
    DBEditFirstName = AddEdit(page, grid, row, 3, "First", "DBEditFirstName", "FIRSTNAME");
    ++row;
    DBEditMiddle = AddEdit(page, grid, row, 0, "Middle", "DBEditMiddle", "MIDDLE");
    ++row;
    DBEditAddress1 = AddEdit(page, grid, row, 0, "Address 1", "DBEditAddress1", "ADDRESS1");
    DBEditAddress2 = AddEdit(page, grid, row, 3, "Address 2", "DBEditAddress2", "ADDRESS2");
    ++row;
    DBEditZip = AddEdit(page, grid, row, 0, "Zip", "DBEditZip", "ZIP");
    DBEditCity = AddEdit(page, grid, row, 3, "City", "DBEditCity", "CITY");
    ++row;
    DBEditState = AddEdit(page, grid, row, 0, "State", "DBEditState", "STATE");
    KeepStateCode(DBEditState);
    ++row;
    DBEditPhoneHome = AddMaskEdit(page, grid, row, 0, "Home Phone", "DBEditPhoneHome",
                                  "PHONE_HOME", PhoneEditMask);
    // The callback captures the window and not the edit, so the member is read when the button is
    // clicked.
    ButtonDialHome = AddListButton(page, grid, row, 2, "ButtonDialHome", "Dial home phone",
                                   [this] { Dial(DBEditPhoneHome); });
    DBEditPhoneCell = AddMaskEdit(page, grid, row, 3, "Mobile", "DBEditPhoneCell", "PHONE_CELL",
                                  PhoneEditMask);
    ButtonDialCell = AddListButton(page, grid, row, 5, "ButtonDialCell", "Dial mobile phone",
                                   [this] { Dial(DBEditPhoneCell); });
    ++row;
    DBEditPhone = AddMaskEdit(page, grid, row, 0, "Work Phone", "DBEditPhone", "PHONE",
                              PhoneEditMask);
    ButtonDialWork = AddListButton(page, grid, row, 2, "ButtonDialWork", "Dial work phone",
                                   [this] { Dial(DBEditPhone); });
    DBEditPhoneExt = AddEdit(page, grid, row, 3, "Work Ext.", "DBEditPhoneExt", "PHONE_EXT");
    ++row;
    DBEditEmployer = AddEdit(page, grid, row, 0, "Employer", "DBEditEmployer", "EMPLOYER");
    // The last argument is the view of the contact list: 3 lists employers here, and page 2 passes
    // 7 for schools, 6 for attorneys and 10 for pharmacies. The field name must be the one the
    // edit is bound to.
    SpeedButtonEmployer = AddListButton(page, grid, row, 2, "SpeedButtonEmployer",
                                        "List all employers [F5]",
                                        [this] { PickContactInto(DBEditEmployer, "EMPLOYER", 3); });
    LabelEmployer = AddNameLabel(page, grid, row, 3, "LabelEmployer", 3);
    ++row;
    DBEditProvider = AddEdit(page, grid, row, 0, "Provider", "DBEditProvider", "PROVIDER");
    SpeedButtonProvider = AddListButton(page, grid, row, 2, "SpeedButtonProvider",
                                        "List all providers [F5]",
                                        [this] { PickEmployeeInto(DBEditProvider, "PROVIDER"); });
    LabelProvider = AddNameLabel(page, grid, row, 3, "LabelProvider", 3);
    ++row;
    // The one date whose calendar button is kept in a member, so its address is handed over to be
    // filled.
    DBEditBirthDate = AddDateEdit(page, grid, row, 0, "Birth Date", "DBEditBirthDate",
                                  "BIRTHDATE", &SpeedButtonBirthDate, "SpeedButtonBirthDate",
                                  "SpinButtonBirthDate");
    LabelAge = AddNameLabel(page, grid, row, 3, "LabelAge", 3);
    ++row;
    DBEditSS = AddEdit(page, grid, row, 0, "Social Security", "DBEditSS", "SS");
    DBComboBoxSex = AddList(page, grid, row, 3, "Sex", "DBComboBoxSex", "SEX");
    FillList(DBComboBoxSex, SexItems);
    ++row;
    DBComboBoxRace = AddList(page, grid, row, 0, "Race", "DBComboBoxRace", "RACE");
    FillList(DBComboBoxRace, RaceItems);
    DBComboBoxStatus = AddList(page, grid, row, 3, "Marital Status", "DBComboBoxStatus", "STATUS");
    FillList(DBComboBoxStatus, StatusItems);
    ++row;
    DBCheckBoxInactive = AddCheck(page, grid, row, 0, "Inactive", "DBCheckBoxInactive", "INACTIVE");
    ++row;
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Patient Balance:")), page), row, 0);
    LabelBalance = AddNameLabel(page, grid, row, 1, "LabelBalance", 2);
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Family Balance:")), page), row, 3);
    LabelFamilyBalance = AddNameLabel(page, grid, row, 4, "LabelFamilyBalance", 2);
    ++row;
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Last Payment:")), page), row, 0);
    LabelLastPmt = AddNameLabel(page, grid, row, 1, "LabelLastPmt", 2);
    ++row;

    DBImage1 = new QLabel(page);
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    // A fixed size keeps the page's layout the same with a large photo, a small one or none.
    DBImage1->setFixedSize(PatientPhotoBox, PatientPhotoBox);
    DBImage1->setFrameShape(QFrame::Box);
    // Column 6 lies to the right of the columns the fields use, and the photo spans rows 0 to 7
    // there, so it does not push the rows apart.
    grid->addWidget(DBImage1, 0, 6, 8, 1, Qt::AlignTop | Qt::AlignRight);

    auto *buttons = new QHBoxLayout;
    // Makes one push button in the row at the foot of the page, in the order of the calls below.
    const auto button = [page, buttons](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), page);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    BitBtnNew = button("BitBtnNew", "&New");
    BitBtnDelete = button("BitBtnDelete", "&Delete");
    BitBtnSearch = button("BitBtnSearch", "&Search");
    BitBtnPhoto = button("BitBtnPhoto", "&Photo...");
    BitBtnCoPay = button("BitBtnCoPay", "Co-Pay");
    QPushButton *printForm = button("BitBtnPrintForm", "Pr&int...");
    buttons->addStretch(1);
    // Seven columns, 0 to 6, so the buttons also use the width below the photo.
    grid->addLayout(buttons, row, 0, 1, 7);
    // The empty row below the buttons takes the spare height; without it a tall window would
    // spread the rows apart.
    grid->setRowStretch(row + 1, 1);

    connect(BitBtnNew, &QPushButton::clicked, this, &TPatientForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TPatientForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TPatientForm::BitBtnSearchClick);
    // The menu works on the patient through three callbacks: the table to change, the post that
    // stores the change and the refresh that shows the record again. They are set before either
    // way of opening the menu is connected.
    auto *photoMenu = new TPhotoMenu(this);
    photoMenu->Record = [this] { return TablePatient; };
    photoMenu->Post = [this] { return PostPatient(); };
    photoMenu->Reshow = [this] { ShowRecord(); };
    connect(BitBtnPhoto, &QPushButton::clicked, this,
            [this, photoMenu] { photoMenu->PopupAbove(BitBtnPhoto); });
    DBImage1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBImage1, &QWidget::customContextMenuRequested, this,
            [this, photoMenu](const QPoint &at) {
                // The items are brought up to date right before the menu opens, so they match the
                // patient now shown. The signal gives the position within the label, while popup
                // wants it on the screen.
                photoMenu->UpdateItems();
                photoMenu->popup(DBImage1->mapToGlobal(at));
            });
    connect(BitBtnCoPay, &QPushButton::clicked, this, &TPatientForm::BitBtnCoPayClick);
    // The face sheet of the patient shown, run or previewed from the print window.
    connect(printForm, &QPushButton::clicked, this, [this] {
        // The order matters: PostPatient comes last and runs only with a record there to post.
        // Pending changes are stored before the sheet is printed, and a refused post stops the
        // print.
        if (!TablePatient->Active() || !TablePatient->HasRecord() || !PostPatient())
            return;
        // Read after the post, so number and code are those of the stored record. The number is
        // captured by value, because this handler's variables are gone once it returns.
        const qint64 recno = TablePatient->RecNo();
        const QString code = TablePatient->FieldByName(QStringLiteral("CODE")).AsString();
        TCustomPrintForm *print = OpenCustomPrint(
            QStringLiteral("FACESHEET"),
            [recno](TCustomPrintForm &form) { form.Run.SingleRecord = recno; });
        // No window may come back, in which case there is nothing to fill in.
        if (print)
            print->EditData[0]->setText(code.trimmed());
    });
    connect(DBEditZip, &QLineEdit::editingFinished, this, &TPatientForm::DBEditZipExit);

    // These fields are put into proper case when their edit is left. A further field needs just
    // its pair here, provided its edit has been created above.
    for (auto [edit, field] : {std::pair{DBEditLastName, "LASTNAME"},
                               std::pair{DBEditFirstName, "FIRSTNAME"},
                               std::pair{DBEditAddress1, "ADDRESS1"},
                               std::pair{DBEditAddress2, "ADDRESS2"},
                               std::pair{DBEditCity, "CITY"}}) {
        // Plain copies for the handler to capture: the pair ends with the loop pass, and a
        // structured binding cannot be captured before C++20.
        QLineEdit *target = edit;
        const QString fieldName = QLatin1String(field);
        connect(target, &QLineEdit::editingFinished, this, [this, target, fieldName] {
            // An edit also finishes when it loses the focus, which can happen while a record is
            // being loaded or after the table was closed. There is then no record to correct.
            if (d->Loading || !TablePatient->Active() || !TablePatient->HasRecord())
                return;
            // The casing is tried on a copy first. When it changes nothing, the handler ends
            // before TryEdit, so merely tabbing through the fields does not put the patient into
            // edit.
            QString text = target->text();
            ProperCase(text);
            if (text == target->text().trimmed())
                return;
            if (TryEdit())
                ProperCaseEdit(target, *TablePatient, fieldName);
        });
    }
    connect(DBEditBirthDate, &QLineEdit::editingFinished, this, [this] {
        // A two-digit year that lands in the future meant the century before. The window's
        // close hides the edit after the patient table closed: nothing to correct then.
        if (!TablePatient->Active() || TablePatient->State() == TDataSetState::Browse)
            return;
        // The typed date is already in the field, because the handler AddDateEdit connected has
        // run before this one.
        TField birth = TablePatient->FieldByName(QStringLiteral("BIRTHDATE"));
        // A birth date cannot lie ahead: a year typed as 45 and read as 2045 becomes 1945 as long
        // as 2045 is still to come. An empty date is ruled out before the comparison.
        if (!birth.IsNull() && birth.AsDate() > Today()) {
            birth.SetAsDate(SubtractCentury(birth.AsDate()));
            // A date edit is not bound to its field, so the corrected date has to be put into it
            // here.
            DBEditBirthDate->setText(DateToShortText(birth.AsDate()));
        }
        // The age follows the date just entered, before the patient is posted.
        LabelAge->setText(PatientAgeText(birth.AsDate(), Today()));
    });
    // A code typed by hand does not go through a pick list, so the name beside it is refreshed
    // when the edit is left.
    for (QLineEdit *code : {DBEditEmployer, DBEditProvider})
        connect(code, &QLineEdit::editingFinished, this, [this] { ShowCodeLabels(); });
}

void TPatientForm::BuildPage2()
{
    QWidget *page = TabSheetPage2;
    QGridLayout *grid = PageGrid(page);
    int row = 0;
    // The dates of this page pass nullptr for the calendar button. The button is still made and
    // works through the callbacks of AddDateEdit; it merely has no member here and is found by its
    // object name.
    DBEditFirstSeen = AddDateEdit(page, grid, row, 0, "First Seen", "DBEditFirstSeen",
                                  "FIRST_DATE", nullptr, "SpeedButtonFirst",
                                  "SpinButtonFirstSeen");
    DBEditLastSeen = AddDateEdit(page, grid, row, 3, "Last Seen", "DBEditLastSeen", "LAST_DATE",
                                 nullptr, "SpeedButtonLast", "SpinButtonLastSeen");
    ++row;
    DBEditType1 = AddEdit(page, grid, row, 0, "Patient Type 1", "DBEditType1", "TYPE1");
    // The last argument names the lookup list to choose from: "1" and "2" for the two patient
    // types, and "25" for the contract types further down.
    AddListButton(page, grid, row, 2, "SpeedButtonType1", "List Type 1 Codes [F5]",
                  [this] { PickLookupInto(DBEditType1, "TYPE1", QStringLiteral("1")); });
    DBEditType2 = AddEdit(page, grid, row, 3, "Patient Type 2", "DBEditType2", "TYPE2");
    AddListButton(page, grid, row, 5, "SpeedButtonType2", "List Type 2 Codes [F5]",
                  [this] { PickLookupInto(DBEditType2, "TYPE2", QStringLiteral("2")); });
    ++row;
    DBCheckBoxFullTime =
        AddCheck(page, grid, row, 0, "Full Time Student", "DBCheckBoxFullTime", "FULL_TIME");
    ++row;
    DBEditSchool = AddEdit(page, grid, row, 0, "School", "DBEditSchool", "SCHOOL");
    AddListButton(page, grid, row, 2, "SpeedButtonSchool", "List all schools [F5]",
                  [this] { PickContactInto(DBEditSchool, "SCHOOL", 7); });
    LabelSchool = AddNameLabel(page, grid, row, 3, "LabelSchool", 3);
    ++row;
    // The type decides what the code in the next row refers to, so picking a type empties REF_CODE
    // through the handler in AddList. Primary care type and physician below work the same way with
    // PCPROV.
    DBComboBoxRefType = AddList(page, grid, row, 0, "Referral Type", "DBComboBoxRefType", "REF_TYPE");
    FillList(DBComboBoxRefType, RefTypeItems);
    ++row;
    DBEditReferralCode =
        AddEdit(page, grid, row, 0, "Referral Code", "DBEditReferralCode", "REF_CODE");
    SpeedButtonReferral = AddListButton(page, grid, row, 2, "SpeedButtonReferral",
                                        "List all referral sources [F5]",
                                        [this] { PickReferral(); });
    LabelReferral = AddNameLabel(page, grid, row, 3, "LabelReferral", 3);
    ++row;
    DBEditRefDate = AddDateEdit(page, grid, row, 0, "Referral Date", "DBEditRefDate", "REF_DATE",
                                nullptr, "SpeedButton3", "SpinButtonRefDate");
    DBEditDeceased = AddDateEdit(page, grid, row, 3, "Deceased", "DBEditDeceased", "DECEASED",
                                 nullptr, "SpeedButtonDeceased", "SpinButtonDeceased");
    ++row;
    DBEditAttorney = AddEdit(page, grid, row, 0, "Attorney Code", "DBEditAttorney", "ATTY_CODE");
    AddListButton(page, grid, row, 2, "SpeedButtonAttorney", "List all attorneys [F5]",
                  [this] { PickContactInto(DBEditAttorney, "ATTY_CODE", 6); });
    LabelAttorney = AddNameLabel(page, grid, row, 3, "LabelAttorney", 3);
    ++row;
    DBEditPharmacy = AddEdit(page, grid, row, 0, "Pharmacy Code", "DBEditPharmacy", "PHARMACY");
    AddListButton(page, grid, row, 2, "SpeedButtonPharmacy", "List all pharmacies [F5]",
                  [this] { PickContactInto(DBEditPharmacy, "PHARMACY", 10); });
    LabelPharmacy = AddNameLabel(page, grid, row, 3, "LabelPharmacy", 3);
    ++row;
    DBComboBoxPCType =
        AddList(page, grid, row, 0, "Primary Care Type", "DBComboBoxPCType", "PCPROVTYP");
    FillList(DBComboBoxPCType, PCTypeItems);
    ++row;
    DBEditPCProv = AddEdit(page, grid, row, 0, "Primary Care Physician", "DBEditPCProv", "PCPROV");
    SpeedButtonPCP = AddListButton(page, grid, row, 2, "SpeedButtonPCP", "List all doctors [F5]",
                                   [this] { PickPrimaryCare(); });
    LabelPCP = AddNameLabel(page, grid, row, 3, "LabelPCP", 3);
    ++row;
    auto *notices = new QGroupBox(TranslateText(QStringLiteral("Reminder Notices")), page);
    notices->setObjectName(QStringLiteral("GroupBoxNotices"));
    auto *noticeGrid = new QGridLayout(notices);
    // The group box is passed as the page, which makes it the parent of its controls, and its grid
    // counts rows and columns from 0 again. The first check box takes columns 0 and 1, so the
    // second starts at 2.
    DBCheckBoxSendMail =
        AddCheck(notices, noticeGrid, 0, 0, "Regular Mail", "DBCheckBoxSendMail", "SEND_MAIL");
    DBCheckBoxSendEmail =
        AddCheck(notices, noticeGrid, 0, 2, "E-Mail", "DBCheckBoxSendEmail", "SEND_EMAIL");
    DBEditEmail = AddEdit(notices, noticeGrid, 1, 0, "E-Mail Address", "DBEditEmail", "EMAIL");
    ButtonSendEmail = new QPushButton(TranslateText(QStringLiteral("Send E-mail")), notices);
    ButtonSendEmail->setObjectName(QStringLiteral("ButtonSendEmail"));
    noticeGrid->addWidget(ButtonSendEmail, 1, 2);
    connect(ButtonSendEmail, &QPushButton::clicked, this, &RunMainEmailCommand);
    grid->addWidget(notices, row, 0, 1, 6);
    ++row;
    auto *contract = new QGroupBox(TranslateText(QStringLiteral("Contract")), page);
    contract->setObjectName(QStringLiteral("GroupBoxContract"));
    auto *contractGrid = new QGridLayout(contract);
    DBEdit10 = AddEdit(contract, contractGrid, 0, 0, "Contract Type", "DBEdit10", "CONT_TYPE");
    SpeedButtonContType = AddListButton(
        contract, contractGrid, 0, 2, "SpeedButtonContType", "List Contract Types [F5]",
        [this] { PickLookupInto(DBEdit10, "CONT_TYPE", QStringLiteral("25")); });
    // The edits for amount, payment and date are not kept in members. Their bindings, the
    // DateEdits entry and the object names are enough to load, store and find them.
    AddEdit(contract, contractGrid, 0, 3, "Contract Amount", "DBEditContAmt", "CONT_AMT");
    AddEdit(contract, contractGrid, 1, 0, "Contract Payment", "DBEditContPmt", "CONT_PMT");
    AddDateEdit(contract, contractGrid, 1, 3, "Contract Last Charged", "DBEditContDate",
                "CONT_LDATE", nullptr, "SpeedButtonContDate", "SpinButtonContDate");
    grid->addWidget(contract, row, 0, 1, 6);
    ++row;
    BitBtnAudit = new QPushButton(TranslateText(QStringLiteral("Au&dit Trail...")), page);
    BitBtnAudit->setObjectName(QStringLiteral("BitBtnAudit"));
    grid->addWidget(BitBtnAudit, row, 0);
    grid->setRowStretch(row + 1, 1);

    connect(BitBtnAudit, &QPushButton::clicked, this, &TPatientForm::ShowAuditTrail);
    // The same refresh as on page 1, for the codes of this page. The list is read when the
    // connections are made, so the edits in it must exist by then.
    for (QLineEdit *code : {DBEditSchool, DBEditReferralCode, DBEditAttorney, DBEditPharmacy,
                            DBEditPCProv, DBEditType1, DBEditType2})
        connect(code, &QLineEdit::editingFinished, this, [this] { ShowCodeLabels(); });
}

// Builds the grid empty. Its rows come from ReadCustomFieldDefs and its values from
// ShowCustomFields, so this has to run before either of them.
void TPatientForm::BuildCustomPage()
{
    auto *layout = new QVBoxLayout(TabSheetCustom);
    // Column 0 shows the descriptions, column 1 the patient's values.
    DrawGridCustom = new TStringGrid(0, 2, TabSheetCustom);
    DrawGridCustom->setObjectName(QStringLiteral("DrawGridCustom"));
    DrawGridCustom->horizontalHeader()->hide();
    DrawGridCustom->verticalHeader()->hide();
    DrawGridCustom->horizontalHeader()->setStretchLastSection(true);
    // The view does not take ownership of a delegate, so the form is its parent. Column 0 needs
    // none, as its cells cannot be edited.
    DrawGridCustom->setItemDelegateForColumn(1, new TCustomCellDelegate(this));
    LabelNoCustom = new QLabel(TranslateText(QStringLiteral("No Custom Fields Defined")),
                               TabSheetCustom);
    LabelNoCustom->setObjectName(QStringLiteral("LabelNoCustom"));
    // Grid and label are both in the layout; ReadCustomFieldDefs shows one and hides the other.
    LabelNoCustom->hide();
    layout->addWidget(DrawGridCustom);
    layout->addWidget(LabelNoCustom);
    connect(DrawGridCustom, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // itemChanged also comes when the window itself sets a cell. Without the Loading check,
        // showing a record would write its values back and put the patient into edit.
        if (d->Loading || item->column() != 1)
            return;
        DrawGridCustomSetEditText(item->row(), item->text());
    });
}


// Leaves exactly twenty entries in CustomFieldDefs, entry 0 for item 1 up to entry 19 for item 20,
// with a default entry for an item not on file. The grid is then rebuilt to match and filled from
// the current patient.
void TPatientForm::ReadCustomFieldDefs()
{
    CustomFieldDefs.clear();
    // The twenty definitions in one read of the shared table (its cursor is not moved).
    TTable &defs = *FileForm->CustomFields;
    // The table is shared with other code, so it is opened when needed and left open.
    if (!defs.Active())
        defs.Open();
    QList<QVariantList> keys;
    for (int item = 1; item <= 20; ++item)
        keys.append({QStringLiteral("PATIENT"), item});
    const auto column = [&defs](const char *name) {
        return defs.FieldIndex(QLatin1String(name));
    };
    // A numeric field may arrive as a TDecimal or as a plain number; both become an integer here,
    // so items can be compared.
    const auto number = [](const QVariant &value) {
        return value.canConvert<TDecimal>() ? value.value<TDecimal>().ToInteger()
                                            : value.toLongLong();
    };
    // Of two rows of one item, the first written counts.
    QList<qint64> recnos;
    // The record numbers are read in step with the rows: recnos[i] belongs to stored[i].
    const QList<QVariantList> stored = defs.LookupKeys(QStringLiteral("ITEM"), keys, &recnos);
    QHash<qint64, QPair<qint64, QVariantList>> found;
    for (int i = 0; i < stored.size(); ++i) {
        const QVariantList &row = stored.at(i);
        // A row counts only when its trimmed FILE is PATIENT. A row without values fails this test
        // too and is passed over.
        if (row.value(column("FILE")).toString().trimmed() != u"PATIENT")
            continue;
        const qint64 item = number(row.value(column("ITEM")));
        const auto known = found.constFind(item);
        // The lower record number wins whatever the order of the rows: with records 40 and 12 both
        // for item 3, record 12 is kept.
        if (known == found.constEnd() || recnos.value(i) < known->first)
            found.insert(item, {recnos.value(i), row});
    }
    int rows = 0;
    for (int item = 1; item <= 20; ++item) {
        TPatientCustomFieldDef def;
        if (const auto entry = found.constFind(item); entry != found.constEnd()) {
            const QVariantList &row = entry->second;
            def.Description = row.value(column("DESC")).toString();
            def.Type = row.value(column("TYPE")).toString();
            def.Decimals = int(number(row.value(column("DECIMALS"))));
        }
        // Code that uses the type can then count on a first character.
        if (def.Type.isEmpty())
            def.Type = QStringLiteral(" ");
        // Ends as the highest item with a description. With items 1 and 4 described the grid gets
        // 4 rows, two of them without a caption, so that row and field number stay in step.
        if (!def.Description.trimmed().isEmpty())
            rows = item;
        CustomFieldDefs.append(def);
    }
    // Setting items raises itemChanged, which must not be taken for the user's typing.
    d->Loading = true;
    DrawGridCustom->setRowCount(rows);
    DrawGridCustom->setVisible(rows > 0);
    LabelNoCustom->setVisible(rows == 0);
    for (int row = 0; row < rows; ++row) {
        auto *caption = new QTableWidgetItem(CustomFieldDefs[row].Description);
        // Enabled but neither editable nor selectable: the description is a caption and not a
        // value.
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setBackground(palette().button());
        caption->setForeground(palette().buttonText());
        DrawGridCustom->setItem(row, 0, caption);
        // The table owns the items set into it and deletes the one a cell held before, so this can
        // run again without clearing the grid.
        DrawGridCustom->setItem(row, 1, new QTableWidgetItem);
    }
    d->Loading = false;
    ShowCustomFields();
}

// Fills column 1 from the record, row 0 from CUSTOM1, row 1 from CUSTOM2 and so on. Loading is a
// plain flag and not a counter: it is off when this returns, so a caller that is still filling
// controls must set it again.
void TPatientForm::ShowCustomFields()
{
    d->Loading = true;
    // With the table closed or without a record the cells are emptied, so no value of the patient
    // shown before remains.
    const bool has = TablePatient->Active() && TablePatient->HasRecord();
    for (int row = 0; row < DrawGridCustom->rowCount(); ++row) {
        QTableWidgetItem *item = DrawGridCustom->item(row, 1);
        if (item)
            item->setText(has ? TablePatient->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1))
                                    .AsString()
                              : QString());
    }
    d->Loading = false;
}

// Takes a typed cell to the patient's field. The value is not posted here; it waits in the record
// until the patient is saved.
void TPatientForm::DrawGridCustomSetEditText(int row, const QString &text)
{
    if (row < 0 || row >= CustomFieldDefs.size())
        return;
    // The cell already holds the typed text at this point. When the edit is refused, the grid is
    // filled from the record again so that it does not show a value that was not taken.
    if (!TryEdit(QStringLiteral("Patient File in use."))) {
        ShowCustomFields();
        return;
    }
    const TPatientCustomFieldDef &def = CustomFieldDefs[row];
    // The text is first brought into the form of the field's type and decimals. The grid row gives
    // the field: row 2 writes CUSTOM3.
    TablePatient->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1))
        .SetAsString(CustomFieldValueText(def.Type, def.Decimals, text));
    // Shows the value as the field now holds it, which may differ from what was typed.
    ShowCustomFields();
}

QString TPatientForm::CustomFieldMask(const QString &type)
{
    // Only the first character of the type counts, in either case, so "d" and "D" give the same
    // mask. An empty type is treated as a blank, because at(0) needs a character to be there.
    const QString mask = CustomFieldEditMask(type.isEmpty() ? QChar(u' ') : type.at(0).toUpper());
    // A type without a mask of its own gets forty c places, which sets the length of the entry.
    return mask.isEmpty() ? QString(40, u'c') + QStringLiteral(";1; ") : mask;
}

