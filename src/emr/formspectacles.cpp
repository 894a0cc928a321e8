/*
 * Builds the spectacle entry form and prepares the row it edits. The constructor asks the base
 * class for editors of named prescription fields, arranges them in groups and hooks the exits of
 * some right-hand fields, so that leaving one fills its partner. The option check boxes are wired
 * here directly: a click writes Y or N to the row, and the table's signals set the boxes back from
 * the row. OpenRow runs apart from this and decides whether the row is opened the base class's way
 * or started as a copy.
 */
#include "emr/formspectacles.h"

#include "billing/tablefields.h"
#include "data/engine/table.h"
#include "data/tableservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One check box of the options block: its caption and the prescription field that keeps its Y or
// N.
struct TOption
{
    const char *Caption;
    const char *Field;
};

// The order here is the order on screen, filled four to a row: "Bi" to "Readers" make the first
// row and "Distance" starts the second. Field names are looked up in TableRx at run time, so a
// misspelt one is not caught by the compiler.
const TOption Options[] = {{"Bi", "RX15"},      {"Tri", "RX16"},  {"P.A.L.", "RX17"},
                           {"Readers", "RX18"}, {"Distance", "RX19"}, {"Clear", "RX20"},
                           {"A.S.", "RX21"},    {"UV", "RX22"},   {"PGX", "RX72"},
                           {"H.I.", "RX75"},    {"Aspheric", "RX76"}, {"A.R.", "RX77"}};

} // namespace

