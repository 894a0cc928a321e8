/*
 * Builds the grid of five filter rows and later reads it back as the rows a run uses.
 * BuildFilterRows stores each row's widgets in the caller's arrays, and LoadFilterRows reads
 * through those same arrays, so the page must be built first and still exist. Within a row the
 * field box depends on the file box and looks at it each time its list opens.
 */
#include "statements/filterrowcontrols.h"

#include "framework/namedwidgets.h"
#include "framework/tableviews.h"
#include "framework/messagedlg.h"
#include "reports/customreportform.h"
#include "statements/statementfilters.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// The empty first item becomes current as the box is filled, so a new row starts with no file.
const QStringList kFiles = {QString(),
                            QStringLiteral("Client"),
                            QStringLiteral("Patient"),
                            QStringLiteral("Billing"),
                            QStringLiteral("Billing Detail"),
                            QStringLiteral("Employee"),
                            QStringLiteral("Billing Code")};
// The position in this list is the operator number passed to LoadFilterRow, so reordering it
// changes what a choice means.
const QStringList kFilterOps = {QStringLiteral("equal to"),    QStringLiteral("not equal to"),
                                QStringLiteral("less than"),   QStringLiteral("greater than"),
                                QStringLiteral("contains"),
                                QStringLiteral("contains whole word")};

QComboBox *Combo(QWidget *parent, const QByteArray &name, const QStringList &items)
{
    auto *box = Named<QComboBox>(parent, name.constData());
    for (const QString &item : items)
        box->addItem(TranslateText(item));
    return box;
}

} // namespace

QWidget *BuildFilterRows(const char *prefix, const TFilterRowControls &controls)
{
    // Created without a parent: the caller must place or delete it, and the boxes go with it.
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    const QStringList titles = {QStringLiteral("File"), QStringLiteral("Field"),
                                QStringLiteral("Compare with"), QStringLiteral("Value")};
    for (int c = 0; c < titles.size(); ++c)
        grid->addWidget(new QLabel(TranslateText(titles.at(c)), page), 0, c);
    for (int n = 0; n < 5; ++n) {
        // Names count from 1 and the arrays from 0: the first row for prefix "X" is ComboBoxXFile1
        // and sits at index 0. Grid row 0 holds the titles.
        const QByteArray suffix = QByteArray::number(n + 1);
        auto *file = Combo(page, "ComboBox" + QByteArray(prefix) + "File" + suffix, kFiles);
        auto *field = new TDrawnListBox(page);
        field->setObjectName(QLatin1String("ComboBox" + QByteArray(prefix) + "Field" + suffix));
        field->setProperty("Tag", n + 1);
        field->setEditable(true);
        // The field names of the table the row's file names, drawn as that table's captions.
        field->OnDropDown = [field, file] {
            // Refilling the list can change the typed text, so it is saved and put back, with the
            // box's signals held meanwhile.
            const QString current = field->currentText();
            const QSignalBlocker blocker(field);
            FillFieldList(field, file->currentText().left(20), current);
            field->setEditText(current);
        };
        // The file box is read at each call, so the captions follow a later change of file.
        field->DrawText = [file](int index, const QString &name) {
            return ReportFieldCaption(file->currentText(), index, name);
        };
        auto *op = Combo(page, "ComboBox" + QByteArray(prefix) + "Op" + suffix, kFilterOps);
        // Filling the box selected its first item; this returns it to no choice.
        op->setCurrentIndex(-1);
        auto *value = Named<QLineEdit>(page, ("Edit" + QByteArray(prefix) + "Data" + suffix).constData());
        controls.File[n] = file;
        controls.Field[n] = field;
        controls.Op[n] = op;
        controls.Data[n] = value;
        grid->addWidget(file, n + 1, 0);
        grid->addWidget(field, n + 1, 1);
        grid->addWidget(op, n + 1, 2);
        grid->addWidget(value, n + 1, 3);
    }
    return page;
}

void LoadFilterRows(const TFilterRowControls &controls, std::array<TStatementFilterRow, 5> &rows)
{
    // An operator box without a choice gives -1, which is loaded as 0, "equal to".
    for (int n = 0; n < 5; ++n)
        rows[n] = LoadFilterRow(controls.File[n]->currentText(), controls.Field[n]->currentText(),
                                qMax(0, controls.Op[n]->currentIndex()),
                                controls.Data[n]->text());
}
