/*
 * Edits the employee file one record at a time, together with the insurance IDs of the employee
 * shown. The form works on its own two tables, TableEmployee and TableInsID; binders tie the text
 * controls to fields, while check boxes, provider type, photo and custom grid are filled by
 * EmployeeChanged and written by their own handlers. Changes of record or state lead to
 * EmployeeChanged, which also narrows TableInsID to the employee's code. m_loading marks the spans
 * in which the program, not the user, changes the controls. FormSetup opens the tables; closing
 * the form posts and closes them.
 */
#include "shell/employeeform.h"

#include "data/employeerules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/callback.h"
#include "framework/confirmpasswordform.h"
#include "framework/contactlist.h"
#include "framework/customfielddelegate.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/dialphone.h"
#include "framework/filedialog.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/insuranceidrows.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/notespage.h"
#include "framework/recordedit.h"
#include "framework/recordnavigator.h"
#include "framework/recordwiring.h"
#include "framework/stringgrid.h"
#include "framework/systemroutines.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "shell/employeelist.h"
#include "shell/employeerecord.h"
#include "shell/maincommands.h"
#include "shell/scanform.h"
#include "shell/sigform.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TEmployeeForm *EmployeeForm = nullptr;

namespace {

// Hides the rows whose PILOT_STAT is 2. Rows in which the field was never filled are let in by the
// NULL test, not by the comparison.
const QString EmployeeFilter = QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)");
// Blank places show as blanks: an empty code or initial reads as empty, not as a row of
// underscores.
const QString CodeMask = QStringLiteral(">aaaaaaaaaa;0; ");
const QString FileInUse = QStringLiteral("Employee File in use.");
constexpr int InsuranceCompaniesView = 4; // the address list's "Insurance Companies Only"

// "Provider Type": the list shows the words, the field keeps the character.
const QList<QPair<QString, QString>> ProviderTypes = {
    {QStringLiteral(" "), QStringLiteral("Other")},
    {QStringLiteral("1"), QStringLiteral("Physician")},
    {QStringLiteral("2"), QStringLiteral("Independent Lab")},
    {QStringLiteral("3"), QStringLiteral("Group Practice")},
    {QStringLiteral("4"), QStringLiteral("Clinic (Other)")},
    {QStringLiteral("5"), QStringLiteral("Radiology Group")},
};

void ShowError(const EDatabaseError &error)
{
    TranslatedMessageDlg(error.Message(), mtError, mbOK);
}

TMaskEdit *MaskedEdit(QWidget *parent, const char *name, const QString &mask)
{
    auto *edit = Named<TMaskEdit>(parent, name);
    edit->SetEditMask(mask);
    return edit;
}

// The grid of the employee's insurance IDs: "Signature Required on Claims" as Yes or No,
// and the insurance company's name beside its code.
class TInsuranceIdModel : public TTableModel
{
public:
    // Three columns come from the table; a fourth, the company name, is worked out for each row.
    // The name cache is dropped at a model reset, so names are looked up afresh after one.
    TInsuranceIdModel(TTable *table, QObject *parent)
        : TTableModel(table,
                      {QStringLiteral("INS_CODE"), QStringLiteral("PROV_ID"),
                       QStringLiteral("SIG_CERT")},
                      parent)
    {
        SetColumnTitle(0, QStringLiteral("Insurance Code"));
        SetColumnTitle(1, QStringLiteral("Provider ID"));
        SetColumnTitle(2, QStringLiteral("Signature Required on Claims"));
        connect(this, &QAbstractItemModel::modelReset, this, [this] { m_names.clear(); });
    }

    // One more than the fields listed above, which makes column 3 the computed name. A valid
    // parent gets 0, because the rows have no children.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : TTableModel::columnCount(parent) + 1;
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        // Answering nothing for the check state keeps the view from drawing a check box beside the
        // Yes or No.
        if (index.column() == 2 && role == Qt::CheckStateRole)
            return {};
        if (index.column() == 2 && role == Qt::DisplayRole) {
            // The edit role is asked for the field's value, so the word does not depend on how the
            // base class would display it.
            const QVariant value = TTableModel::data(index, Qt::EditRole);
            return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
        }
        if (index.column() == 3) {
            if (role != Qt::DisplayRole)
                return {};
            return InsuranceName(
                TTableModel::data(this->index(index.row(), 0), Qt::DisplayRole).toString());
        }
        return TTableModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Horizontal && section == 3 && role == Qt::DisplayRole)
            return QStringLiteral("Insurance Name");
        return TTableModel::headerData(section, orientation, role);
    }

private:
    // Looks the company up by its trimmed code and remembers the answer, because a view asks for
    // the same cell again at each repaint. Blank answers are remembered too: a code that is not
    // found, or a lookup that failed, is not tried again until the model is reset.
    QString InsuranceName(const QString &code) const
    {
        const QString key = code.trimmed();
        if (key.isEmpty() || !FileForm)
            return {};
        if (auto found = m_names.constFind(key); found != m_names.constEnd())
            return *found;
        QString name;
        try {
            // A table object of its own keeps the search from moving the record or changing the
            // index of FileForm->Contact, which PickInsuranceCode reads.
            TTable contact(FileForm->Database());
            contact.SetTableName(FileForm->Contact->TableName());
            contact.Open();
            contact.SetIndexName(QStringLiteral("CODE"));
            if (contact.FindKey({key}))
                name = contact.FieldByName(QStringLiteral("COMPANY")).AsString();
        } catch (const EDatabaseError &) {
            // The name column stays blank; the code itself is still shown.
        }
        m_names.insert(key, name);
        return name;
    }

    mutable QHash<QString, QString> m_names;
};

} // namespace

// The image is null for an empty field and also for bytes QImage cannot decode, so callers test
// isNull() on the result.
QImage FieldImage(TTable &table, const QString &fieldName)
{
    const QByteArray bytes = table.FieldByName(fieldName).AsBytes();
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

// Pictures are written as BMP whatever format they came in; FieldImage needs no note of that,
// since QImage recognises the format from the bytes.
QByteArray BitmapBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// The order matters: tables and binders exist before the pages are built, since the page builders
// hand them on, and BindFields comes near the end because it needs the controls of all pages. No
// table is opened here; that is left to FormSetup.
TEmployeeForm::TEmployeeForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("EmployeeForm"));
    setWindowTitle(QStringLiteral("Employee File"));
    TableEmployee = new TTable(nullptr, this);
    TableEmployee->setObjectName(QStringLiteral("TableEmployee"));
    TableInsID = new TTable(nullptr, this);
    TableInsID->setObjectName(QStringLiteral("TableInsID"));
    Binder = new TFieldBinder(TableEmployee, this);
    BinderInsID = new TFieldBinder(TableInsID, this);

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    BuildPage1();
    BuildPage2();
    BuildNotesPage();
    BuildInsurancePage();
    BuildBillingPage();

    const TRecordNavigator nav = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    NavFirst = nav.First;
    NavPrior = nav.Prior;
    NavNext = nav.Next;
    NavLast = nav.Last;
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnSignature =
        NamedButton(this, "BitBtnSignature", QStringLiteral("E&lectronic Signature..."));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    StatusBar1 = Named<QLabel>(this, "StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(NavFirst), static_cast<QWidget *>(NavPrior),
                       static_cast<QWidget *>(NavNext), static_cast<QWidget *>(NavLast)})
        buttons->addWidget(w);
    buttons->addSpacing(12);
    for (QPushButton *b : {BitBtnNew, BitBtnDelete, BitBtnSearch, BitBtnSignature})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(BitBtnNew, &QPushButton::clicked, this, &TEmployeeForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TEmployeeForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TEmployeeForm::BitBtnSearchClick);
    connect(BitBtnSignature, &QPushButton::clicked, this, &TEmployeeForm::BitBtnSignatureClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TEmployeeForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TEmployeeForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TEmployeeForm::PageChanged);

    // These hooks run inside Insert and Post, whichever control started them, so the defaults and
    // checks hold for the buttons, a page change and closing alike.
    TableEmployee->OnNewRecord = [this](TTable &t) { TableEmployeeNewRecord(t); };
    TableEmployee->BeforePost = [this](TTable &t) { TableEmployeeBeforePost(t); };
    TableEmployee->AfterPost = [this](TTable &t) { TableEmployeeAfterPost(t); };
    TableInsID->OnNewRecord = [this](TTable &t) { TableInsIDNewRecord(t); };
    // Both a move to another record and a change of state refill the unbound controls, so a
    // cancelled edit puts the stored values back on show.
    connect(TableEmployee, &TTable::RecordChanged, this, &TEmployeeForm::EmployeeChanged);
    connect(TableEmployee, &TTable::StateChanged, this, &TEmployeeForm::EmployeeChanged);
    // Follows the current insurance row: the check box shows its SIG_CERT, unchecked when there is
    // no row, and the grid selects it. Calls during loading are ignored, which is why
    // EmployeeChanged lets go of m_loading before it sets the range.
    connect(TableInsID, &TTable::RecordChanged, this, [this] {
        if (m_loading)
            return;
        const QSignalBlocker blocker(CheckBoxSigCert);
        CheckBoxSigCert->setChecked(TableInsID->Active() && TableInsID->HasRecord()
                                    && TableInsID->FieldByName(QStringLiteral("SIG_CERT"))
                                           .AsBoolean());
        const int row = DSInsID->CurrentRow();
        if (row >= 0)
            GridInsID->selectRow(row);
    });
    BindFields();
    // Starts with the code as a label; the code edit is for new records.
    EditMode();
}

