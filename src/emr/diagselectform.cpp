/*
 * Lets the user tick diagnosis lines and returns the ticked row characters as one string.
 * SelectDiagnoses fills the list, ticks what the given pointers name and runs the dialog; the
 * buttons only change the stored pointers and close it. The result is read from those stored
 * pointers, not from the dialog's return code.
 */
#include "emr/diagselectform.h"

#include "framework/dialogseam.h"
#include "framework/namedwidgets.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The diagnosis row a line stands for: the digit that begins it.
QChar LineRow(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() ? QChar() : trimmed.at(0);
}

} // namespace

TDiagSelectForm::TDiagSelectForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DiagSelectForm"));
    setWindowTitle(QStringLiteral("Select Diagnosis"));
    auto *layout = new QVBoxLayout(this);
    JvgCheckListBox1 = Named<QListWidget>(this, "JvgCheckListBox1");
    layout->addWidget(JvgCheckListBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOK = NamedButton(this, "ButtonOK", QStringLiteral("&OK"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    resize(360, 220);
}

QString TDiagSelectForm::SelectDiagnoses(const QString &pointers, const QStringList &lines,
                                         const std::function<int(QDialog &)> &show)
{
    // Stored before the dialog runs, so every way of closing it other than OK hands the given
    // pointers back unchanged.
    m_pointers = pointers;
    JvgCheckListBox1->clear();
    for (const QString &line : lines) {
        auto *item = new QListWidgetItem(line, JvgCheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    TickPointers(pointers);
    if (show)
        show(*this);
    else
        ExecModalDialog(*this);
    return m_pointers;
}

// Only sets ticks and clears none, so the lines have to start unticked. Pointers "13" tick the
// lines beginning with 1 and 3.
void TDiagSelectForm::TickPointers(const QString &pointers)
{
    for (int i = 0; i < JvgCheckListBox1->count(); ++i) {
        QListWidgetItem *item = JvgCheckListBox1->item(i);
        const QChar row = LineRow(item->text());
        if (!row.isNull() && pointers.contains(row))
            item->setCheckState(Qt::Checked);
    }
}

void TDiagSelectForm::ButtonOKClick()
{
    // Built in list order: pointers given as "31" come back as "13" when the lines run upwards.
    // With nothing ticked the result is empty.
    QString pointers;
    for (int i = 0; i < JvgCheckListBox1->count(); ++i) {
        QListWidgetItem *item = JvgCheckListBox1->item(i);
        if (item->checkState() == Qt::Checked)
            pointers += LineRow(item->text());
    }
    m_pointers = pointers;
    accept();
}

void TDiagSelectForm::ButtonCancelClick()
{
    reject();
}
