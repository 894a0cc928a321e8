/*
 * Builds a dialog for entering blood pressure readings, one grid row per reading, and ties its
 * controls to fields of a visit table. The constructor only makes the controls; SetVisitTable
 * binds them, so it has to run before an entry can reach a table. The two lists hold short codes,
 * and the text functions turn these into words for drawing. OK writes the controls through the
 * binder, while Cancel ends the table's edit.
 */
#include "emr/bpform.h"

#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "framework/namedwidgets.h"
#include "reports/customreportform.h"

#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The code is trimmed first, so "2 " still gives "Standing"; an empty or unknown code gives an
// empty string.
QString BPPositionText(const QString &code)
{
    static const QHash<QString, QString> words{{QStringLiteral("1"), QStringLiteral("Sitting")},
                                               {QStringLiteral("2"), QStringLiteral("Standing")},
                                               {QStringLiteral("3"), QStringLiteral("Supine")}};
    return words.value(code.trimmed());
}

// Matching is case-sensitive after the trim: "RA" gives "Right Arm", "ra" an empty string.
QString BPLocationText(const QString &code)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("RA"), QStringLiteral("Right Arm")},
        {QStringLiteral("LA"), QStringLiteral("Left Arm")},
        {QStringLiteral("RL"), QStringLiteral("Right Leg")},
        {QStringLiteral("LL"), QStringLiteral("Left Leg")}};
    return words.value(code.trimmed());
}

TBPForm::TBPForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BPForm"));
    setWindowTitle(QStringLiteral("Blood Pressure"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    const QStringList titles{QString(), QStringLiteral("Systolic"), QStringLiteral("Diastolic"),
                             QStringLiteral("Position"), QStringLiteral("Location")};
    for (int c = 0; c < titles.size(); ++c)
        grid->addWidget(new QLabel(titles.at(c), this), 0, c);
    for (int r = 0; r < Readings; ++r) {
        // Arrays count from 0, but labels, object names and field names count readings from 1.
        // Grid row 0 holds the titles, so the reading number is also its grid row.
        const int reading = r + 1;
        grid->addWidget(new QLabel(QString::number(reading), this), reading, 0);
        EditSystolic[size_t(r)] = new QLineEdit(this);
        EditSystolic[size_t(r)]->setObjectName(QStringLiteral("EditSyst%1").arg(reading));
        EditDiastolic[size_t(r)] = new QLineEdit(this);
        EditDiastolic[size_t(r)]->setObjectName(QStringLiteral("EditDias%1").arg(reading));
        auto *position = new TDrawnListBox(this);
        position->setObjectName(QStringLiteral("ComboMeth%1").arg(reading));
        // The items are the codes themselves, with a blank one for no position; DrawText changes
        // only what is drawn.
        position->addItems({QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        position->DrawText = [](int, const QString &code) { return BPPositionText(code); };
        auto *location = new TDrawnListBox(this);
        location->setObjectName(QStringLiteral("ComboLoc%1").arg(reading));
        location->addItems({QString(), QStringLiteral("RA"), QStringLiteral("LA"),
                            QStringLiteral("RL"), QStringLiteral("LL")});
        location->DrawText = [](int, const QString &code) { return BPLocationText(code); };
        ComboPosition[size_t(r)] = position;
        ComboLocation[size_t(r)] = location;
        grid->addWidget(EditSystolic[size_t(r)], reading, 1);
        grid->addWidget(EditDiastolic[size_t(r)], reading, 2);
        grid->addWidget(position, reading, 3);
        grid->addWidget(location, reading, 4);
    }
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    ButtonOK = NamedButton(this, "ButtonOK", QStringLiteral("&OK"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

// The first reading carries no number in its field names: reading 1 with "SYST" gives "BP_SYST",
// reading 2 gives "BP2_SYST".
QString TBPForm::FieldName(int reading, const char *part)
{
    const QString prefix = reading == 1 ? QStringLiteral("BP_") : QStringLiteral("BP%1_").arg(reading);
    return prefix + QLatin1String(part);
}

void TBPForm::SetVisitTable(TTable *visit)
{
    // A second call replaces the earlier binder, so the same controls can move to another table;
    // deleting a null pointer does nothing.
    delete DataSource1;
    DataSource1 = new TFieldBinder(visit, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    for (int r = 0; r < Readings; ++r) {
        DataSource1->Bind(EditSystolic[size_t(r)], FieldName(r + 1, "SYST"));
        DataSource1->Bind(EditDiastolic[size_t(r)], FieldName(r + 1, "DIAS"));
        DataSource1->Bind(ComboPosition[size_t(r)], FieldName(r + 1, "METH"));
        DataSource1->Bind(ComboLocation[size_t(r)], FieldName(r + 1, "LOC"));
    }
}

// A failed WriteAll keeps the dialog open with its entries. With no binder there is nothing to
// write, and the dialog simply closes as accepted.
void TBPForm::ButtonOKClick()
{
    // The entries stay in the visit row's edit, posted when the vitals are left.
    if (!DataSource1 || DataSource1->WriteAll())
        accept();
}

void TBPForm::ButtonCancelClick()
{
    TTable *visit = DataSource1 ? DataSource1->Table() : nullptr;
    // A table that is not in edit or insert has no pending change to drop, so it is left alone.
    if (visit && (visit->State() == TDataSetState::Edit || visit->State() == TDataSetState::Insert))
        visit->Cancel();
    QDialog::reject();
}