// Clears the global only if it points at this window, so destroying another instance leaves it
// alone.
TEmployeeForm::~TEmployeeForm()
{
    if (EmployeeForm == this)
        EmployeeForm = nullptr;
}

void TEmployeeForm::BuildPage1()
{
    TabSheet1 = Named<QWidget>(PageControl1, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Employee Page &1"));
    QWidget *p = TabSheet1;
    MaskEditCode = MaskedEdit(p, "MaskEditCode", CodeMask);
    LabelCode = Named<QLabel>(p, "LabelCode");
    DBEditTitle = Named<QLineEdit>(p, "DBEditTitle");
    DBEditFirstName = Named<QLineEdit>(p, "DBEditFirstName");
    DBEditMiddle = MaskedEdit(p, "DBEditMiddle", QStringLiteral(">a;0; "));
    DBEditLastName = Named<QLineEdit>(p, "DBEditLastName");
    DBEditAddress1 = Named<QLineEdit>(p, "DBEditAddress1");
    DBEditAddress2 = Named<QLineEdit>(p, "DBEditAddress2");
    DBEditCity = Named<QLineEdit>(p, "DBEditCity");
    DBEditState = Named<QLineEdit>(p, "DBEditState");
    KeepStateCode(DBEditState);
    DBEditZip = Named<QLineEdit>(p, "DBEditZip");
    // Phone numbers are typed as the practice writes them: a masked edit would store its
    // literals for an empty number.
    DBEditPhone = Named<TMaskEdit>(p, "DBEditPhone");
    DBEditPhoneExt = Named<QLineEdit>(p, "DBEditPhoneExt");
    DBEditPhoneHome = Named<TMaskEdit>(p, "DBEditPhoneHome");
    DBEditPhoneCell = Named<TMaskEdit>(p, "DBEditPhoneCell");
    DBEditFax = Named<TMaskEdit>(p, "DBEditFax");
    ButtonDialWork = NamedButton(p, "ButtonDialWork", QStringLiteral("Dial"));
    ButtonDialHome = NamedButton(p, "ButtonDialHome", QStringLiteral("Dial"));
    ButtonDialCell = NamedButton(p, "ButtonDialCell", QStringLiteral("Dial"));
    DBEditLocation = MaskedEdit(p, "DBEditLocation", CodeMask);
    DBCheckBoxSchedule = new QCheckBox(QStringLiteral("Schedule"), p);
    DBCheckBoxSchedule->setObjectName(QStringLiteral("DBCheckBoxSchedule"));
    DBCheckBoxInactive = new QCheckBox(QStringLiteral("Inactive"), p);
    DBCheckBoxInactive->setObjectName(QStringLiteral("DBCheckBoxInactive"));
    ImagePhoto = Named<QLabel>(p, "ImagePhoto");
    ImagePhoto->setScaledContents(true);
    ImagePhoto->setFrameShape(QFrame::Box);
    ButtonPhoto = NamedButton(p, "ButtonPhoto", QStringLiteral("&Photo..."));

    PopupMenuPhoto = new QMenu(this);
    PopupMenuPhoto->setObjectName(QStringLiteral("PopupMenuPhoto"));
    // Each scanned page takes the photo in turn; the last one stays, posted with the record.
    PopupMenuPhoto->addAction(QStringLiteral("&Acquire Photo"), this, [this] {
        AcquireScan(this, [this](int, const QImage &page) { SetPicture(page, false); });
    })->setObjectName(QStringLiteral("ActionAcquirePhoto"));
    PopupMenuPhoto->addAction(QStringLiteral("&Select Source..."), this,
                              [this] { SelectScanSource(this); });
    PopupMenuPhoto->addAction(QStringLiteral("&Copy Photo"), this, [this] {
        // Taken from the record's field and not from the label, which shows the picture stretched
        // to its box.
        const QImage image = FieldImage(*TableEmployee, QStringLiteral("PICTURE"));
        if (!image.isNull())
            QApplication::clipboard()->setImage(image);
    });
    PopupMenuPhoto->addAction(QStringLiteral("&Paste Photo"), this, [this] {
        // A pasted photo is posted at once, unlike a scanned one, which waits for the record's own
        // post.
        const QImage image = QApplication::clipboard()->image();
        if (!image.isNull())
            SetPicture(image, true);
    });
    QAction *deletePhoto = PopupMenuPhoto->addAction(QStringLiteral("&Delete Photo"), this, [this] {
        if (TranslatedMessageDlg(QStringLiteral("Delete photo?"), mtConfirmation, mbYes | mbNo)
            == mrYes)
            SetPicture(QImage(), false);
    });
    deletePhoto->setObjectName(QStringLiteral("ActionDeletePhoto"));
    PopupMenuPhoto->addAction(QStringLiteral("&Insert New Photo from File"), this, [this] {
        const QString fileName = ChooseFileToOpen(
            this, QString(), DataRoot, QStringLiteral("Bitmaps (*.bmp);;Pictures (*.*)"));
        const QImage image = fileName.isEmpty() ? QImage() : QImage(fileName);
        if (!image.isNull())
            SetPicture(image, false);
        // The post may shrink the photo in TableEmployeeBeforePost, so it is shown again from the
        // field afterwards. It also runs when no file was chosen and then saves whatever edit was
        // open.
        PostEmployee();
        ShowPhoto();
    });
    QAction *savePhoto = PopupMenuPhoto->addAction(QStringLiteral("Save Photo to &File"), this,
                                                   [this] {
        const QImage image = FieldImage(*TableEmployee, QStringLiteral("PICTURE"));
        const QString fileName =
            ChooseFileToSave(this, QString(), DataRoot, QStringLiteral("Bitmaps (*.bmp)"));
        if (!fileName.isEmpty() && !image.isNull())
            image.save(fileName, "BMP");
    });
    savePhoto->setObjectName(QStringLiteral("ActionSavePhoto"));
    // Decided at each opening of the menu, since the picture changes with the record: without one
    // there is nothing to delete or save.
    connect(PopupMenuPhoto, &QMenu::aboutToShow, this, [this, deletePhoto, savePhoto] {
        const bool hasPhoto = TableEmployee->Active() && TableEmployee->HasRecord()
                              && !TableEmployee->FieldByName(QStringLiteral("PICTURE")).IsNull();
        deletePhoto->setEnabled(hasPhoto);
        savePhoto->setEnabled(hasPhoto);
    });
    connect(ButtonPhoto, &QPushButton::clicked, this, [this] {
        const QSize size = PopupMenuPhoto->sizeHint();
        // The menu opens upward: its top left corner lies the menu's own height above the top of
        // the button.
        PopupMenuPhoto->popup(ButtonPhoto->mapToGlobal(QPoint(0, -size.height())));
    });
    const std::pair<QPushButton *, QLineEdit *> dials[] = {
        {ButtonDialWork, DBEditPhone}, {ButtonDialHome, DBEditPhoneHome},
        {ButtonDialCell, DBEditPhoneCell}};
    // The capture makes a copy under the same name because a structured binding cannot be captured
    // directly before C++20. The number is read at the click, so the call goes to what the edit
    // holds then.
    for (const auto &[button, phone] : dials)
        connect(button, &QPushButton::clicked, this,
                [phone = phone] { DialPhone(phone->text()); });

    auto *form = new QGridLayout;
    int row = 0;
    // Adds one labelled row and moves on to the next; the optional third column takes the dial
    // buttons.
    const auto add = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        form->addWidget(new QLabel(label, p), row, 0);
        form->addWidget(field, row, 1);
        if (extra)
            form->addWidget(extra, row, 2);
        ++row;
    };
    // Edit and label share one cell of the grid: InsertMode shows the edit, EditMode the label.
    auto *code = new QHBoxLayout;
    code->addWidget(MaskEditCode);
    code->addWidget(LabelCode);
    form->addWidget(new QLabel(QStringLiteral("Employee"), p), row, 0);
    form->addLayout(code, row++, 1);
    add(QStringLiteral("Title and Name"), DBEditTitle);
    add(QStringLiteral("First"), DBEditFirstName);
    add(QStringLiteral("Middle"), DBEditMiddle);
    add(QStringLiteral("Last"), DBEditLastName);
    add(QStringLiteral("Address"), DBEditAddress1);
    add(QString(), DBEditAddress2);
    add(QStringLiteral("City"), DBEditCity);
    add(QStringLiteral("State"), DBEditState);
    add(QStringLiteral("Zip"), DBEditZip);
    add(QStringLiteral("Phone"), DBEditPhone, ButtonDialWork);
    add(QStringLiteral("Ext."), DBEditPhoneExt);
    add(QStringLiteral("Home"), DBEditPhoneHome, ButtonDialHome);
    add(QStringLiteral("Mobile"), DBEditPhoneCell, ButtonDialCell);
    add(QStringLiteral("Fax"), DBEditFax);
    add(QStringLiteral("Loc."), DBEditLocation);
    form->addWidget(DBCheckBoxSchedule, row, 1);
    form->addWidget(DBCheckBoxInactive, row++, 2);
    // The rows keep their height; what the page has over goes below them, not into the code
    // row, whose label alone may grow while the code edit is hidden.
    form->setRowStretch(row, 1);
    auto *photo = new QVBoxLayout;
    photo->addWidget(ImagePhoto, 0, Qt::AlignRight | Qt::AlignTop);
    photo->addWidget(ButtonPhoto, 0, Qt::AlignRight);
    photo->addStretch();
    auto *page = new QHBoxLayout(p);
    page->addLayout(form, 1);
    page->addLayout(photo);
}