TFormSpectacles::TFormSpectacles(QWidget *parent)
    : TVisionRxForm(TRxKind::Spectacles, QStringLiteral("Spectacle Prescription"), parent)
{
    setObjectName(QStringLiteral("FormSpectacles"));
    // A line gives its caption, the right and left fields, the list of choices and, for a prism
    // direction, the values offered. The lines with an empty caption belong to the prism amount
    // above them: BO or BI for horizontal, BU or BD for vertical.
    QGridLayout *lens = LensTable({
        {"Sphere", "RX01", "RX07", TRxList::Sphere, {}},
        {"Cylinder", "RX02", "RX08", TRxList::Cylinder, {}},
        {"Axis", "RX03", "RX09", TRxList::Axis, {}},
        {"Add", "RX06", "RX12", TRxList::SpectacleAdd, {}},
        {"Horz. Prism", "RX61", "RX62", TRxList::PrismAmount, {}},
        {"", "RX63", "RX64", TRxList::PrismAmount, {"BO", "BI"}},
        {"Vert. Prism", "RX65", "RX66", TRxList::PrismAmount, {}},
        {"", "RX67", "RX68", TRxList::PrismAmount, {"BU", "BD"}},
        {"B Curve", "RX04", "RX10", TRxList::SpectacleBCurve, {}},
        {"Dist. PD", "RX31", "RX34", TRxList::Pd, {}},
        {"Near PD", "RX32", "RX35", TRxList::Pd, {}},
        {"Seg. HT", "RX33", "RX36", TRxList::SegHt, {}}});
    // These pairs copy the right value unchanged to the left on exit. Sphere, cylinder and axis
    // are absent, so the two eyes are entered separately. RX67 and RX31 are absent because their
    // exits do more than copy and have handlers of their own below.
    for (const char *pair : {"RX06:RX12", "RX61:RX62", "RX63:RX64", "RX65:RX66", "RX04:RX10",
                             "RX32:RX35", "RX33:RX36"}) {
        // "RX06:RX12" splits into the source RX06 and the target RX12.
        const QStringList fields = QString::fromLatin1(pair).split(u':');
        CopyOnExit(fields.at(0), fields.at(1));
    }
    // The vertical base of the left eye is derived from the right one through RxOtherVerticalBase,
    // not copied.
    OnRightExit(QStringLiteral("RX67"), QStringLiteral("RX68"), [this](const QString &text) {
        QComboBox *right = Box(QStringLiteral("RX67"));
        int selected = right->currentIndex();
        // The list index can lag behind the text in the box. An index whose item differs from the
        // text just left is dropped to -1, so the left base is not derived from a stale choice.
        if (selected >= 0 && right->itemText(selected) != text)
            selected = -1;
        // An empty answer means there is nothing to suggest, and RX68 keeps what it holds.
        const QString other = RxOtherVerticalBase(selected);
        if (!other.isEmpty())
            SetField(QStringLiteral("RX68"), other);
    });
    // Leaving the right distance PD fills three fields: the left distance PD gets the same text,
    // and both near PDs get the value RxNearPd works out from it. Near values entered earlier are
    // overwritten when this handler runs.
    OnRightExit(QStringLiteral("RX31"), QStringLiteral("RX34"), [this](const QString &text) {
        SetField(QStringLiteral("RX34"), text);
        const QString near = RxNearPd(text);
        SetField(QStringLiteral("RX32"), near);
        SetField(QStringLiteral("RX35"), near);
    });

    // Dates and options.
    auto *dates = new QGridLayout;
    dates->addWidget(new QLabel(QStringLiteral("Exam Date"), this), 0, 0);
    dates->addWidget(DateEdit(QStringLiteral("DATE"), true), 0, 1);
    dates->addWidget(new QLabel(QStringLiteral("Expires"), this), 1, 0);
    dates->addWidget(DateEdit(QStringLiteral("EXPIRATION"), true), 1, 1);
    auto *years = new QHBoxLayout;
    years->addWidget(ButtonOneYear);
    years->addWidget(ButtonTwoYears);
    dates->addLayout(years, 2, 1);
    auto *options = new QGridLayout;
    int n = 0;
    for (const TOption &option : Options) {
        auto *check = new QCheckBox(QLatin1String(option.Caption), this);
        const QString field = QLatin1String(option.Field);
        check->setObjectName(field);
        // Integer division gives the row and the remainder the column: n = 5 lands in row 1,
        // column 1.
        options->addWidget(check, n / 4, n % 4);
        ++n;
        // The clicked signal comes from the user and not from setChecked, so neither the undo
        // below nor the refresh from the row can write to the table again.
        connect(check, &QCheckBox::clicked, this, [this, check, field](bool on) {
            // The box has already changed when this runs. If the row cannot be edited, the tick is
            // turned back so that the box keeps showing the stored value.
            if (!EditRow()) {
                check->setChecked(!on);
                return;
            }
            SetField(field, on ? QStringLiteral("Y") : QStringLiteral("N"));
        });
        // Shows the row's value in the box. With a closed table or no record the field is not read
        // and the box is cleared; a value other than Y, blank included, also shows as unticked.
        const auto show = [this, check, field] {
            const QSignalBlocker blocker(check);
            check->setChecked(TableRx->Active() && TableRx->HasRecord()
                              && TableRx->FieldByName(field).AsString().trimmed() == u"Y");
        };
        // Both signals are needed: the row can change without a change of state, and the state can
        // change on the same row. The check box is the context object, so the connections end with
        // it.
        connect(TableRx, &TTable::RecordChanged, check, show);
        connect(TableRx, &TTable::StateChanged, check, show);
    }

    // Lenses.
    const auto code = [this](const char *field, const char *hint, int position = afRight) {
        return CodeEdit(QLatin1String(field),
                        {TCodeKind::BillingCode, position, 0, QLatin1String(hint)});
    };
    // Lab, manufacturer, ship-to and bill-to fields take address codes, while the lens and frame
    // items take billing codes; the kind passed here decides which one the field accepts.
    const auto address = [this](const char *field, const char *hint) {
        return CodeEdit(QLatin1String(field), {TCodeKind::Address, afRight, 0, QLatin1String(hint)});
    };
    auto *lenses = new QGroupBox(QStringLiteral("LENSES"), this);
    auto *lensGrid = new QGridLayout(lenses);
    // A logical column takes two grid columns, caption then editor: col 1 puts the caption in grid
    // column 2 and the editor in 3.
    const auto put = [](QGridLayout *grid, int row, int col, const char *caption, QWidget *w) {
        grid->addWidget(new QLabel(QLatin1String(caption), w->parentWidget()), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
    };
    put(lensGrid, 0, 0, "Lab", address("RX37", "Select Lab"));
    put(lensGrid, 1, 0, "Lense Type", code("RX40", "Select Lense Type"));
    put(lensGrid, 1, 1, "Material", code("RX43", "Select Material Upgrade", afLeft));
    put(lensGrid, 2, 0, "Scratch Coat", code("RX38", "Select Scratch Coat"));
    put(lensGrid, 2, 1, "Color", code("RX41", "Select Tint"));
    put(lensGrid, 3, 0, "Photo Gray", code("RX44", "Select Photo Gray", afLeft));
    put(lensGrid, 3, 1, "Anti-Reflect", code("RX39", "Select Anti Reflect", afLeft));
    put(lensGrid, 4, 0, "Edging", code("RX42", "Select Edging"));
    put(lensGrid, 4, 1, "Edge Finish", code("RX45", "Select Edge Finish", afLeft));
    put(lensGrid, 5, 0, "Ship To", address("RX70", "Select Ship To Address"));
    put(lensGrid, 5, 1, "Bill To", address("RX74", "Select Bill To Address"));

    // Frames.
    auto *frames = new QGroupBox(QStringLiteral("FRAMES"), this);
    auto *frameGrid = new QGridLayout(frames);
    put(frameGrid, 0, 0, "Frame Code", code("RX46", "Select Frame Code"));
    put(frameGrid, 0, 1, "Manuf", address("RX47", "Select Manufacturer"));
    put(frameGrid, 1, 0, "Model", TextEdit(QStringLiteral("RX48")));
    put(frameGrid, 1, 1, "Color", TextEdit(QStringLiteral("RX49")));
    put(frameGrid, 2, 0, "A", ListBox(QStringLiteral("RX50"), TRxList::FrameA, false));
    put(frameGrid, 2, 1, "B", ListBox(QStringLiteral("RX51"), TRxList::FrameB, false));
    put(frameGrid, 3, 0, "ED", ListBox(QStringLiteral("RX52"), TRxList::FrameEd, false));
    put(frameGrid, 3, 1, "Eye Size", ListBox(QStringLiteral("RX53"), TRxList::EyeSize, false));
    put(frameGrid, 4, 0, "Bridge", ListBox(QStringLiteral("RX54"), TRxList::Bridge, false));
    put(frameGrid, 4, 1, "Temple", ListBox(QStringLiteral("RX55"), TRxList::Temple, false));
    put(frameGrid, 5, 0, "Type",
        ValueBox(QStringLiteral("RX56"), {QStringLiteral("SK"), QStringLiteral("CC")}, false, false));
    put(frameGrid, 5, 1, "FC", TextEdit(QStringLiteral("FRAME_CIRC")));
    put(frameGrid, 6, 0, "FM",
        ValueBox(QStringLiteral("FRAME_MAT"), {QStringLiteral("Zyl"), QStringLiteral("Metal")},
                 false, false));
    put(frameGrid, 6, 1, "FT",
        ValueBox(QStringLiteral("FRAME_TYPE"),
                 {QStringLiteral("Bevel"), QStringLiteral("Groove"), QStringLiteral("Drill"),
                  QStringLiteral("Notch")},
                 false, false));
    put(frameGrid, 7, 0, "Ship To", address("RX69", "Select Ship To Address"));
    put(frameGrid, 7, 1, "Bill To", address("RX73", "Select Bill To Address"));
    // The eye size is also written to the frame's A measure on exit, replacing the A value already
    // there.
    OnRightExit(QStringLiteral("RX53"), QStringLiteral("RX50"),
                [this](const QString &text) { SetField(QStringLiteral("RX50"), text); });

    // Order.
    auto *order = new QGridLayout;
    put(order, 0, 0, "Ordered", DateEdit(QStringLiteral("RX57"), false));
    put(order, 0, 1, "Needed", DateEdit(QStringLiteral("RX58"), false, true));
    put(order, 1, 0, "Received", DateEdit(QStringLiteral("RX59"), false, true));
    put(order, 1, 1, "Dispensed", DateEdit(QStringLiteral("RX60"), false, true));

    auto *top = new QHBoxLayout;
    top->addLayout(dates);
    top->addLayout(options);
    top->addStretch();
    top->addWidget(LabelRx);
    auto *middle = new QHBoxLayout;
    middle->addWidget(lenses);
    middle->addWidget(frames);
    // The nested layouts get their parent widget when they are added to this one, which also
    // places their labels and editors on the form.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lens);
    layout->addLayout(middle);
    layout->addLayout(order);
    layout->addWidget(NotesBox(), 1);
    layout->addWidget(ButtonRow(QStringLiteral("&Print"), QStringLiteral("Create Bill &Now")));
}

// Starts a copy when CopyRx is set and RxRecNo names a row; otherwise the base class opens the
// row. False means the source row could not be reached, and the user has been told.
bool TFormSpectacles::OpenRow()
{
    if (RxRecNo <= 0 || !CopyRx)
        return TVisionRxForm::OpenRow();
    if (!GotoRecordNumber(*TableRx, RxRecNo)) {
        ShowError(QStringLiteral("Record in use."));
        return false;
    }
    // The values must be read before Insert, because Insert moves the table off the source row
    // onto a new one. The new row is filled but not posted here.
    const TRxRec copied = TRxRec::Read(*TableRx);
    TableRx->Insert();
    copied.Write(*TableRx);
    return true;
}
