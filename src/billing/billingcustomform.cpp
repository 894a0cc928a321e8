/*
 * Shows the custom fields of one bill as a two-column grid and writes what is typed straight into
 * the bill's record. FormShow reads the definitions and fills the grid; from then on row n means
 * both m_definitions[n] and the field CUSTOM(n+1). The delegate's editor reports its changes to
 * EditorChanged, which puts the bill into edit if needed and has StoreValue convert the text.
 * Nothing here posts the bill, as the OK button only accepts the dialog. Without a DataSource1 the
 * values stay blank and typed text is dropped.
 */
#include "billing/billingcustomform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/customfielddelegate.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/stringgrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The value editor takes its row's mask and stores every keystroke in the bill.
class TBillingCustomForm::TValueDelegate : public TCustomFieldDelegate
{
public:
    // The type is looked up through the form when the base class asks for it, so definitions read
    // by a later FormShow apply without a new delegate.
    explicit TValueDelegate(TBillingCustomForm *form)
        : TCustomFieldDelegate(
              [form](int row) {
                  return row >= 0 && row < FieldCount ? form->m_definitions[row].Type.trimmed()
                                                      : QString();
              },
              form->StringGrid1),
          m_form(form)
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = TCustomFieldDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            const int row = index.row();
            // textEdited is sent for typing but not for setText, so loading the cell's value does
            // not write to the bill. The row is captured as a number because the index need not
            // outlive this call, and the connection ends with the editor.
            QObject::connect(edit, &QLineEdit::textEdited, edit,
                             [form = m_form, row](const QString &text) {
                                 form->EditorChanged(row, text);
                             });
        }
        return editor;
    }

private:
    TBillingCustomForm *m_form; // not owned
};

TBillingCustomForm::TBillingCustomForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BillingCustomForm"));
    setWindowTitle(TranslateText(QStringLiteral("Custom Fields")));
    auto *layout = new QVBoxLayout(this);
    StringGrid1 = new TStringGrid(0, 2, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->setVisible(false);
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setItemDelegateForColumn(1, new TValueDelegate(this));
    layout->addWidget(StringGrid1, 1);
    LabelNone = new QLabel(TranslateText(QStringLiteral("** No Custom Fields Defined **")), this);
    LabelNone->setObjectName(QStringLiteral("LabelNone"));
    layout->addWidget(LabelNone);
    BitBtnOK = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    layout->addWidget(BitBtnOK);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TBillingCustomForm::FormShow()
{
    m_definitions = {};
    TTable definitions(PracticeData().CustomFields->Database());
    definitions.SetTableName(PracticeData().CustomFields->TableName());
    definitions.SetIndexName(QStringLiteral("ITEM"));
    definitions.Open();
    // FindNearest stops at the first key at or after the one asked for. Without bill definitions
    // that is another file's record or the end, which the loop below catches.
    definitions.FindNearest({QStringLiteral("BILLING"), 1});
    int shown = 0;
    for (int row = 0; row < FieldCount && !definitions.Eof(); ++row, definitions.Next()) {
        if (definitions.FieldByName(QStringLiteral("FILE")).AsString().trimmed() != u"BILLING")
            break;
        TDefinition &definition = m_definitions[row];
        definition.Desc = definitions.FieldByName(QStringLiteral("DESC")).AsString();
        const QString type = definitions.FieldByName(QStringLiteral("TYPE")).AsString();
        definition.Type = type.isEmpty() ? QStringLiteral(" ") : type;
        definition.Decimals = int(definitions.FieldByName(QStringLiteral("DECIMALS")).AsInteger());
        // The last described row sets the count: descriptions in rows 0, 1 and 4 give 5 rows, with
        // rows 2 and 3 shown without a name.
        if (!definition.Desc.trimmed().isEmpty())
            shown = row + 1;
    }
    StringGrid1->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        auto *label = new QTableWidgetItem(m_definitions[row].Desc);
        label->setFlags(Qt::ItemIsEnabled);
        StringGrid1->setItem(row, 0, label);
        QString value;
        if (DataSource1 && DataSource1->Active())
            value = DataSource1->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1)).AsString();
        StringGrid1->setItem(row, 1, new QTableWidgetItem(value));
    }
    StringGrid1->setVisible(shown > 0);
    LabelNone->setVisible(shown == 0);
}

int TBillingCustomForm::ShownRows() const
{
    return StringGrid1->rowCount();
}

QString TBillingCustomForm::EditMaskOfRow(int row) const
{
    if (row < 0 || row >= FieldCount)
        return {};
    const QString type = m_definitions[row].Type;
    return CustomFieldEditMask(type.isEmpty() ? QChar() : type.at(0).toUpper());
}

void TBillingCustomForm::EditorChanged(int row, const QString &text)
{
    if (!DataSource1 || row < 0 || row >= FieldCount)
        return;
    TTable &bill = *DataSource1;
    if (bill.State() != TDataSetState::Edit && bill.State() != TDataSetState::Insert) {
        try {
            // The first keystroke on a bill that is only being viewed takes the record into edit.
            // If it is held elsewhere, the typed text is not stored.
            bill.Edit();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(QStringLiteral("Billing File in use."), mtError, mbOK);
            return;
        }
    }
    try {
        StoreValue(bill, row, text);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TBillingCustomForm::StoreValue(TTable &bill, int row, const QString &text)
{
    const TDefinition &definition = m_definitions[row];
    const TField field = bill.FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1));
    // Only an upper-case "N" makes a number field.
    if (definition.Type.startsWith(u'N')) {
        // With two decimals "1 234.5" is stored as "1234.50", and text that is no number, such as
        // a lone "-", as "0.00". Without decimals anything but a whole number is stored as "0".
        // Reading and writing both use a point as the decimal sign, whatever the locale.
        QString digits = text;
        digits.remove(u' ');
        digits = digits.left(80);
        if (definition.Decimals > 0) {
            bool ok = false;
            const double value = digits.toDouble(&ok);
            field.SetAsString(QString::asprintf("%.*f", definition.Decimals, ok ? value : 0.0));
        } else {
            bool ok = false;
            const qint64 value = digits.toLongLong(&ok);
            field.SetAsString(QString::number(ok ? value : 0));
        }
    } else {
        field.SetAsString(text);
    }
}