void TEmployeeForm::BuildPage2()
{
    TabSheet2 = Named<QWidget>(PageControl1, "TabSheet2");
    PageControl1->addTab(TabSheet2, QStringLiteral("Employee Page &2"));
    QWidget *p = TabSheet2;
    DBEditSS = Named<TMaskEdit>(p, "DBEditSS");
    DBEditBirthDate = Named<TMaskEdit>(p, "DBEditBirthDate");
    // The mask is read once, here, so ApplyDateMasks must have run before the form is created.
    DBEditBirthDate->SetEditMask(DateEditMask);
    AttachDateEditKeys(DBEditBirthDate);
    DBEditEmail = Named<QLineEdit>(p, "DBEditEmail");
    ButtonSendEmail = NamedButton(p, "ButtonSendEmail", QStringLiteral("Send E-mail"));
    DBEditDEA = Named<QLineEdit>(p, "DBEditDEA");
    DBEditLicense = Named<QLineEdit>(p, "DBEditLicense");
    DBEditTaxID = Named<QLineEdit>(p, "DBEditTaxID");
    GridCustom = Named<TStringGrid>(p, "GridCustom");
    GridCustom->setColumnCount(2);
    GridCustom->horizontalHeader()->hide();
    GridCustom->verticalHeader()->hide();
    // Passed as a function and not as a list, because FormCreate fills the definitions only after
    // this constructor code has run. A row without a definition answers an empty type.
    const auto typeOfRow = [this](int row) {
        return row < EmployeeCustomFieldDefs.size() ? EmployeeCustomFieldDefs[row].Type : QString();
    };
    GridCustom->setItemDelegateForColumn(1, new TCustomFieldDelegate(typeOfRow, GridCustom));
    connect(GridCustom, &QTableWidget::cellChanged, this, &TEmployeeForm::GridCustomChanged);
    connect(ButtonSendEmail, &QPushButton::clicked, this, &RunMainEmailCommand);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("SS#"), DBEditSS);
    // Gives the date buttons the form's own way of putting the record into edit, which answers
    // false when that is refused.
    form->addRow(QStringLiteral("Birth Date"), DateEditWithButtons(DBEditBirthDate, [this] {
                     return TryEdit(*TableEmployee);
                 }));
    auto *email = new QHBoxLayout;
    email->addWidget(DBEditEmail);
    email->addWidget(ButtonSendEmail);
    form->addRow(QStringLiteral("E-mail"), email);
    form->addRow(QStringLiteral("DEA#"), DBEditDEA);
    form->addRow(QStringLiteral("License#"), DBEditLicense);
    form->addRow(QStringLiteral("Tax ID#"), DBEditTaxID);
    auto *page = new QVBoxLayout(p);
    page->addLayout(form);
    page->addWidget(GridCustom, 1);
}

void TEmployeeForm::BuildNotesPage()
{
    const TNotesPage notes =
        AddNotesPage(this, PageControl1, [this] { return TryEdit(*TableEmployee); }, Binder);
    TabSheetNotes = notes.Page;
    DBMemoNotes = notes.Memo;
    ButtonImportNotes = notes.ButtonImport;
    ButtonExportNotes = notes.ButtonExport;
    ButtonSpelling = notes.ButtonSpelling;
    ButtonPrintNotes = notes.ButtonPrint;
    // The check may change the text, so the record has to be in edit before it starts; if that is
    // refused, the check does not run.
    connect(ButtonSpelling, &QPushButton::clicked, this, [this] {
        if (!TryEdit(*TableEmployee))
            return;
        CheckNotesSpelling(DBMemoNotes);
    });
}

