/*
 * Builds the three medical history panels, fills them from the current row of TableEMR and writes
 * them back. BuildHistoryPanels creates the controls and has to run first, since the other methods
 * use the pointers, row lists and lookup cursors it sets. Plain fields travel through the binder
 * DSEMR, while the Yes/No boxes, the pack combos and the school have their own load and save code.
 * A Setup method fills a panel and the matching Save method writes it, leaving the row in edit; OK
 * and Cancel then post or drop that edit and start a new one if the panel stays. The school
 * belongs to the patient row and is posted separately, at once.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/medicalhistory.h"
#include "emr/vitalsrules.h"
#include "framework/callback.h"
#include "framework/clearance.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/standinform.h"
#include "framework/textroutines.h"
#include "patients/patientform.h"
#include "reports/customreportform.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

// The medical history of the patient, one MedicalRecord row, on the panel of the patient's
// age: through 5 years, 6 to 18 and adult.

using namespace EMRFormDetail;

namespace {

// ExactCode pads or cuts codes to this length before they go into a key search.
constexpr int CodeWidth = 10;

// Gives a code the full key width: "AB" becomes "AB" and eight blanks, and a code of twelve
// characters loses its last two. Case is kept, so a caller that needs capitals converts first. An
// empty code would become ten blanks, which is why the callers return before searching for one.
QString ExactCode(const QString &code)
{
    return code.trimmed().leftJustified(CodeWidth, u' ', true);
}

// A field of the row with the key, through the window's own cursor over the shared table
// (opened on first use); blank without such a row. Every search reads the stored rows afresh.
QString KeyedText(TTable &cursor, TTable &shared, const QString &tag, const QVariantList &key,
                  const char *field)
{
    // The index is chosen at the first opening and kept from then on, so a cursor must be used
    // with one tag for its whole life. Passing another tag later would have no effect.
    if (!cursor.Active()) {
        CloneTableSettings(cursor, shared);
        cursor.SetIndexName(tag);
        cursor.Open();
    }
    // The search moves the private cursor, not the shared table, so other users of the shared
    // table keep their position.
    return cursor.FindKey(key) ? Text(cursor, field).trimmed() : QString();
}

// Both ends are included: 0 to 10 gives eleven items. The item index equals the number just when
// the range starts at 0; in the gestation list, 16 to 44, index 0 is "16".
QComboBox *NumberCombo(QWidget *panel, const char *name, int from, int to)
{
    auto *combo = Named<QComboBox>(panel, name);
    for (int value = from; value <= to; ++value)
        combo->addItem(QString::number(value));
    return combo;
}

// The items hold the stored codes, which the binder can exchange with the field, while the drawing
// shows a translated text. That text is found by position, not by code, so the codes must be in
// the order the text function expects, and inserting an item would shift the texts of those after
// it.
TDrawnListBox *DrawnCombo(QWidget *panel, const char *name, const QStringList &codes,
                          QString (*text)(int index))
{
    auto *combo = Named<TDrawnListBox>(panel, name);
    combo->addItems(codes);
    combo->DrawText = [text](int index, const QString &) { return TranslateText(text(index)); };
    return combo;
}

QPushButton *Button(QWidget *panel, const char *name, const char *caption)
{
    return NamedButton(panel, name, QLatin1String(caption));
}

} // namespace

// ---------------------------------------------------------------------------
// Building

QList<TEMRForm::TYesNoRow> TEMRForm::BuildYesNoRows(
    QWidget *panel, const QString &panelName, const QList<std::pair<QString, QString>> &rows,
    QGridLayout *grid)
{
    // Each row takes one grid line: caption, Yes, No and a list button. The returned entries tie a
    // field name to its two boxes, and the Setup and Save methods work through that list alone, so
    // a row added to the caller's list is loaded and saved without further code.
    QList<TYesNoRow> built;
    int line = 0;
    grid->addWidget(new QLabel(QStringLiteral("Yes"), panel), line, 1);
    grid->addWidget(new QLabel(QStringLiteral("No"), panel), line, 2);
    ++line;
    for (const auto &[caption, item] : rows) {
        // Object names are put together from panel and item: "MH5" with "CMed" gives
        // CheckBoxMH5CMedYes, CheckBoxMH5CMedNo and SpeedButtonMH5CMed.
        const QString base = QStringLiteral("CheckBox") + panelName + item;
        auto *yes = new QCheckBox(panel);
        yes->setObjectName(base + QStringLiteral("Yes"));
        auto *no = new QCheckBox(panel);
        // The No box of this one row has a name ending in "NO", so a search by name has to use
        // that spelling.
        const bool adultSurgery = panelName == u"MHA" && item == u"Sur";
        no->setObjectName(base + (adultSurgery ? QStringLiteral("NO") : QStringLiteral("No")));
        // At most one of the pair is ticked, whoever ticks it.
        connect(yes, &QCheckBox::toggled, no, [no](bool on) {
            // Unticking does nothing to the partner, so both boxes can be off, which stands for a
            // null field. It also ends the exchange: the partner's own toggled(false) changes
            // nothing further.
            if (on)
                no->setChecked(false);
        });
        connect(no, &QCheckBox::toggled, yes, [yes](bool on) {
            if (on)
                yes->setChecked(false);
        });
        // What the list button opens depends on the item: two items show problem panel 5,
        // medications go to PanelMeds, day care jumps to the patient window, and the rest show
        // problem panel 7.
        auto *list = new QToolButton(panel);
        list->setObjectName(QStringLiteral("SpeedButton") + panelName + item);
        list->setText(QStringLiteral("..."));
        if (item == u"Med" || item == u"Imm") {
            connect(list, &QToolButton::clicked, this,
                    [this] { PanelAllergy->ShowProblemPanel(5); });
        } else if (item == u"CMed") {
            list->setToolTip(QStringLiteral("List patient medications [F5]"));
            connect(list, &QToolButton::clicked, this, [this] { PanelMeds->SpeedButtonMedsClick(); });
        } else if (item == u"Day") {
            // Kept in a member as well; of the three row lists just the infant one has a "Day"
            // item, so it is set once.
            SpeedButtonMH5Day = list;
            connect(list, &QToolButton::clicked, this, [this] { SpeedButtonMH5DayClick(); });
        } else {
            connect(list, &QToolButton::clicked, this,
                    [this] { PanelAllergy->ShowProblemPanel(7); });
        }
        grid->addWidget(new QLabel(caption, panel), line, 0);
        grid->addWidget(yes, line, 1);
        grid->addWidget(no, line, 2);
        grid->addWidget(list, line, 3);
        ++line;
        // The field name is the panel name, an underscore and the item in capitals, so "MH5" with
        // "CMed" is MH5_CMED. Changing an item's text therefore changes the field that is read and
        // written.
        built.append({panelName + u'_' + item.toUpper(), yes, no});
    }
    return built;
}

// Prepares a pack combo that is not bound through DSEMR, because the item text and the stored code
// differ. The field name is left on the "field" property, where LoadPacks and
// DBComboBoxPacksChange pick it up, so one pair of methods serves both panels.
void TEMRForm::BuildPacksCombo(TDrawnListBox *combo, const char *field)
{
    combo->addItems(PacksItems());
    combo->DrawText = [](int, const QString &item) { return TranslateText(PacksText(item)); };
    combo->setProperty("field", QLatin1String(field));
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so loading a
    // row does not count as a change.
    connect(combo, &QComboBox::activated, this, [this, combo] { DBComboBoxPacksChange(combo); });
}

// Expects PanelMH5, PanelMHY and PanelMHA to exist already. Each block fills one panel and leaves
// its OK and Cancel buttons unplaced; the loop after the blocks adds them together with the
// buttons the panels share.
void TEMRForm::BuildHistoryPanels()
{
    DSEMR = new TFieldBinder(TableEMR, this);
    // Two cursors are needed because KeyedText fixes the index at the first opening: formulas are
    // searched by the tag KEY, schools by the tag CODE in another table.
    m_lookupCodes = std::make_unique<TTable>();
    m_schools = std::make_unique<TTable>();

    // Lays out the common frame of a panel, a title over two grids with a line of buttons below,
    // and hands back the three layouts the caller fills.
    const auto side = [](QWidget *panel, const QString &title) {
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(title, panel));
        auto *columns = new QHBoxLayout;
        layout->addLayout(columns, 1);
        auto *left = new QGridLayout;
        auto *right = new QGridLayout;
        columns->addLayout(left, 1);
        columns->addLayout(right, 1);
        auto *buttons = new QHBoxLayout;
        layout->addLayout(buttons);
        return std::make_tuple(left, right, buttons);
    };
    // Appends one line to a grid: a caption and up to three widgets, with null for those not used.
    // The caption label takes its parent from the first widget, so that widget must already have
    // been created on the panel.
    const auto field = [](QGridLayout *grid, const QString &caption, QWidget *a,
                          QWidget *b = nullptr, QWidget *c = nullptr) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(caption, a->parentWidget()), row, 0);
        grid->addWidget(a, row, 1);
        if (b)
            grid->addWidget(b, row, 2);
        if (c)
            grid->addWidget(c, row, 3);
    };
    const auto listButton = [](QWidget *panel, const char *name, const char *hint) {
        return NamedToolButton(panel, name, QStringLiteral("..."), QLatin1String(hint));
    };

    // Through 5 years.
    {
        QWidget *panel = PanelMH5;
        auto [left, right, buttons] =
            side(panel, QStringLiteral("Medical History Through 5 Years"));
        DBComboBoxMH5Delivery =
            DrawnCombo(panel, "DBComboBoxMH5Delivery", DeliveryCodes(), &DeliveryText);
        // A row without a gestation has no item of its own here, as the list starts at 16 and has
        // no blank entry.
        DBComboBoxMH5Gest = NumberCombo(panel, "DBComboBoxMH5Gest", 16, 44);
        DBComboBoxMH5Ap1 = NumberCombo(panel, "DBComboBoxMH5Ap1", 0, 10);
        DBComboBoxMH5Ap5 = NumberCombo(panel, "DBComboBoxMH5Ap5", 0, 10);
        DBEditMH5Len = Named<QLineEdit>(panel, "DBEditMH5Len");
        DBEditMH5Circ = Named<QLineEdit>(panel, "DBEditMH5Circ");
        DBComboBoxMH5_Lbs = NumberCombo(panel, "DBComboBoxMH5_Lbs", 0, 26);
        // Ounces stop at 15, since 16 of them make the next pound in the combo beside it.
        DBComboBoxMH5_Oz = NumberCombo(panel, "DBComboBoxMH5_Oz", 0, 15);
        DBCheckBoxMH5Breast = Named<QCheckBox>(panel, "DBCheckBoxMH5Breast");
        DBCheckBoxMH5Breast->setText(QStringLiteral("Breast"));
        DBEditMH5Formula = Named<QLineEdit>(panel, "DBEditMH5Formula");
        KeepUpperCase(DBEditMH5Formula);
        // The form's event filter sees this edit's key presses before the edit does, so a key can
        // be handled there and kept from the edit.
        DBEditMH5Formula->installEventFilter(this);
        SpeedButtonMH5Formula =
            listButton(panel, "SpeedButtonMH5Formula", "List all formulas [F5]");
        LabelFormula = Named<QLabel>(panel, "LabelFormula");
        LabelMH5_Len = Named<QLabel>(panel, "LabelMH5_Len");
        LabelMH5_HC = Named<QLabel>(panel, "LabelMH5_HC");
        LabelMH5_Lbs = Named<QLabel>(panel, "LabelMH5_Lbs");
        field(left, QStringLiteral("Delivery"), DBComboBoxMH5Delivery);
        field(left, QStringLiteral("Gestation"), DBComboBoxMH5Gest,
              new QLabel(QStringLiteral("Weeks"), panel));
        field(left, QStringLiteral("Apgars  1 Min."), DBComboBoxMH5Ap1,
              new QLabel(QStringLiteral("5 Min"), panel), DBComboBoxMH5Ap5);
        field(left, QStringLiteral("Length"), DBEditMH5Len, LabelMH5_Len);
        field(left, QStringLiteral("Head Circ."), DBEditMH5Circ, LabelMH5_HC);
        field(left, QStringLiteral("Weight"), DBComboBoxMH5_Lbs, DBComboBoxMH5_Oz, LabelMH5_Lbs);
        field(left, QStringLiteral("Nutrition:"), DBCheckBoxMH5Breast);
        field(left, QStringLiteral("Formula"), DBEditMH5Formula, SpeedButtonMH5Formula,
              LabelFormula);
        RowsMH5 = BuildYesNoRows(panel, QStringLiteral("MH5"),
                                 {{QStringLiteral("Reactions to Medications"), "Med"},
                                  {QStringLiteral("Reactions to Immunization"), "Imm"},
                                  {QStringLiteral("Birth Complication"), "Comp"},
                                  {QStringLiteral("Developmental Problems"), "Dev"},
                                  {QStringLiteral("Chronic Illness"), "Ill"},
                                  {QStringLiteral("Chronic Medications"), "CMed"},
                                  {QStringLiteral("Hospitalization"), "Hos"},
                                  {QStringLiteral("Surgery"), "Sur"},
                                  {QStringLiteral("Injury"), "Inj"},
                                  {QStringLiteral("Day Care"), "Day"}},
                                 right);
        // Control and field name pairs for the binder. The Yes/No boxes are left out because one
        // field feeds two boxes; ReadCheckBoxData and SaveCheckBoxData carry those.
        const QList<std::pair<QWidget *, const char *>> bound{
            {DBComboBoxMH5Delivery, "MH5_DEL"}, {DBComboBoxMH5Gest, "MH5_GEST"},
            {DBComboBoxMH5Ap1, "MH5_AP1"},      {DBComboBoxMH5Ap5, "MH5_AP5"},
            {DBEditMH5Len, "MH5_LEN"},          {DBEditMH5Circ, "MH5_CIRC"},
            {DBComboBoxMH5_Lbs, "MH5_LBS"},     {DBComboBoxMH5_Oz, "MH5_OZS"},
            {DBCheckBoxMH5Breast, "MH5_BFED"},  {DBEditMH5Formula, "MH5_FRM"}};
        for (const auto &[control, name] : bound)
            DSEMR->Bind(control, QLatin1String(name));
        // textChanged also fires when the binder puts a new row's value into the edit, so the
        // description beside it follows the record as well as the typing.
        connect(DBEditMH5Formula, &QLineEdit::textChanged, this,
                [this] { DBEditMH5FormulaChange(); });
        // Leaving the edit takes over the lookup's answer into MH5_FRM, but just while the row is
        // in edit, since a field may not be set otherwise.
        connect(DBEditMH5Formula, &QLineEdit::editingFinished, this, [this] {
            if (Editing(*TableEMR))
                AutoFillAcceptField(*TableEMR, QStringLiteral("MH5_FRM"), AutoFill.PanelAutoFill);
        });
        connect(SpeedButtonMH5Formula, &QToolButton::clicked, this,
                [this] { SpeedButtonMH5FormulaClick(); });
        auto *toYouth = Button(panel, "BitBtnMH5_6TO18", "&6 to 18 Years...");
        auto *toAdult = Button(panel, "BitBtnMH5_Adult", "As Ad&ult...");
        connect(toYouth, &QPushButton::clicked, this, [this] { SetPanel(PanelMHY); });
        connect(toAdult, &QPushButton::clicked, this, [this] { SetPanel(PanelMHA); });
        // OK and Cancel are created here but placed by the shared loop further down, so that they
        // end up after the history buttons.
        ButtonMHOK = Button(panel, "ButtonMHOK", "&OK");
        ButtonMHCancel = Button(panel, "ButtonMHCancel", "&Cancel");
        for (QWidget *w : {static_cast<QWidget *>(toYouth), static_cast<QWidget *>(toAdult)})
            buttons->addWidget(w);
        // The layout's name is how the shared loop finds it again; it must match the name given
        // for this panel in the list there.
        buttons->setObjectName(QStringLiteral("MH5"));
    }

    // 6 to 18 years.
    {
        QWidget *panel = PanelMHY;
        auto [left, right, buttons] =
            side(panel, QStringLiteral("Medical History - 6 to 18 Years"));
        DBEditMHYSchool = Named<QLineEdit>(panel, "DBEditMHYSchool");
        KeepUpperCase(DBEditMHYSchool);
        DBEditMHYSchool->installEventFilter(this);
        SpeedButtonSchool = listButton(panel, "SpeedButtonSchool", "List all schools [F5]");
        LabelMHYSchool = Named<QLabel>(panel, "LabelMHYSchool");
        DBComboBoxMHYGrade = Named<QComboBox>(panel, "DBComboBoxMHYGrade");
        // Grades run from "K" through "12", thirteen items, so a numeric grade sits at the index
        // of the same number.
        DBComboBoxMHYGrade->addItem(QStringLiteral("K"));
        for (int grade = 1; grade <= 12; ++grade)
            DBComboBoxMHYGrade->addItem(QString::number(grade));
        DBComboBoxMHYLevel = DrawnCombo(panel, "DBComboBoxMHYLevel", LevelCodes(), &LevelText);
        field(left, QStringLiteral("School"), DBEditMHYSchool, SpeedButtonSchool, LabelMHYSchool);
        field(left, QStringLiteral("Grade"), DBComboBoxMHYGrade);
        field(left, QStringLiteral("Level"), DBComboBoxMHYLevel);
        for (int number = 1; number <= 3; ++number) {
            // A reference to the array slot, so the assignment below stores the new edit in the
            // member. Numbers 1 to 3 map to slots 0 to 2.
            QLineEdit *&edit = DBEditMHYSports[size_t(number - 1)];
            edit = new QLineEdit(panel);
            edit->setObjectName(QStringLiteral("DBEditMHYSports%1").arg(number));
            KeepUpperCase(edit);
            edit->installEventFilter(this);
            QToolButton *&list = SpeedButtonMHYSports[size_t(number - 1)];
            // The three buttons are created under one common name, then each gets its own number
            // in the name.
            list = NamedToolButton(panel, "SpeedButtonMHYSports", QStringLiteral("..."),
                                   QStringLiteral("List all sports [F5]"));
            list->setObjectName(QStringLiteral("SpeedButtonMHYSports%1").arg(number));
            field(left, number == 1 ? QStringLiteral("Sports") : QString(), edit, list);
            DSEMR->Bind(edit, QStringLiteral("MHY_SPORT%1").arg(number));
            // textEdited reacts to typing alone. Sports have no description label to refresh, so a
            // value loaded by the binder needs no handling, unlike the formula and the school.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, number] { DBEditMHYSportsChange(number); });
            connect(edit, &QLineEdit::editingFinished, this, [this, number] {
                if (Editing(*TableEMR))
                    AutoFillAcceptField(*TableEMR, QStringLiteral("MHY_SPORT%1").arg(number),
                                        AutoFill.PanelAutoFill);
            });
            // The number is captured by value, so each button keeps its own sport after the loop
            // has moved on.
            connect(list, &QToolButton::clicked, this,
                    [this, number] { SpeedButtonMHYSportsClick(number); });
        }
        DBComboBoxMHYActive =
            DrawnCombo(panel, "DBComboBoxMHYActive", ActivityCodes(), &ActivityText);
        DBComboBoxMHYNutrition =
            DrawnCombo(panel, "DBComboBoxMHYNutrition", NutritionCodes(), &NutritionText);
        DBComboBoxMHYPacks = Named<TDrawnListBox>(panel, "DBComboBoxMHYPacks");
        BuildPacksCombo(DBComboBoxMHYPacks, "MHY_PACKS");
        field(left, QStringLiteral("Activity Level"), DBComboBoxMHYActive);
        field(left, QStringLiteral("Nutrition"), DBComboBoxMHYNutrition);
        field(left, QStringLiteral("Tobacco Use"), DBComboBoxMHYPacks,
              new QLabel(QStringLiteral("(Packs / Day)"), panel));
        RowsMHY = BuildYesNoRows(panel, QStringLiteral("MHY"),
                                 {{QStringLiteral("Reactions to Medications"), "Med"},
                                  {QStringLiteral("Reactions to Immunization"), "Imm"},
                                  {QStringLiteral("Developmental Problems"), "Dev"},
                                  {QStringLiteral("Chronic Illness"), "Ill"},
                                  {QStringLiteral("Chronic Medications"), "CMed"},
                                  {QStringLiteral("Hospitalization"), "Hos"},
                                  {QStringLiteral("Surgery"), "Sur"},
                                  {QStringLiteral("Injury"), "Inj"},
                                  {QStringLiteral("Active Smoker"), "Smo"},
                                  {QStringLiteral("Consumes Alcohol"), "Alc"},
                                  {QStringLiteral("Emotional Issues"), "Emo"},
                                  {QStringLiteral("Sexually Active"), "Sex"},
                                  {QStringLiteral("Drug Use"), "Dru"}},
                                 right);
        DSEMR->Bind(DBComboBoxMHYGrade, QStringLiteral("MHY_GRADE"));
        DSEMR->Bind(DBComboBoxMHYLevel, QStringLiteral("MHY_LEVEL"));
        DSEMR->Bind(DBComboBoxMHYActive, QStringLiteral("MHY_ACTIVE"));
        DSEMR->Bind(DBComboBoxMHYNutrition, QStringLiteral("MHY_NUT"));
        // The school edit has no entry in DSEMR because its value is in the patient row:
        // PanelMHYSetup loads it and SaveSchool stores it.
        connect(DBEditMHYSchool, &QLineEdit::textChanged, this,
                [this] { DBEditMHYSchoolChange(); });
        // The lookup's answer is accepted first and the school saved second, so that SaveSchool
        // reads the edit after the lookup has had its say.
        connect(DBEditMHYSchool, &QLineEdit::editingFinished, this, [this] {
            AutoFillAccept(DBEditMHYSchool, AutoFill.PanelAutoFill);
            SaveSchool();
        });
        connect(SpeedButtonSchool, &QToolButton::clicked, this,
                [this] { SpeedButtonSchoolClick(); });
        auto *toInfant = Button(panel, "BitBtnMHY_5", "Through &5 Years...");
        auto *toAdult = Button(panel, "BitBtnMHY_Adult", "As Ad&ult...");
        connect(toInfant, &QPushButton::clicked, this, [this] { SetPanel(PanelMH5); });
        connect(toAdult, &QPushButton::clicked, this, [this] { SetPanel(PanelMHA); });
        ButtonMHYOK = Button(panel, "ButtonMHYOK", "&OK");
        ButtonMHYCancel = Button(panel, "ButtonMHYCancel", "&Cancel");
        buttons->addWidget(toInfant);
        buttons->addWidget(toAdult);
        buttons->setObjectName(QStringLiteral("MHY"));
    }

    // Adult.
    {
        QWidget *panel = PanelMHA;
        auto [left, right, buttons] = side(panel, QStringLiteral("Medical History - Adult"));
        // Named after the youth panel, though it sits on the adult one and is bound to MHA_STATUS.
        DBComboBoxMHYMarital =
            DrawnCombo(panel, "DBComboBoxMHYMarital", MaritalCodes(), &MaritalText);
        DBComboBoxMHAChildren = NumberCombo(panel, "DBComboBoxMHAChildren", 0, 12);
        // The blank entry in front lets the user leave the number open. It shifts the others by
        // one: no children is index 1, two children index 3.
        DBComboBoxMHAChildren->insertItem(0, QString());
        DBComboBoxMHAActive =
            DrawnCombo(panel, "DBComboBoxMHAActive", ActivityCodes(), &ActivityText);
        DBComboBoxMHANutrition =
            DrawnCombo(panel, "DBComboBoxMHANutrition", NutritionCodes(), &NutritionText);
        DBComboBoxMHASmoke = Named<TDrawnListBox>(panel, "DBComboBoxMHASmoke");
        BuildPacksCombo(DBComboBoxMHASmoke, "MHA_PACKS");
        DBCheckBoxMHASexHist = Named<QCheckBox>(panel, "DBCheckBoxMHASexHist");
        DBCheckBoxMHASexHist->setText(QStringLiteral("Sexual History Taken"));
        field(left, QStringLiteral("Marital Status"), DBComboBoxMHYMarital);
        field(left, QStringLiteral("Number of Children"), DBComboBoxMHAChildren);
        field(left, QStringLiteral("Activity Level"), DBComboBoxMHAActive);
        field(left, QStringLiteral("Nutrition"), DBComboBoxMHANutrition);
        field(left, QStringLiteral("Tobacco Use"), DBComboBoxMHASmoke,
              new QLabel(QStringLiteral("(Packs / Day)"), panel));
        field(left, QString(), DBCheckBoxMHASexHist);
        RowsMHA = BuildYesNoRows(panel, QStringLiteral("MHA"),
                                 {{QStringLiteral("Allergies"), "Med"},
                                  {QStringLiteral("Chronic Illness"), "Ill"},
                                  {QStringLiteral("Chronic Medications"), "CMed"},
                                  {QStringLiteral("Hospitalization"), "Hos"},
                                  {QStringLiteral("Surgery"), "Sur"},
                                  {QStringLiteral("Injury"), "Inj"},
                                  {QStringLiteral("Active Smoker"), "Smo"},
                                  {QStringLiteral("Consumes Alcohol"), "Alc"},
                                  {QStringLiteral("Emotional Issues"), "Emo"},
                                  {QStringLiteral("Drug Use"), "Dru"}},
                                 right);
        DSEMR->Bind(DBComboBoxMHYMarital, QStringLiteral("MHA_STATUS"));
        DSEMR->Bind(DBComboBoxMHAChildren, QStringLiteral("MHA_CHILD"));
        DSEMR->Bind(DBComboBoxMHAActive, QStringLiteral("MHA_ACTIVE"));
        DSEMR->Bind(DBComboBoxMHANutrition, QStringLiteral("MHA_NUT"));
        DSEMR->Bind(DBCheckBoxMHASexHist, QStringLiteral("MHA_SHIST"));
        auto *toInfant = Button(panel, "BitBtnMHA_5", "Through &5 Years...");
        auto *toYouth = Button(panel, "BitBtn14", "&6 to 18 Years...");
        connect(toInfant, &QPushButton::clicked, this, [this] { SetPanel(PanelMH5); });
        connect(toYouth, &QPushButton::clicked, this, [this] { SetPanel(PanelMHY); });
        ButtonMHAOK = Button(panel, "ButtonMHAOK", "&OK");
        ButtonMHACancel = Button(panel, "ButtonMHACancel", "&Cancel");
        buttons->addWidget(toInfant);
        buttons->addWidget(toYouth);
        buttons->setObjectName(QStringLiteral("MHA"));
    }

    // What every panel has: the templates of the exam panel, OK and Cancel.
    const QList<std::tuple<QWidget *, QPushButton *, QPushButton *, const char *, const char *>>
        panels{{PanelMH5, ButtonMHOK, ButtonMHCancel, "MH5", "BitBtn2"},
               {PanelMHY, ButtonMHYOK, ButtonMHYCancel, "MHY", "BitBtn1"},
               {PanelMHA, ButtonMHAOK, ButtonMHACancel, "MHA", "BitBtn9"}};
    // Each entry gives the panel, its OK and Cancel buttons, the name of its button layout and the
    // object name for the well patient button.
    for (const auto &[panel, ok, cancel, name, wellName] : panels) {
        auto *buttons = panel->findChild<QHBoxLayout *>(QLatin1String(name));
        const QString prefix = QStringLiteral("BitBtn") + QLatin1String(name);
        auto *well = NamedButton(panel, wellName, QStringLiteral("Well &Patient History..."));
        // Created without a name and renamed at once, because the name depends on the panel:
        // BitBtnMH5Family, BitBtnMHYFamily and BitBtnMHAFamily. The social button is treated the
        // same way.
        auto *family = NamedButton(panel, "", QStringLiteral("&Family History..."));
        family->setObjectName(prefix + QStringLiteral("Family"));
        auto *social = NamedButton(panel, "", QStringLiteral("&Social History..."));
        social->setObjectName(prefix + QStringLiteral("Social"));
        connect(well, &QPushButton::clicked, this, [this] { WellPatientHistoryClick(); });
        connect(family, &QPushButton::clicked, this, [this] { FamilyHistoryClick(); });
        connect(social, &QPushButton::clicked, this, [this] { SocialHistoryClick(); });
        connect(ok, &QPushButton::clicked, this, [this] { ButtonMHOKClick(); });
        connect(cancel, &QPushButton::clicked, this, [this] { ButtonMHCancelClick(); });
        // The shared buttons follow those to the other age panels, and the stretch pushes OK and
        // Cancel to the far end of the line.
        if (buttons) {
            for (QWidget *w : {static_cast<QWidget *>(well), static_cast<QWidget *>(family),
                               static_cast<QWidget *>(social)})
                buttons->addWidget(w);
            buttons->addStretch();
            buttons->addWidget(ok);
            buttons->addWidget(cancel);
        }
    }

    // Two signals lead to the same reload because each changes something different: another record
    // brings another stored value, while starting or ending an edit decides whether the combos are
    // enabled.
    connect(TableEMR, &TTable::RecordChanged, this, [this] { LoadPacks(); });
    connect(TableEMR, &TTable::StateChanged, this, [this] { LoadPacks(); });

    // The birth measures of the infant history.
    connect(DBEditMH5Len, &QLineEdit::textChanged, this, [this] { DBEditMH5_LENChange(); });
    connect(DBEditMH5Circ, &QLineEdit::textChanged, this, [this] { DBEditMH5_HCChange(); });
    // Pounds and ounces share one handler, as either of them changes the total weight the
    // percentile is taken from.
    for (QComboBox *combo : {DBComboBoxMH5_Lbs, DBComboBoxMH5_Oz})
        connect(combo, &QComboBox::currentTextChanged, this,
                [this] { DBComboBoxMH5_LbsChange(); });
}

// ---------------------------------------------------------------------------
// The history action and the panels' set-up and save

void TEMRForm::SpeedButtonHistoryClick()
{
    // Does nothing while a panel is still being set up, which keeps a click from starting a second
    // panel change inside the first, nor without a patient.
    if (InPanelSetup || !IsPatientSelected())
        return;
    if (!CheckClearance(NavScreenRight(4)))
        return;
    // The button goes down after the clearance check has passed, so a refused user does not see it
    // change.
    SetNavButtonDown(4, true);
    // An edit still open on the row is posted before the new panel is chosen, so its changes are
    // stored first.
    if (TableEMR->Active() && Editing(*TableEMR))
        TableEMR->Post();
    // The age picks the panel shown first; the buttons on the panels can still lead to the other
    // two.
    switch (HistoryAgeGroup(AgeYears)) {
    case THistoryAgeGroup::UpTo5:
        SetPanel(PanelMH5);
        break;
    case THistoryAgeGroup::Youth:
        SetPanel(PanelMHY);
        break;
    case THistoryAgeGroup::Adult:
        SetPanel(PanelMHA);
        break;
    }
}

// True for the three age panels and false for a null pointer, so callers may pass CurrentPanel
// without testing it.
bool TEMRForm::IsHistoryPanel(const QWidget *panel) const
{
    return panel && (panel == PanelMH5 || panel == PanelMHY || panel == PanelMHA);
}

// Asks whether the row could be written, not whether it is in edit. Callers that set a field still
// have to check Editing and start the edit themselves.
bool TEMRForm::HistoryWritable() const
{
    return TableEMR->Active() && !TableEMR->ReadOnly() && TableEMR->HasRecord();
}

// Puts the history row into edit for the panel on show, which is what makes its bound controls
// usable. Besides the panels' opening it matters after OK and Cancel, as both end the running
// edit.
void TEMRForm::EditHistoryRows(QWidget *panel)
{
    // The controls take input only while their row edits; a row another workstation holds
    // stays shown as it is.
    const auto edit = [](TTable &table) {
        // A table already in edit is left alone, so changes made so far stay in the running edit.
        if (!table.Active() || table.ReadOnly() || !table.HasRecord() || Editing(table))
            return;
        try {
            table.Edit();
        } catch (const ERecordLocked &) {
        }
    };
    edit(*TableEMR);
    if (panel == PanelMHY) {
        // The school is the patient's; the patient row is taken only for the moment of its
        // change, so the patient file stays free meanwhile.
        const bool writable = TablePatient->Active() && !TablePatient->ReadOnly();
        // Whether the school can be typed depends on the patient table alone; it stays open even
        // when the history row is held elsewhere.
        DBEditMHYSchool->setReadOnly(!writable);
    }
}

// Stores the school with a short Edit and Post of its own. True means there is nothing left to do,
// which covers an unchanged code and a patient row that cannot be written; false means the row was
// locked and the user has been told.
bool TEMRForm::SaveSchool()
{
    if (!TablePatient->Active() || TablePatient->ReadOnly() || !TablePatient->HasRecord())
        return true;
    const QString school = DBEditMHYSchool->text().trimmed().toUpper();
    // Skips the lock when nothing changed, which matters because this runs each time the edit is
    // left. The typed code is in capitals and the stored one is compared as it is, so a stored
    // "abc" counts as changed and is rewritten as "ABC".
    if (school == Text(*TablePatient, "SCHOOL").trimmed())
        return true;
    try {
        if (!Editing(*TablePatient))
            TablePatient->Edit();
        Field(*TablePatient, "SCHOOL").SetAsString(school);
        TablePatient->Post();
    } catch (const ERecordLocked &) {
        // Drops an edit that had begun. The typed code stays in the control and still differs from
        // the stored one, so the next call tries again.
        if (Editing(*TablePatient))
            TablePatient->Cancel();
        TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
        return false;
    }
    return true;
}

// Shows one nullable field as two boxes: true ticks Yes, false ticks No, and null leaves both
// empty, so that "not asked" can be told from "no".
void TEMRForm::ReadCheckBoxData(const TField &field, QCheckBox *yes, QCheckBox *no)
{
    const bool null = field.IsNull();
    yes->setChecked(!null && field.AsBoolean());
    // Must come after Yes has been set, since it reads that box. Going from a true row to a false
    // one, Yes goes off first and No then goes on; for null neither goes on.
    no->setChecked(!yes->isChecked() && !null);
}

// The reverse of ReadCheckBoxData: two empty boxes clear the field to null, where storing false
// would turn an open question into a "no". The table must be in edit.
void TEMRForm::SaveCheckBoxData(const TField &field, QCheckBox *yes, QCheckBox *no)
{
    if (yes->isChecked())
        field.SetAsBoolean(true);
    else if (no->isChecked())
        field.SetAsBoolean(false);
    else
        field.Clear();
}

// Loads what the binder does not carry on the infant panel: the Yes/No boxes and the formula's
// description.
void TEMRForm::PanelMH5Setup()
{
    for (const TYesNoRow &row : std::as_const(RowsMH5))
        ReadCheckBoxData(TableEMR->FieldByName(row.Field), row.Yes, row.No);
    // Called directly because textChanged stays silent when the new text equals the old, and the
    // description would then not be looked up again.
    DBEditMH5FormulaChange();
}

void TEMRForm::PanelMHYSetup()
{
    for (const TYesNoRow &row : std::as_const(RowsMHY))
        ReadCheckBoxData(TableEMR->FieldByName(row.Field), row.Yes, row.No);
    LabelMHYSchool->clear();
    {
        // Filling the edit with signals on would run DBEditMHYSchoolChange, as if the code had
        // been changed. With them blocked, the name label stays blank until the text next changes.
        const QSignalBlocker blocker(DBEditMHYSchool);
        DBEditMHYSchool->setText(
            TablePatient->HasRecord() ? Text(*TablePatient, "SCHOOL").trimmed() : QString());
    }
    // The pack combos are outside the binder and have to be refreshed here too.
    LoadPacks();
}

void TEMRForm::PanelMHASetup()
{
    for (const TYesNoRow &row : std::as_const(RowsMHA))
        ReadCheckBoxData(TableEMR->FieldByName(row.Field), row.Yes, row.No);
    LoadPacks();
}

namespace {

// Copies a panel's Yes/No boxes into the row, starting an edit if none is running. The row stays
// in edit afterwards, so posting is left to the caller's side. A table that cannot be written is
// passed over without a message.
void SaveRows(TEMRForm &form, TTable &table, const QList<TEMRForm::TYesNoRow> &rows)
{
    if (!table.Active() || table.ReadOnly() || !table.HasRecord())
        return;
    if (!Editing(table)) {
        try {
            table.Edit();
        } catch (const ERecordLocked &) {
            // With the row locked elsewhere, the user is told and none of the boxes is copied.
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
            return;
        }
    }
    for (const TEMRForm::TYesNoRow &row : rows)
        form.SaveCheckBoxData(table.FieldByName(row.Field), row.Yes, row.No);
}

} // namespace

// Takes the bound controls first and the Yes/No boxes after them, both into the same row. Nothing
// is posted here.
void TEMRForm::PanelMH5Save()
{
    DSEMR->WriteAll();
    SaveRows(*this, *TableEMR, RowsMH5);
}

void TEMRForm::PanelMHYSave()
{
    DSEMR->WriteAll();
    SaveRows(*this, *TableEMR, RowsMHY);
    // Comes last because it concerns another table and posts by itself. Its result is not needed,
    // as SaveSchool reports a locked row to the user.
    SaveSchool();
}

void TEMRForm::PanelMHASave()
{
    DSEMR->WriteAll();
    SaveRows(*this, *TableEMR, RowsMHA);
}

// Brings both pack combos in line with the row, value and enabled state alike. It runs on each
// record or state change, so it has to cope with a closed table and with one that has no record:
// both give an empty, disabled combo.
void TEMRForm::LoadPacks()
{
    // The flag keeps the method from entering itself and makes DBComboBoxPacksChange ignore
    // changes that come from loading.
    if (m_loadingPacks)
        return;
    m_loadingPacks = true;
    const bool shown = TableEMR->Active() && TableEMR->HasRecord();
    const bool editing = shown && !TableEMR->ReadOnly() && Editing(*TableEMR);
    for (TDrawnListBox *combo : {DBComboBoxMHYPacks, DBComboBoxMHASmoke}) {
        const QString stored =
            shown ? TableEMR->FieldByName(combo->property("field").toString()).AsString()
                  : QString();
        // The stored code is turned into its list item before the search. An item that is not in
        // the list gives -1 from findText, which shows an empty combo.
        combo->setCurrentIndex(shown ? combo->findText(PacksItemOf(stored)) : -1);
        // The binder would do this for a bound control; here the combo has to be opened and closed
        // with the edit by hand.
        combo->setEnabled(editing);
    }
    m_loadingPacks = false;
}

// Stores the user's choice as a code in the field named on the combo, then sets the smoker answer
// of the same panel to match.
void TEMRForm::DBComboBoxPacksChange(QComboBox *packs)
{
    if (m_loadingPacks)
        return;
    if (HistoryWritable() && Editing(*TableEMR))
        TableEMR->FieldByName(packs->property("field").toString())
            .SetAsString(PacksStoredCode(packs->currentText()));
    // The first item, index 0, and no selection leave the smoker boxes as they are; a Yes ticked
    // earlier is not taken back.
    if (packs->currentIndex() <= 0)
        return;
    // Any number of packs, none included, makes the patient a smoker on this panel.
    const QList<TYesNoRow> &rows = packs == DBComboBoxMHYPacks ? RowsMHY : RowsMHA;
    const QString smoker = packs == DBComboBoxMHYPacks ? QStringLiteral("MHY_SMO")
                                                       : QStringLiteral("MHA_SMO");
    // Ticking Yes also unticks No through the connection made in BuildYesNoRows. The smoker field
    // itself is written later, when the panel is saved.
    for (const TYesNoRow &row : rows)
        if (row.Field == smoker)
            row.Yes->setChecked(true);
}

// ---------------------------------------------------------------------------
// Look-ups

void TEMRForm::DBEditMH5FormulaChange()
{
    // The lookup opens for typing alone. The same handler runs when the binder loads a row, and
    // without the focus test each record change would start a lookup.
    if (DBEditMH5Formula->hasFocus())
        AutoFillLookup(DBEditMH5Formula, PracticeData().Lookup, QStringLiteral("17"), afRight,
                       AutoFill);
    // Cleared before the early return, so an emptied edit does not keep the description of the
    // former code.
    LabelFormula->clear();
    const QString code = DBEditMH5Formula->text().trimmed();
    if (code.isEmpty() || !FileForm)
        return;
    // The key has two parts, the list number and the padded code, so "ABC" is searched as "17"
    // with "ABC" and seven blanks. An unknown code gives an empty label.
    LabelFormula->setText(KeyedText(*m_lookupCodes, *PracticeData().Lookup,
                                    QStringLiteral("KEY"), {QStringLiteral("17"), ExactCode(code)},
                                    "DESC1"));
}

void TEMRForm::SpeedButtonMH5FormulaClick()
{
    // Tested before the list opens, so no formula can be chosen that could not be stored.
    if (!HistoryWritable())
        return;
    DBEditMH5Formula->setFocus();
    const std::optional<QString> code = PickLookupCode(QStringLiteral("17"));
    if (!code)
        return;
    // The row may not be in edit at this point, for instance when it was locked as the panel
    // opened, so the edit is started here if needed.
    if (!Editing(*TableEMR))
        TableEMR->Edit();
    Field(*TableEMR, "MH5_FRM").SetAsString(code->trimmed());
    // Refreshes the description even when the chosen code is the one already in the edit and no
    // textChanged follows.
    DBEditMH5FormulaChange();
}

// The number must be 1 to 3, as it is turned into an array index without a check.
void TEMRForm::DBEditMHYSportsChange(int number)
{
    QLineEdit *edit = DBEditMHYSports[size_t(number - 1)];
    if (edit->hasFocus())
        AutoFillLookup(edit, PracticeData().Lookup, QStringLiteral("10"), afRight, AutoFill);
}

void TEMRForm::SpeedButtonMHYSportsClick(int number)
{
    DBEditMHYSports[size_t(number - 1)]->setFocus();
    const std::optional<QString> code = PickLookupCode(QStringLiteral("10"));
    // Whether the row can be written is tested after the pick, so the sports list can still be
    // looked through on a read-only history.
    if (!code || !HistoryWritable())
        return;
    if (!Editing(*TableEMR))
        TableEMR->Edit();
    TableEMR->FieldByName(QStringLiteral("MHY_SPORT%1").arg(number)).SetAsString(code->trimmed());
}

void TEMRForm::DBEditMHYSchoolChange()
{
    // Schools are looked up in the contact table, limited to the kind "S", and as with the formula
    // just while the user is in the edit.
    if (DBEditMHYSchool->hasFocus())
        AutoFillLookup(DBEditMHYSchool, PracticeData().Contact, QStringLiteral("S"), afRight,
                       AutoFill);
    LabelMHYSchool->clear();
    // The search uses capitals as SaveSchool does, so the name shown belongs to the code that
    // would be stored.
    const QString code = DBEditMHYSchool->text().trimmed().toUpper();
    if (code.isEmpty() || !FileForm)
        return;
    LabelMHYSchool->setText(KeyedText(*m_schools, *PracticeData().Contact,
                                      QStringLiteral("CODE"), {ExactCode(code)}, "COMPANY"));
}

void TEMRForm::SpeedButtonSchoolClick()
{
    EnsureRegisteredForm(8);
    if (!ContactList) {
        if (auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(8)))
            standIn->FormSetup();
        return;
    }
    const bool writable = TablePatient->Active() && !TablePatient->ReadOnly();
    // A school made new from the list arrives in the edit and goes in with it. The list
    // outlives this window, so its target is a guarded pointer that empties with the edit.
    static QPointer<QLineEdit> schoolTarget;
    // Without write access the target is empty, so a new contact has no edit to arrive in.
    schoolTarget = writable ? DBEditMHYSchool : nullptr;
    ContactList->SetCallBackRef({}, QString(), ControlRef(schoolTarget));
    const int schoolView = 7;
    const int result = ContactList->PickContact(DBEditMHYSchool->text(), schoolView, 0);
    // A user without write access may browse the list, but the pick ends here.
    if (result != PickAccepted || !writable)
        return;
    // Reads the shared contact table, which has to be on the picked row at this point. Setting the
    // text refreshes the school's name through textChanged; editingFinished does not fire for it,
    // so SaveSchool is called explicitly.
    DBEditMHYSchool->setText(Text(*PracticeData().Contact, "CODE").trimmed());
    SaveSchool();
}

// ---------------------------------------------------------------------------
// Jumps out of the panels

void TEMRForm::SpeedButtonMH5DayClick()
{
    if (!IsPatientSelected())
        return;
    // Override cursors stack, so each way out from here on must restore it once, or the wait
    // cursor would stay.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetNavButtonDown(0, true);
    if (!CheckClearance(6)) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // The patient of the visit row goes first; the selected patient is used when that field is
    // blank.
    QString patient = Text(*TableVisit, "PATIENT").trimmed();
    if (patient.isEmpty())
        patient = SelectedPatient;
    TPatientForm *form = nullptr;
    // The practice setting decides between a new patient window for each jump and the one
    // registered window. Where the field does not exist, the registered window is used.
    const TField multi = PracticeData().Firm->FindField(QStringLiteral("MULTI_PAT"));
    if (multi.IsValid() && multi.AsBoolean()) {
        CreateLocalisedForm(form);
        // The patient code is handed over before FormSetup in both branches, so that the set-up
        // can already find it.
        form->GotoCode = patient;
        form->FormSetup();
        // A window made for this jump is not in the form registry, so it is told to free itself
        // when closed.
        form->ReleaseOnClose = true;
    } else {
        EnsureRegisteredForm(69);
        form = qobject_cast<TPatientForm *>(RegisteredForm(69));
        if (!form) {
            if (auto *standIn = qobject_cast<TStandInForm *>(RegisteredForm(69)))
                standIn->FormSetup();
            QApplication::restoreOverrideCursor();
            return;
        }
        form->GotoCode = patient;
        form->FormSetup();
        // Lets events left by the set-up run before the page is changed below.
        QApplication::processEvents();
    }
    // The page is put in front first, then its change handler is called directly, and the focus
    // comes last, since a control on a hidden page could not take it.
    form->SetCurrentPage(form->TabSheetPage2);
    form->PageControl1->setCurrentWidget(form->TabSheetPage2);
    form->PageControl1Change();
    form->DBEditSchool->setFocus();
    QApplication::restoreOverrideCursor();
}

// Shows the exam panel with the family history. Text mode, visit and exam code are set before
// SetPanel, so the panel is opened with all three in place.
void TEMRForm::FamilyHistoryClick()
{
    PanelExam->ExamWholeText = false;
    ExamVisit = 0;
    PanelExam->SetExamCode(QStringLiteral("FAMILY"));
    SetPanel(PanelExam);
}

// The same steps as for the family history, with the code "SOCIAL".
void TEMRForm::SocialHistoryClick()
{
    PanelExam->ExamWholeText = false;
    ExamVisit = 0;
    PanelExam->SetExamCode(QStringLiteral("SOCIAL"));
    SetPanel(PanelExam);
}

// Hands over entirely to the exam panel, so the preparation done for the family and social history
// does not appear here.
void TEMRForm::WellPatientHistoryClick()
{
    PanelExam->PatientHistory();
}

void TEMRForm::ButtonMHOKClick()
{
    if (TableEMR->Active() && Editing(*TableEMR) && !TableEMR->ReadOnly()) {
        // Values still in the bound controls must be in the row before the Post, or they would
        // miss it.
        DSEMR->WriteAll();
        TableEMR->Post();
    }
    // Remembered first, because SpeedButtonCurrentClick may show another panel.
    QWidget *panel = CurrentPanel;
    SpeedButtonCurrentClick();
    // The Post above ended the edit. If the same history panel is still shown, a new edit is
    // started, or its controls would no longer take input.
    if (CurrentPanel == panel && IsHistoryPanel(panel))
        EditHistoryRows(panel);
}

// Drops the changes of the running edit and then goes the same way as OK, with a new edit if the
// panel stays. A school already saved is not undone, since it was posted to the patient row.
void TEMRForm::ButtonMHCancelClick()
{
    if (TableEMR->Active() && Editing(*TableEMR) && !TableEMR->ReadOnly())
        TableEMR->Cancel();
    QWidget *panel = CurrentPanel;
    SpeedButtonCurrentClick();
    if (CurrentPanel == panel && IsHistoryPanel(panel))
        EditHistoryRows(panel);
}

// ---------------------------------------------------------------------------
// Birth measures of the infant history

// Birth measures are looked up at age 0.

void TEMRForm::DBEditMH5_LENChange()
{
    // The length is entered in inches and looked up in centimetres: 20 inches are 50.8 cm. The
    // test against 0.001 turns the percentile off for a zero length without comparing a floating
    // value to exact zero.
    const double cm = TextToFloat(DBEditMH5Len->text().trimmed()) * Vitals::CmPerInch;
    ShowPercentile(LabelMH5_Len, cm >= 0.001, StatureForAgePercentile, *TableChart,
                   *TablePatient, 0, cm);
}

void TEMRForm::DBEditMH5_HCChange()
{
    // Same conversion as for the length, with the chart for head circumference: 13.5 inches are
    // 34.29 cm.
    const double cm = TextToFloat(DBEditMH5Circ->text().trimmed()) * Vitals::CmPerInch;
    ShowPercentile(LabelMH5_HC, cm >= 0.001, HeadCircumferenceForAgePercentile, *TableChart,
                   *TablePatient, 0, cm);
}

void TEMRForm::DBComboBoxMH5_LbsChange()
{
    // Ounces are turned into a fraction of a pound before the conversion: 7 pounds 8 ounces are
    // 7.5 pounds, about 3.4 kg. At 0 pounds 0 ounces the test below turns the percentile off.
    const double kg = (TextToFloat(DBComboBoxMH5_Lbs->currentText())
                       + TextToFloat(DBComboBoxMH5_Oz->currentText()) / 16)
                      * Vitals::KgPerPound;
    ShowPercentile(LabelMH5_Lbs, kg >= 0.001, WeightForAgePercentile, *TableChart,
                   *TablePatient, 0, kg);
}
