/*
 * Lays out the contact lens prescription form on top of TVisionRxForm and keeps the manufacturer's
 * name shown beside its code. The constructor names the prescription fields and takes their
 * editors from the base class helpers, then stacks the lens table, details, notes and buttons.
 * After that only the name label needs work: RowOpened fills it for the row being shown, and
 * CodeAccepted refreshes it after a pick. Both go through ContactName, which turns a contact code
 * into a name.
 */
#include "emr/formcontactlens.h"

#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/messagedlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// The manufacturer is looked up among businesses only.
constexpr int BusinessesOnly = 3;

} // namespace

TFormContactLens::TFormContactLens(QWidget *parent)
    : TVisionRxForm(TRxKind::ContactLens, QStringLiteral("Contact Lens Prescription"), parent)
{
    setObjectName(QStringLiteral("FormContactLens"));
    QGridLayout *lens = LensTable({
        {"Sphere", "RX01", "RX07", TRxList::Sphere, {}},
        {"Cylinder", "RX02", "RX08", TRxList::Cylinder, {}},
        {"Axis", "RX03", "RX09", TRxList::Axis, {}},
        {"B Curve", "RX04", "RX10", TRxList::ContactBCurve, {}},
        {"Diam", "RX82", "RX83", TRxList::Diam, {}},
        {"Add", "RX06", "RX12", TRxList::SpectacleAdd, {}},
        {"Material", "RX80", "RX81", TRxList::Sphere,
         {"Boston", "Flouroperm", "Paraperm", "Polymacon", "See Notes"}},
        {"Color", "RX78", "RX79", TRxList::Sphere,
         {"Green", "Blue", "Grey", "Custom", "Clear", "Visi"}}});
    // Each entry holds two field names split at the colon, so "RX04:RX10" pairs the two B Curve
    // fields. Sphere, cylinder and axis are left out and get no such pairing here.
    for (const char *pair : {"RX04:RX10", "RX82:RX83", "RX06:RX12", "RX80:RX81", "RX78:RX79"}) {
        const QStringList fields = QString::fromLatin1(pair).split(u':');
        CopyOnExit(fields.at(0), fields.at(1));
    }

    // A logical column takes two grid columns, caption then editor: column 2 lands in grid columns
    // 4 and 5. Direct calls on the grid, as for the year buttons, must use the doubled numbers.
    const auto put = [this](QGridLayout *grid, int row, int col, const char *caption, QWidget *w) {
        grid->addWidget(new QLabel(QLatin1String(caption), this), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
    };
    auto *details = new QGridLayout;
    put(details, 0, 0, "Exam Date", DateEdit(QStringLiteral("DATE"), true));
    put(details, 1, 0, "Expires", DateEdit(QStringLiteral("EXPIRATION"), true));
    auto *years = new QHBoxLayout;
    years->addWidget(ButtonOneYear);
    years->addWidget(ButtonTwoYears);
    details->addLayout(years, 2, 1);
    put(details, 3, 0, "Manufacturer",
        CodeEdit(QStringLiteral("RX47"),
                 {TCodeKind::Address, afBelow, BusinessesOnly, QStringLiteral("Select Manufacturer")}));
    // Starts empty and sits in the row under the manufacturer code, in the same grid column as its
    // editor.
    LabelMfg = new QLabel(this);
    LabelMfg->setObjectName(QStringLiteral("LabelMfg"));
    details->addWidget(LabelMfg, 4, 1);
    put(details, 0, 1, "Ordered/Issued", DateEdit(QStringLiteral("RX57"), false, false, true));
    put(details, 1, 1, "Needed", DateEdit(QStringLiteral("RX58"), false, false, true));
    put(details, 2, 1, "Received", DateEdit(QStringLiteral("RX59"), false, false, true));
    put(details, 3, 1, "Dispensed", DateEdit(QStringLiteral("RX60"), false, false, true));
    // Bill To and Ship To use the same address lookup as the manufacturer but pass 0 in place of
    // BusinessesOnly.
    const auto address = [this](const char *field, const char *hint) {
        return CodeEdit(QLatin1String(field), {TCodeKind::Address, afRight, 0, QLatin1String(hint)});
    };
    const auto code = [this](const char *field, const char *hint) {
        return CodeEdit(QLatin1String(field),
                        {TCodeKind::BillingCode, afRight, 0, QLatin1String(hint)});
    };
    put(details, 0, 2, "Bill To", address("RX84", "Select Bill To Address"));
    put(details, 1, 2, "Ship To", address("RX85", "Select Ship To Address"));
    put(details, 2, 2, "Solutions", code("RX86", "Select Solutions"));
    put(details, 3, 2, "OD", code("RX87", "Select OD"));
    put(details, 4, 2, "OS", code("RX88", "Select OS"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(LabelRx);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lens);
    layout->addLayout(details);
    // The stretch of 1 gives the notes box the spare height when the form grows; the other rows
    // have none.
    layout->addWidget(NotesBox(), 1);
    layout->addWidget(ButtonRow(QStringLiteral("&Print..."), QStringLiteral("Create &Bill Now")));
    layout->addWidget(StatusBar1);
}

// A database error is reported to the user and yields an empty name, so the form still opens or
// accepts the pick, with a blank label. Opening the cursor is inside the try as well, and using a
// cursor of its own leaves the shared Contact cursor where it was.
QString TFormContactLens::ContactName(const QString &code)
{
    try {
        auto contacts = billing::OwnCursor(*PracticeData().Contact, QStringLiteral("CODE"));
        return RxContactName(*contacts, code);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return {};
    }
}

void TFormContactLens::RowOpened()
{
    // Reads the code from the editor, not the table, so the editors must already hold the new row
    // when this runs.
    LabelMfg->setText(ContactName(Edit(QStringLiteral("RX47"))->text()));
}

// Takes the code from the table field, so a pick must have been stored there before this is
// called. Bill To, Ship To and the billing codes have no name label and pass through without
// effect.
void TFormContactLens::CodeAccepted(const QString &field, bool picked)
{
    // A code typed by hand keeps the name shown until the next pick or opening.
    if (picked && field == u"RX47")
        LabelMfg->setText(ContactName(TableRx->FieldByName(field).AsString()));
}