void TEmployeeForm::BuildInsurancePage()
{
    TabSheetInsurance = Named<QWidget>(PageControl1, "TabSheetInsurance");
    PageControl1->addTab(TabSheetInsurance, QStringLiteral("Insu&rance ID's"));
    QWidget *p = TabSheetInsurance;
    DBEditSuperDr = MaskedEdit(p, "DBEditSuperDr", CodeMask);
    ButtonSuperDr = NamedButton(p, "ButtonSuperDr", QStringLiteral("..."));
    GridInsID = Named<QTableView>(p, "GridInsID");
    DSInsID = new TInsuranceIdModel(TableInsID, this);
    DSInsID->setObjectName(QStringLiteral("DSInsID"));
    GridInsID->setModel(DSInsID);
    GridInsID->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridInsID->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is for looking and picking only; the current row is changed through the edits and
    // the check box below it.
    GridInsID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridInsID->setTabKeyNavigation(false);
    GridInsID->horizontalHeader()->setStretchLastSection(true);
    EditInsCode = Named<QLineEdit>(p, "EditInsCode");
    ButtonInsCode = NamedButton(p, "ButtonInsCode", QStringLiteral("..."));
    EditProvID = Named<QLineEdit>(p, "EditProvID");
    CheckBoxSigCert = new QCheckBox(QStringLiteral("Signature Required on Claims"), p);
    CheckBoxSigCert->setObjectName(QStringLiteral("CheckBoxSigCert"));
    BitBtnNewInsID = NamedButton(p, "BitBtnNewInsID", QStringLiteral("&New"));
    BitBtnDeleteInsID = NamedButton(p, "BitBtnDeleteInsID", QStringLiteral("&Delete"));

    auto *super = new QHBoxLayout;
    super->addWidget(new QLabel(QStringLiteral("Supervising Provider:"), p));
    super->addWidget(DBEditSuperDr);
    super->addWidget(ButtonSuperDr);
    super->addStretch();
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Insurance Code"), p));
    row->addWidget(EditInsCode);
    row->addWidget(ButtonInsCode);
    row->addWidget(new QLabel(QStringLiteral("Provider ID"), p));
    row->addWidget(EditProvID);
    row->addWidget(CheckBoxSigCert);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNewInsID);
    buttons->addWidget(BitBtnDeleteInsID);
    buttons->addStretch();
    auto *page = new QVBoxLayout(p);
    page->addLayout(super);
    page->addWidget(GridInsID, 1);
    page->addLayout(row);
    page->addLayout(buttons);

    connect(ButtonSuperDr, &QPushButton::clicked, this, &TEmployeeForm::PickSupervisor);
    connect(ButtonInsCode, &QPushButton::clicked, this, &TEmployeeForm::PickInsuranceCode);
    // The callback answers true only outside loading and once the open insurance row has been
    // posted.
    FollowGridPicks(this, GridInsID, DSInsID, [this] { return !m_loading && PostInsID(); });
    // The click has already flipped the box when this runs. If there is no row, or its edit is
    // refused, the box is flipped back to match the record.
    connect(CheckBoxSigCert, &QCheckBox::clicked, this, [this](bool checked) {
        if (!TableInsID->Active() || !TableInsID->HasRecord() || !TryEdit(*TableInsID)) {
            const QSignalBlocker blocker(CheckBoxSigCert);
            CheckBoxSigCert->setChecked(!checked);
            return;
        }
        TableInsID->FieldByName(QStringLiteral("SIG_CERT")).SetAsBoolean(checked);
    });
    connect(BitBtnNewInsID, &QPushButton::clicked, this, [this] {
        // The employee is posted first because TableInsIDNewRecord copies its code into the new
        // row; without a code there is nothing to attach an ID to. An ID row still open is posted
        // before another one is inserted.
        if (!PostEmployee() || !PostInsID() || CurrentCode().isEmpty())
            return;
        try {
            TableInsID->Insert();
        } catch (const EDatabaseError &error) {
            ShowError(error);
            return;
        }
        EditInsCode->setFocus();
    });
    connect(BitBtnDeleteInsID, &QPushButton::clicked, this,
            [this] { DeleteInsuranceIdRow(*TableInsID); });
}

void TEmployeeForm::BuildBillingPage()
{
    TabSheetBilling = Named<QWidget>(PageControl1, "TabSheetBilling");
    PageControl1->addTab(TabSheetBilling, QStringLiteral("Electronic &Billing"));
    QWidget *p = TabSheetBilling;
    DBEditEmcProf = Named<QLineEdit>(p, "DBEditEmcProf");
    DBEditSpecialty = Named<QLineEdit>(p, "DBEditSpecialty");
    ButtonSpecialty = NamedButton(p, "ButtonSpecialty", QStringLiteral("..."));
    DBEditSpecLic = Named<QLineEdit>(p, "DBEditSpecLic");
    ComboBoxEmcType = Named<QComboBox>(p, "ComboBoxEmcType");
    // The list shows the word; the character goes along as item data, which the handler below
    // writes to EMC_TYPE.
    for (const auto &type : ProviderTypes)
        ComboBoxEmcType->addItem(type.second, type.first);
    DBEditEmcID = Named<QLineEdit>(p, "DBEditEmcID");
    DBEditEmcSite = Named<QLineEdit>(p, "DBEditEmcSite");
    DBEditClia = Named<QLineEdit>(p, "DBEditClia");
    DBEditNpi = Named<QLineEdit>(p, "DBEditNpi");
    DBCheckBoxMcarePart = new QCheckBox(QStringLiteral("Medicare Participating"), p);
    DBCheckBoxMcarePart->setObjectName(QStringLiteral("DBCheckBoxMcarePart"));
    DBEditMedicare = Named<QLineEdit>(p, "DBEditMedicare");
    DBEditUpin = Named<QLineEdit>(p, "DBEditUpin");
    DBEditMedicaid = Named<QLineEdit>(p, "DBEditMedicaid");
    DBEditChampus = Named<QLineEdit>(p, "DBEditChampus");
    DBEditBlueShield = Named<QLineEdit>(p, "DBEditBlueShield");
    DBEditCommercial = Named<QLineEdit>(p, "DBEditCommercial");
    DBEditEmcOther = Named<QLineEdit>(p, "DBEditEmcOther");

    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("Professional Designation"), DBEditEmcProf);
    auto *specialty = new QHBoxLayout;
    specialty->addWidget(DBEditSpecialty);
    specialty->addWidget(ButtonSpecialty);
    left->addRow(QStringLiteral("Specialty Code"), specialty);
    left->addRow(QStringLiteral("Specialty License"), DBEditSpecLic);
    left->addRow(QStringLiteral("Provider Type"), ComboBoxEmcType);
    left->addRow(QStringLiteral("Electronic Provider ID"), DBEditEmcID);
    left->addRow(QStringLiteral("Provider Site ID"), DBEditEmcSite);
    left->addRow(QStringLiteral("CLIA"), DBEditClia);
    left->addRow(QStringLiteral("National Provider ID"), DBEditNpi);
    left->addRow(QString(), DBCheckBoxMcarePart);
    auto *group = new QGroupBox(QStringLiteral("Default Insurance ID's"), p);
    auto *right = new QFormLayout(group);
    right->addRow(QStringLiteral("Medicare"), DBEditMedicare);
    right->addRow(QStringLiteral("UPIN-USIN ID"), DBEditUpin);
    right->addRow(QStringLiteral("Medicaid"), DBEditMedicaid);
    right->addRow(QStringLiteral("TRICARE/CHAMPUS"), DBEditChampus);
    right->addRow(QStringLiteral("Blue Shield"), DBEditBlueShield);
    right->addRow(QStringLiteral("Commercial"), DBEditCommercial);
    right->addRow(QStringLiteral("Other"), DBEditEmcOther);
    auto *page = new QHBoxLayout(p);
    page->addLayout(left, 1);
    page->addWidget(group, 1);

    connect(ButtonSpecialty, &QPushButton::clicked, this, &TEmployeeForm::PickSpecialty);
    // activated reports picks by the user only, so filling the list from EmployeeChanged writes
    // nothing back. After a refused edit EmployeeChanged returns the list to the stored type.
    connect(ComboBoxEmcType, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        if (!TryEdit(*TableEmployee)) {
            EmployeeChanged();
            return;
        }
        TableEmployee->FieldByName(QStringLiteral("EMC_TYPE"))
            .SetAsString(ComboBoxEmcType->itemData(index).toString());
    });
}

