/*
 * Shows stored pictures as a grid of thumbnails, optionally limited to one category, and tells the
 * caller which record was picked. LoadStock walks the dialog's own cursor and turns each matching
 * row into a scaled icon that carries its record number; ChosenRecord reads that number back from
 * the current item. LoadStock runs when the category field finishes editing, not from the
 * constructor, so the list is empty until then unless it is called directly.
 */
#include "patients/selimageform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int PanelWidth = 154;
constexpr int PanelHeight = 164;

// The picture fitted into the panel less 4 pixels wide and 24 high, one scale for both.
QPixmap PanelPicture(const QImage &picture)
{
    // The drawing area is 150 by 140 pixels, the same as the list's icon size; the rest of the
    // panel's height leaves room for the caption.
    QPixmap cell(PanelWidth - 4, PanelHeight - 24);
    cell.fill(Qt::transparent);
    // A missing or unreadable picture gives a transparent cell, so its row still appears and can
    // be chosen.
    if (picture.isNull())
        return cell;
    // The smaller ratio makes both sides fit. A 300 by 200 picture gives 0.5 and 0.7, so 0.5 is
    // used and it is drawn 150 by 100. Pictures smaller than the cell are enlarged the same way.
    const double scale = std::min(double(cell.width()) / picture.width(),
                                  double(cell.height()) / picture.height());
    const QSize size(int(picture.width() * scale), int(picture.height() * scale));
    QPainter painter(&cell);
    // Centred across the cell but aligned to its top: a picture drawn 50 wide starts at x = 50.
    painter.drawImage(QRect(QPoint((cell.width() - size.width()) / 2, 0), size), picture);
    return cell;
}

} // namespace

TSelImageForm::TSelImageForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelImageForm"));
    setWindowTitle(QStringLiteral("Select Image"));
    TableStock = new TTable(nullptr, this);
    EditCategory = new QLineEdit(this);
    EditCategory->setObjectName(QStringLiteral("EditCategory"));
    EditCategory->setMaxLength(10);
    DBCtrlGrid1 = new QListWidget(this);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setViewMode(QListView::IconMode);
    DBCtrlGrid1->setGridSize(QSize(PanelWidth, PanelHeight));
    DBCtrlGrid1->setIconSize(QSize(PanelWidth - 4, PanelHeight - 24));
    DBCtrlGrid1->setMovement(QListView::Static);
    // Room for four panels across and two down, plus a margin: 640 by 336 pixels.
    DBCtrlGrid1->setMinimumSize(4 * PanelWidth + 24, 2 * PanelHeight + 8);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Category"), this));
    top->addWidget(EditCategory);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBCtrlGrid1, 1);
    layout->addLayout(buttons);

    // textEdited reports only the user's typing, so the setText call in the handler does not
    // trigger it again.
    connect(EditCategory, &QLineEdit::textEdited, this,
            [this](const QString &text) { EditCategory->setText(text.toUpper()); });
    connect(EditCategory, &QLineEdit::editingFinished, this, [this] { LoadStock(); });
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBCtrlGrid1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

TSelImageForm::~TSelImageForm() = default;

void TSelImageForm::LoadStock()
{
    // Done on the first call only; the cursor then stays open with its tag and range, and later
    // calls just refresh it.
    if (!TableStock->Active()) {
        CloneTableSettings(*TableStock, *PracticeData().Images);
        TableStock->SetIndexName(QStringLiteral("KEY"));
        TableStock->Open();
        TableStock->SetRange({QStringLiteral("0")}, {QStringLiteral("0")});
    }
    TableStock->Refresh();
    const QString category = EditCategory->text().trimmed().toUpper();
    DBCtrlGrid1->clear();
    for (TableStock->First(); !TableStock->Eof(); TableStock->Next()) {
        const QString rowCategory =
            TableStock->FieldByName(QStringLiteral("CATEGORY")).AsString().trimmed();
        // An empty category lets every row in the range through; otherwise both sides are compared
        // trimmed and in upper case.
        if (!category.isEmpty() && rowCategory.toUpper() != category)
            continue;
        QImage picture;
        picture.loadFromData(TableStock->FieldByName(QStringLiteral("PICTURE")).AsBytes());
        auto *item = new QListWidgetItem(QIcon(PanelPicture(picture)), rowCategory);
        item->setData(Qt::UserRole, TableStock->RecNo());
        DBCtrlGrid1->addItem(item);
    }
    // Selects the first picture, so OK has a choice to return even if the user clicks nothing.
    if (DBCtrlGrid1->count() > 0)
        DBCtrlGrid1->setCurrentRow(0);
}

qint64 TSelImageForm::ChosenRecord() const
{
    const QListWidgetItem *item = DBCtrlGrid1->currentItem();
    // 0 means that no item is current, for example when the category matched nothing.
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}