// Ties the controls to their fields and sees to it that the record is in edit before a value is
// written. Text controls use the binder plus the event filter of this form; the check boxes use a
// clicked handler, since they are not bound.
void TEmployeeForm::BindFields()
{
    const QList<QPair<QWidget *, const char *>> employeeFields = {
        {MaskEditCode, "EMPLOYEE"},     {DBEditTitle, "TITLE"},
        {DBEditFirstName, "FIRSTNAME"}, {DBEditMiddle, "MIDDLE"},
        {DBEditLastName, "LASTNAME"},   {DBEditAddress1, "ADDRESS1"},
        {DBEditAddress2, "ADDRESS2"},   {DBEditCity, "CITY"},
        {DBEditState, "STATE"},         {DBEditZip, "ZIP"},
        {DBEditPhone, "PHONE"},         {DBEditPhoneExt, "PHONE_EXT"},
        {DBEditPhoneHome, "PHONE_HOME"}, {DBEditPhoneCell, "PHONE_CELL"},
        {DBEditFax, "FAX"},             {DBEditLocation, "LOCATION"},
        {DBEditSS, "SS"},               {DBEditBirthDate, "BIRTHDATE"},
        {DBEditEmail, "EMAIL"},         {DBEditDEA, "DEA"},
        {DBEditLicense, "LICENSE"},     {DBEditTaxID, "TAX_ID"},
        {DBMemoNotes, "NOTES"},         {DBEditSuperDr, "SUPER_DR"},
        {DBEditEmcProf, "EMC_PROF"},    {DBEditSpecialty, "SPECIALTY"},
        {DBEditSpecLic, "SPEC_LIC"},    {DBEditEmcID, "EMC_ID"},
        {DBEditEmcSite, "EMC_SITE"},    {DBEditClia, "CLIA"},
        {DBEditNpi, "NPI"},             {DBEditMedicare, "MEDICARE"},
        {DBEditUpin, "UPIN"},           {DBEditMedicaid, "MEDICAID"},
        {DBEditChampus, "CHAMPUS"},     {DBEditBlueShield, "BLUESHIELD"},
        {DBEditCommercial, "COMMERCIAL"}, {DBEditEmcOther, "EMC_OTHER"},
    };
    for (const auto &[widget, field] : employeeFields) {
        Binder->Bind(widget, QLatin1String(field));
        // The code edit is left out of the filter that starts edits: it is shown for a new record,
        // which is in insert state already.
        if (widget != MaskEditCode)
            widget->installEventFilter(this);
    }
    BinderInsID->Bind(EditInsCode, QStringLiteral("INS_CODE"));
    BinderInsID->Bind(EditProvID, QStringLiteral("PROV_ID"));
    EditInsCode->installEventFilter(this);
    EditProvID->installEventFilter(this);
    Binder->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };
    BinderInsID->OnError = Binder->OnError;

    const QList<QPair<QCheckBox *, const char *>> checks = {
        {DBCheckBoxSchedule, "SCHEDULE"},
        {DBCheckBoxInactive, "INACTIVE"},
        {DBCheckBoxMcarePart, "MCARE_PART"},
    };
    for (const auto &[box, field] : checks) {
        const QString name = QLatin1String(field);
        // Pointer and field name are captured by value, as the loop variables are gone by the time
        // of a click. A refused edit turns the box back to its former state.
        connect(box, &QCheckBox::clicked, this, [this, box = box, name](bool checked) {
            if (m_loading)
                return;
            if (!TryEdit(*TableEmployee)) {
                const QSignalBlocker blocker(box);
                box->setChecked(!checked);
                return;
            }
            TableEmployee->FieldByName(name).SetAsBoolean(checked);
        });
    }

    TRecordWiring wiring;
    wiring.Context = this;
    wiring.Record = [this] { return TableEmployee; };
    wiring.Loading = [this] { return m_loading; };
    wiring.ShowError = [](const EDatabaseError &error) { ShowError(error); };
    wiring.Guard = TRecordWiring::OnShownRecord;
    wiring.ProperCaseOnExit({{DBEditTitle, "TITLE"},
                             {DBEditFirstName, "FIRSTNAME"},
                             {DBEditMiddle, "MIDDLE"},
                             {DBEditAddress1, "ADDRESS1"},
                             {DBEditAddress2, "ADDRESS2"},
                             {DBEditCity, "CITY"},
                             {DBEditLastName, "LASTNAME"}},
                            [this](QLineEdit *edit) {
                                // Leaving the last name also fills an empty title, so a new
                                // employee shows one before the post.
                                if (edit == DBEditLastName)
                                    ComposeTitle();
                            });
}

// Loads the definitions of the custom fields into EmployeeCustomFieldDefs. ShowCustomFields,
// called by FormSetup, builds the grid from the list as it stands, so this has to come before
// FormSetup.
void TEmployeeForm::FormCreate()
{
    EmployeeCustomFieldDefs.clear();
    TFileForm &data = PracticeData();
    // A table of its own, so the search does not move the shared CustomFields table.
    TTable custom(data.Database());
    custom.SetTableName(data.CustomFields->TableName());
    custom.Open();
    custom.SetIndexName(QStringLiteral("ITEM"));
    // Lands on the first definition of the employee file or, if there is none, on whatever
    // follows; the FILE test in the loop tells the two apart.
    custom.FindNearest({QStringLiteral("EMPLOYEE"), 1});
    // Adds twenty entries whatever the table holds. With three definitions on file, entries 0 to 2
    // are filled, and 3 to 19 keep an empty description and get the type " ".
    for (int i = 0; i < 20; ++i) {
        TCustomFieldDef def;
        if (!custom.Eof()
            && custom.FieldByName(QStringLiteral("FILE")).AsString().trimmed() == u"EMPLOYEE") {
            def.Description = custom.FieldByName(QStringLiteral("DESC")).AsString();
            def.Type = custom.FieldByName(QStringLiteral("TYPE")).AsString();
            def.Decimals = int(custom.FieldByName(QStringLiteral("DECIMALS")).AsInteger());
            custom.Next();
        }
        if (def.Type.isEmpty())
            def.Type = QStringLiteral(" ");
        EmployeeCustomFieldDefs << def;
    }
}

// Opens the tables unless they are open, goes to the first employee and shows the window. Data
// sources are off and m_loading is set meanwhile, so the page is not refilled at each step; one
// EmployeeChanged at the end does it. If a table cannot be opened, cursor, sources and flag are
// put back, the error is shown and the window is not brought up.
void TEmployeeForm::FormSetup()
{
    TFileForm &data = PracticeData();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetDataSourcesEnabled(this, false);
    m_loading = true;
    try {
        ButtonSendEmail->setVisible(MainEmailCommandShown());
        if (!TableInsID->Active()) {
            CloneTableSettings(*TableInsID, *data.InsuranceID);
            TableInsID->SetIndexName(QStringLiteral("KEY"));
            TableInsID->Open();
        }
        if (!TableEmployee->Active()) {
            // The settings come from the shared table, but filter and position belong to this
            // form's own one, so browsing here does not move PracticeData's record.
            CloneTableSettings(*TableEmployee, *data.Employee);
            TableEmployee->SetFilter(EmployeeFilter);
            TableEmployee->SetFiltered(true);
            TableEmployee->Open();
        }
        TableEmployee->SetIndexName(QStringLiteral("EMPLOYEE"));
        TableEmployee->First();
    } catch (const EDatabaseError &error) {
        m_loading = false;
        SetDataSourcesEnabled(this, true);
        QApplication::restoreOverrideCursor();
        ShowError(error);
        return;
    }
    // Done while m_loading is still set, so PageChanged ignores the switch.
    PageControl1->setCurrentIndex(0);
    ShowCustomFields();
    m_loading = false;
    SetDataSourcesEnabled(this, true);
    // Comes after m_loading is cleared, as it would return at once otherwise.
    EmployeeChanged();
    QApplication::restoreOverrideCursor();
    FitFormToScreen(this);
    ShowMDIChild(this);
    DBEditTitle->setFocus();
}

// Only the leading run of described fields gets rows: with descriptions for fields 1, 2 and 4 the
// count stops at 2, and field 4 is not shown. Row 0 therefore always stands for CUSTOM1 and row 1
// for CUSTOM2, which GridCustomChanged and EmployeeChanged rely on.
void TEmployeeForm::ShowCustomFields()
{
    m_customRows = 0;
    while (m_customRows < EmployeeCustomFieldDefs.size()
           && !EmployeeCustomFieldDefs[m_customRows].Description.trimmed().isEmpty())
        ++m_customRows;
    const QSignalBlocker blocker(GridCustom);
    GridCustom->setRowCount(m_customRows);
    GridCustom->setVisible(m_customRows > 0);
    for (int row = 0; row < m_customRows; ++row) {
        auto *desc = new QTableWidgetItem(EmployeeCustomFieldDefs[row].Description);
        // Enabled alone, without the editable flag, keeps the description from being typed over.
        desc->setFlags(Qt::ItemIsEnabled);
        desc->setBackground(palette().button());
        desc->setForeground(palette().buttonText());
        GridCustom->setItem(row, 0, desc);
        // Value cells are kept when the form is set up again. Each row must have one, because
        // EmployeeChanged and GridCustomChanged use item(row, 1) without a null test.
        if (!GridCustom->item(row, 1))
            GridCustom->setItem(row, 1, new QTableWidgetItem);
    }
    if (m_customRows > 0) {
        GridCustom->resizeColumnToContents(0);
        GridCustom->horizontalHeader()->setStretchLastSection(true);
        GridCustom->setCurrentCell(0, 1);
    }
}

// Carries a typed value from the grid into the record: row 0 writes CUSTOM1, row 1 CUSTOM2. The
// text is first converted by the field's type and decimals, and the cell then shows what the field
// really holds.
void TEmployeeForm::GridCustomChanged(int row, int column)
{
    if (m_loading || column != 1 || row < 0 || row >= m_customRows)
        return;
    const QString field = QStringLiteral("CUSTOM%1").arg(row + 1);
    // Read first: putting the row into edit shows the stored values again.
    const QString typed = GridCustom->item(row, 1)->text();
    if (!TableEmployee->Active() || !TableEmployee->HasRecord()
        || !TryEdit(*TableEmployee, FileInUse)) {
        // Puts the stored values back into the grid, so the text that could not be saved does not
        // stay on show.
        EmployeeChanged();
        return;
    }
    const TField target = TableEmployee->FieldByName(field);
    const TCustomFieldDef &def = EmployeeCustomFieldDefs[row];
    target.SetAsString(CustomFieldValueText(def.Type, def.Decimals, typed));
    // Without the blocker, setting the text would emit cellChanged and enter this method again.
    const QSignalBlocker blocker(GridCustom);
    GridCustom->item(row, 1)->setText(target.AsString());
}

// Scales a photo down until its longer side equals PhotoBox and leaves smaller ones as they are.
// If 4000 by 3000 is over the limit, the width becomes PhotoBox and the height three quarters of
// it, rounded down. The product is formed in 64 bits, so large dimensions do not overflow an int.
QSize TEmployeeForm::StoredPhotoSize(const QSize &photo)
{
    const int longer = qMax(photo.width(), photo.height());
    if (longer <= PhotoBox)
        return photo;
    if (photo.width() >= photo.height())
        return QSize(PhotoBox, int(qint64(photo.height()) * PhotoBox / photo.width()));
    return QSize(int(qint64(photo.width()) * PhotoBox / photo.height()), PhotoBox);
}

// Gives the size at which a photo is shown. The longer side always fills PhotoBox, so small
// pictures are enlarged here, unlike in StoredPhotoSize: 100 by 50 gives PhotoBox by half of it.
// An empty size gets the full square, which also avoids a division by zero.
QSize TEmployeeForm::PhotoBoxSize(const QSize &photo)
{
    if (photo.width() <= 0 || photo.height() <= 0)
        return QSize(PhotoBox, PhotoBox);
    if (photo.height() < photo.width())
        return QSize(PhotoBox, int(qint64(PhotoBox) * photo.height() / photo.width()));
    return QSize(int(qint64(PhotoBox) * photo.width() / photo.height()), PhotoBox);
}

// Shows the record's picture and notes in m_hadPhoto and m_photoBox the box it fills.
// TableEmployeeBeforePost measures the picture against that box, so both fields must follow the
// photo on show.
void TEmployeeForm::ShowPhoto()
{
    const QImage image = TableEmployee->Active() && TableEmployee->HasRecord()
                             ? FieldImage(*TableEmployee, QStringLiteral("PICTURE"))
                             : QImage();
    m_hadPhoto = !image.isNull();
    m_photoBox = m_hadPhoto ? PhotoBoxSize(image.size()) : QSize(PhotoBox, PhotoBox);
    ImagePhoto->setFixedSize(m_photoBox);
    ImagePhoto->setPixmap(m_hadPhoto ? QPixmap::fromImage(image) : QPixmap());
}

// Writes the picture, or clears the field for a null image. With post the record is saved at once;
// otherwise the change waits in the open edit.
void TEmployeeForm::SetPicture(const QImage &image, bool post)
{
    if (!TableEmployee->Active() || !TableEmployee->HasRecord() || !TryEdit(*TableEmployee))
        return;
    const TField picture = TableEmployee->FieldByName(QStringLiteral("PICTURE"));
    if (image.isNull())
        picture.Clear();
    else
        picture.SetValue(BitmapBytes(image));
    if (post)
        PostEmployee();
    // Called directly, because EmployeeChanged draws the photo only in browse state.
    ShowPhoto();
}

// Empty when there is no open table or no record, and also for a new record whose code is not
// typed yet; the insurance handlers take that as no employee to attach an ID to.
QString TEmployeeForm::CurrentCode() const
{
    if (!TableEmployee->Active() || !TableEmployee->HasRecord())
        return {};
    return TableEmployee->FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed();
}

// Refills the controls that no binder covers, or blanks them when there is no record. m_loading is
// set meanwhile, so the control handlers and a nested call return at once. Handlers also call it
// directly to take back what a refused edit left on the screen.
void TEmployeeForm::EmployeeChanged()
{
    if (m_loading || !TableEmployee->Active())
        return;
    m_loading = true;
    const bool hasRecord = TableEmployee->HasRecord();
    const auto text = [this, hasRecord](const char *field) {
        return hasRecord ? TableEmployee->FieldByName(QLatin1String(field)).AsString() : QString();
    };
    const auto flag = [this, hasRecord](const char *field) {
        return hasRecord && TableEmployee->FieldByName(QLatin1String(field)).AsBoolean();
    };
    LabelCode->setText(text("EMPLOYEE"));
    QStringList names;
    for (const char *field : {"FIRSTNAME", "MIDDLE", "LASTNAME"})
        if (const QString part = text(field).trimmed(); !part.isEmpty())
            names << part;
    StatusBar1->setText(names.join(u' '));
    DBCheckBoxSchedule->setChecked(flag("SCHEDULE"));
    DBCheckBoxInactive->setChecked(flag("INACTIVE"));
    DBCheckBoxMcarePart->setChecked(flag("MCARE_PART"));
    // Nobody makes their own row inactive.
    DBCheckBoxInactive->setEnabled(
        CurrentCode().compare(CurrentEmployee.trimmed(), Qt::CaseInsensitive) != 0);
    const QString type = text("EMC_TYPE");
    // An unknown or blank type falls to entry 0, "Other". Both sides are trimmed, so an empty
    // field and the " " of that entry match as well.
    int typeIndex = 0;
    for (int i = 0; i < ProviderTypes.size(); ++i) {
        if (ProviderTypes[i].first.trimmed() == type.trimmed())
            typeIndex = i;
    }
    ComboBoxEmcType->setCurrentIndex(typeIndex);
    {
        const QSignalBlocker blocker(GridCustom);
        for (int row = 0; row < m_customRows; ++row) {
            const QByteArray field = "CUSTOM" + QByteArray::number(row + 1);
            GridCustom->item(row, 1)->setText(text(field.constData()));
        }
    }
    // During an edit the photo stays as SetPicture left it. Returning to browse state, by a post
    // or a cancel, draws the stored one again.
    if (TableEmployee->State() == TDataSetState::Browse)
        ShowPhoto();
    // Has to be off before the range is set: the handler of TableInsID's RecordChanged ignores
    // calls during loading, and the check box and grid selection would stay those of the former
    // employee.
    m_loading = false;
    RefreshInsIDRange();
}

// Limits TableInsID to the rows of the employee shown. For the code "AB" the range runs from ("E",
// "AB", "") to ("E", "AB", "zzz"), matching the "E" and the code that TableInsIDNewRecord writes
// into each new row.
void TEmployeeForm::RefreshInsIDRange()
{
    if (!TableInsID->Active())
        return;
    const QString code = CurrentCode();
    static const QString noCode = QStringLiteral("\x01");
    // Without a code the range is set on a control character instead, which leaves the grid empty;
    // an empty key could match rows whose provider is blank.
    const QString key = code.isEmpty() ? noCode : code;
    // EmployeeChanged comes here at each change of state too. The key remembered on the table lets
    // those calls end early; setting the range again would jump back to the first ID row in the
    // middle of the user's work.
    if (TableInsID->HasRange() && TableInsID->property("rangeCode").toString() == key)
        return;
    // An open row is posted while the old range still stands, as it belongs to the employee it was
    // entered for.
    if (TableInsID->State() != TDataSetState::Browse)
        PostInsID();
    TableInsID->setProperty("rangeCode", key);
    TableInsID->SetRange({QStringLiteral("E"), key, QString()},
                         {QStringLiteral("E"), key, QStringLiteral("zzz")});
    TableInsID->First();
}

// Handlers come through here before they set a field and stop when the answer is false.
bool TEmployeeForm::TryEdit(TTable &table, const QString &refusal)
{
    return EditRecord(table, refusal);
}

// Fills an empty title with first, middle and last name; a title already there is kept. Nothing
// happens in browse state, since merely leaving the field must not start an edit.
void TEmployeeForm::ComposeTitle()
{
    if (TableEmployee->State() == TDataSetState::Browse || !TableEmployee->HasRecord())
        return;
    const TField title = TableEmployee->FieldByName(QStringLiteral("TITLE"));
    if (!title.AsString().trimmed().isEmpty())
        return;
    title.SetAsString(TableEmployee->FieldByName(QStringLiteral("FIRSTNAME")).AsString() + u' '
                      + TableEmployee->FieldByName(QStringLiteral("MIDDLE")).AsString() + u' '
                      + TableEmployee->FieldByName(QStringLiteral("LASTNAME")).AsString());
}

// Starting values, set when Insert creates the row. Of these fields only SCHEDULE has a control on
// this form.
void TEmployeeForm::TableEmployeeNewRecord(TTable &table)
{
    table.FieldByName(QStringLiteral("FIRST_APPT")).SetAsInteger(800);
    table.FieldByName(QStringLiteral("LAST_APPT")).SetAsInteger(1800);
    table.FieldByName(QStringLiteral("APPT_LEN")).SetAsInteger(30);
    table.FieldByName(QStringLiteral("SCHEDULE")).SetAsBoolean(true);
    table.FieldByName(QStringLiteral("APPT_NOTES")).SetAsBoolean(true);
}

// Completes and checks an employee just before it is written: the open cell of the custom grid,
// the code of a new record, the PILOT_STAT mark, the title and the size of the photo. Setting
// fields here is enough, as the post that follows stores them.
void TEmployeeForm::TableEmployeeBeforePost(TTable &table)
{
    QWidget *focus = QApplication::focusWidget();
    // Moving the focus from an open cell editor to the grid makes the editor hand over its text,
    // so the value typed last reaches GridCustomChanged, and with it the record, before the post.
    if (focus && GridCustom->isAncestorOf(focus))
        GridCustom->setFocus();

    // Only a new record has its code checked; later the code is shown as a label and cannot be
    // typed.
    if (table.State() == TDataSetState::Insert) {
        const TField code = table.FieldByName(QStringLiteral("EMPLOYEE"));
        code.SetAsString(code.AsString().trimmed());
        const QString refusal = TEmployeeRules::NewCodeRefusal(PracticeData(), code.AsString());
        if (!refusal.isEmpty()) {
            TranslatedMessageDlg(refusal, mtError, mbOK);
            if (isVisible() || code.AsString().isEmpty()) {
                // Keeps PageChanged from trying the same post again while the first page is
                // brought forward for the correction.
                m_loading = true;
                PageControl1->setCurrentIndex(0);
                m_loading = false;
                MaskEditCode->setFocus();
            }
            // Ends the post by an exception, so the record stays in insert state with what was
            // typed.
            Abort();
        }
    }

    const TField state = table.FieldByName(QStringLiteral("PILOT_STAT"));
    // A 2 marks a row that EmployeeFilter hides and must survive the post; whatever else is there
    // becomes 1.
    if (state.AsInteger() != 2)
        state.SetAsInteger(1);

    const TField title = table.FieldByName(QStringLiteral("TITLE"));
    // Covers records that never passed through ComposeTitle, for example when the last name edit
    // was not visited.
    if (title.AsString().trimmed().isEmpty())
        title.SetAsString(table.FieldByName(QStringLiteral("FIRSTNAME")).AsString() + u' '
                          + table.FieldByName(QStringLiteral("MIDDLE")).AsString() + u' '
                          + table.FieldByName(QStringLiteral("LASTNAME")).AsString());

    const QImage photo = FieldImage(table, QStringLiteral("PICTURE"));
    // A photo that exceeds its box in either direction is redrawn and stored again. The box is
    // that of the photo on show, or the full square without one. StoredPhotoSize and PhotoBoxSize
    // use the same proportions, so a photo once shrunk fits its box exactly and is not scaled
    // again at later posts.
    const QSize box = m_hadPhoto ? m_photoBox : QSize(PhotoBox, PhotoBox);
    if (!photo.isNull() && (photo.width() > box.width() || photo.height() > box.height())) {
        const QSize size = StoredPhotoSize(photo.size());
        QImage bitmap(size, QImage::Format_RGB32);
        QPainter painter(&bitmap);
        painter.drawImage(QRect(QPoint(0, 0), size), photo);
        // Painting has to be finished before the image is read for saving.
        painter.end();
        table.FieldByName(QStringLiteral("PICTURE")).SetValue(BitmapBytes(bitmap));
    }
}

// Brings the saved values into the shared employee table. That happens only in its browse state,
// so an edit open there is left alone.
void TEmployeeForm::TableEmployeeAfterPost(TTable &)
{
    if (FileForm && FileForm->Employee->Active()
        && FileForm->Employee->State() == TDataSetState::Browse)
        FileForm->Employee->Refresh();
}

// Ties the new row to the employee shown. RefreshInsIDRange selects by the same "E" and code, so a
// row without them would fall outside the grid's range.
void TEmployeeForm::TableInsIDNewRecord(TTable &table)
{
    table.FieldByName(QStringLiteral("FILE_ID")).SetAsString(QStringLiteral("E"));
    table.FieldByName(QStringLiteral("PROV_CODE")).SetAsString(CurrentCode());
    table.FieldByName(QStringLiteral("SIG_CERT")).SetAsBoolean(false);
}

// Callers take false as not saved and stop there, so a record with a refused post is not left
// behind.
bool TEmployeeForm::PostEmployee()
{
    return PostBoundRecord(*TableEmployee, *Binder);
}

bool TEmployeeForm::PostInsID()
{
    return PostBoundRecord(*TableInsID, *BinderInsID);
}

// Drops the open changes of both tables, the insurance row first. The cell editor is closed before
// the cancel: if it handed over its text afterwards, GridCustomChanged would put the record into
// edit again.
void TEmployeeForm::CancelAll()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && GridCustom->isAncestorOf(focus))
        GridCustom->setFocus();
    for (TTable *table : {TableInsID, TableEmployee}) {
        if (table->Active() && table->State() != TDataSetState::Browse)
            table->Cancel();
    }
}

// Offers the code for typing. m_insertMode only records which of edit and label is showing;
// whether the record is new is read from the table's state.
void TEmployeeForm::InsertMode()
{
    m_insertMode = true;
    MaskEditCode->show();
    LabelCode->hide();
}

void TEmployeeForm::EditMode()
{
    m_insertMode = false;
    MaskEditCode->hide();
    LabelCode->show();
}

// Posts the current record before anything else, so an employee whose post is refused stays on
// show in its old mode. Only then does the code edit appear and the new row begin.
void TEmployeeForm::BitBtnNewClick()
{
    if (!TableEmployee->Active())
        return;
    if (!PostEmployee())
        return;
    if (!m_insertMode)
        InsertMode();
    try {
        TableEmployee->Insert();
    } catch (const EDatabaseError &error) {
        ShowError(error);
        return;
    }
    // Without the flag PageChanged would find the table in insert state and try to post the record
    // while it is still empty.
    m_loading = true;
    PageControl1->setCurrentIndex(0);
    m_loading = false;
    MaskEditCode->setFocus();
}

void TEmployeeForm::BitBtnDeleteClick()
{
    if (!TableEmployee->Active() || !TableEmployee->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // A record still being inserted is not on file yet, so cancelling it is all the deletion it
    // needs.
    if (TableEmployee->State() == TDataSetState::Insert) {
        CancelAll();
        EditMode();
        return;
    }
    // Unsaved changes go first, so that the deletion starts from the row as stored.
    CancelAll();
    if (const QString refusal = DeleteEmployeeRecord(*TableEmployee); !refusal.isEmpty()) {
        TranslatedMessageDlg(refusal, mtError, mbOK);
        return;
    }
    EditMode();
    // A row kept for the handheld is hidden from now on: step past it.
    if (TableEmployee->HasRecord()
        && TableEmployee->FieldByName(QStringLiteral("PILOT_STAT")).AsInteger() == 2) {
        TableEmployee->Next();
        // If the hidden row was the last one, there is nothing after it, and the last row is shown
        // instead.
        if (TableEmployee->Eof())
            TableEmployee->Last();
    }
    if (FileForm && FileForm->Employee->State() == TDataSetState::Browse)
        FileForm->Employee->Refresh();
    EmployeeChanged();
}

// Closes only when both posts went through. closeEvent posts once more but then finds both tables
// in browse state.
void TEmployeeForm::BitBtnOKClick()
{
    if (!PostInsID() || !PostEmployee())
        return;
    close();
}

void TEmployeeForm::BitBtnCancelClick()
{
    // Must come before close(), because closeEvent posts whatever is still being edited.
    CancelAll();
    close();
}

// Saves on the way out, whichever way the window is closed; a refused post keeps it open with the
// record on show. The tables are closed afterwards, so the next FormSetup opens them again and
// begins at the first employee.
void TEmployeeForm::closeEvent(QCloseEvent *event)
{
    if (!PostInsID() || !PostEmployee()) {
        event->ignore();
        return;
    }
    EditMode();
    TableInsID->Close();
    TableEmployee->Close();
    HideMDIChild(this, event);
    // An MDI child has been dealt with by HideMDIChild; a window standing on its own gets the
    // usual handling of the base class.
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
}

// Leaving the first page of a new record posts it, so the other pages work on an employee that has
// a code. If the code is refused, TableEmployeeBeforePost brings the first page back.
void TEmployeeForm::PageChanged(int index)
{
    if (m_loading)
        return;
    if (TableEmployee->Active() && TableEmployee->State() == TDataSetState::Insert) {
        if (!PostEmployee())
            return;
        EditMode();
    }
    // Applies the rule of EmployeeChanged again on return to the first page: signed-on employees
    // cannot tick Inactive on their own record.
    if (index == 0)
        DBCheckBoxInactive->setEnabled(
            CurrentCode().compare(CurrentEmployee.trimmed(), Qt::CaseInsensitive) != 0);
}

// Settles the open cell editor and posts both tables before it moves; a refused post calls off the
// move. The insurance row goes first, since it belongs to the employee being left.
void TEmployeeForm::Navigate(int step)
{
    if (!TableEmployee->Active())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && GridCustom->isAncestorOf(focus))
        GridCustom->setFocus();
    if (!PostInsID() || !PostEmployee())
        return;
    MoveByStep(*TableEmployee, step);
    EditMode();
    EmployeeChanged();
}

// The list works on the shared Employee table, so after a pick this form's own table is sent to
// the record number found there. The shared table gets the index EMPLOYEE again whether or not
// something was picked.
void TEmployeeForm::BitBtnSearchClick()
{
    if (!PostEmployee())
        return;
    auto list = FreshLocalisedWindow<TEmployeeList>(this);
    list->HideEditButtons();
    if (list->ShowModal() == TEmployeeList::ResultPicked)
        GotoRecordNumber(*TableEmployee, PracticeData().Employee->RecNo());
    list.Reset();
    PracticeData().Employee->SetIndexName(QStringLiteral("EMPLOYEE"));
    EditMode();
    EmployeeChanged();
}

void TEmployeeForm::PickSupervisor()
{
    auto list = FreshLocalisedWindow<TEmployeeList>(this);
    list->HideEditButtons();
    const bool picked = list->ShowModal() == TEmployeeList::ResultPicked;
    // Taken before Reset(), after which the list can no longer be asked.
    const QString code = list->PickedCode;
    list.Reset();
    if (picked && TryEdit(*TableEmployee))
        TableEmployee->FieldByName(QStringLiteral("SUPER_DR")).SetAsString(code);
}

// Puts the code of a company chosen from the address list into the current insurance row, or into
// a new one. The employee needs a code and must be posted first, because a new row takes that code
// from it.
void TEmployeeForm::PickInsuranceCode()
{
    if (!TableInsID->Active() || CurrentCode().isEmpty() || !PostEmployee())
        return;
    TTable &contact = *FileForm->Contact;
    TFreshWindow<TContactList> list;
    try {
        list = FreshLocalisedWindow<TContactList>(this);
        const int result = list->PickContact(QString(), InsuranceCompaniesView,
                                             TContactList::HideEditButtons);
        // The choice is read from the current record of the shared contact table, before its index
        // is switched. Whether it is used depends on the result of the list.
        const QString code = contact.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        contact.SetIndexName(QStringLiteral("CODE"));
        if (result == PickAccepted && EditInsuranceIdRow()) {
            TableInsID->FieldByName(QStringLiteral("INS_CODE")).SetAsString(code);
            EditProvID->setFocus();
        }
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

// Answers true when TableInsID can take a field: it was being edited already, a row was inserted,
// or the current one went into edit. An insert that fails throws, and PickInsuranceCode shows the
// error.
bool TEmployeeForm::EditInsuranceIdRow()
{
    if (TableInsID->State() != TDataSetState::Browse)
        return true;
    // A row without a provider is one the grid shows before any was entered.
    if (!TableInsID->HasRecord()
        || TableInsID->FieldByName(QStringLiteral("PROV_CODE")).AsString().isEmpty()) {
        TableInsID->Insert();
        return true;
    }
    return TryEdit(*TableInsID);
}

void TEmployeeForm::PickSpecialty()
{
    auto list = FreshLocalisedWindow<TLookupList>(this);
    list->LookupType = QStringLiteral("24");
    list->SearchText = DBEditSpecialty->text().trimmed();
    const bool picked = list->ShowModal() == PickAccepted && list->ListTable();
    // The code is read while the list and its table still exist, hence before Reset(). A list
    // without a table counts as no pick.
    const QString code =
        picked ? list->ListTable()->FieldByName(QStringLiteral("CODE")).AsString().trimmed()
               : QString();
    list.Reset();
    if (picked && TryEdit(*TableEmployee))
        TableEmployee->FieldByName(QStringLiteral("SPECIALTY")).SetAsString(code);
}

// Posts twice around the password window: once so the open changes are saved before the question,
// and again in case an edit is open when it returns. The signature window works on TableEmployee
// itself, so the page is refilled after it closes.
void TEmployeeForm::BitBtnSignatureClick()
{
    if (!TableEmployee->Active() || !TableEmployee->HasRecord() || !PostEmployee())
        return;
    auto confirm = FreshLocalisedWindow<TConfirmPasswordForm>(this);
    const int result = confirm->ShowModal();
    confirm.Reset();
    if (result != TConfirmPasswordForm::ResultConfirmed || !PostEmployee())
        return;
    auto sign = FreshLocalisedWindow<TSigForm>(*TableEmployee, this);
    ExecModalDialog(*sign);
    sign.Reset();
    EmployeeChanged();
}

bool TEmployeeForm::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a field starts the edit of its row, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (IsEditingKey(key) || (watched == DBEditBirthDate && IsDateEditKey(key))) {
            // The two insurance edits belong to TableInsID, the other watched controls to
            // TableEmployee; only the table concerned is put into edit.
            TTable &table =
                (watched == EditInsCode || watched == EditProvID) ? *TableInsID : *TableEmployee;
            // A refused edit swallows the key, so the control does not show text the record never
            // received.
            if (table.State() == TDataSetState::Browse && !TryEdit(table))
                return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

