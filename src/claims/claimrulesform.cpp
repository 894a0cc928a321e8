/*
 * Lets the user edit the check rules of one claim form in a grid and hands them to the caller for
 * a validation run. The model turns stored field names and operator codes into labels and captions
 * on the way out and back again on the way in, while the delegates offer pick lists for the same
 * cells. The window owns its own Lookup cursor, ranged on the current form code, and grid, model
 * and handlers work on that cursor's row. A row being typed is posted or cancelled before the
 * cursor's selection is read, replaced or moved.
 */
#include "claims/claimrulesform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/gridpainter.h"
#include "framework/helpfile.h"
#include "framework/messagedlg.h"
#include "framework/translation.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <functional>
#include <QVBoxLayout>

namespace {

// These numbers index the field list DESC1 to DESC4 given to the model in the constructor, so both
// must keep the same order.
enum { ColFile, ColField, ColOperator, ColValue };

// The grid shows a rule's field by its display label and its operator by its caption, and
// stores what was typed as the stored name and operator code.
class TRulesModel : public TDataGridModel
{
public:
    using TDataGridModel::TDataGridModel;

    // The edit role is translated like the display role, so a cell opens with the caption the user
    // saw and not the stored code: "=" opens as "equal to". An operator without a caption shows as
    // an empty cell.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role == Qt::DisplayRole || role == Qt::EditRole)
            && (index.column() == ColField || index.column() == ColOperator)) {
            const QString stored = TDataGridModel::data(index, role).toString();
            if (index.column() == ColOperator)
                return ClaimRuleOperatorCaption(stored);
            return ClaimRuleFieldLabel(FileOfRow(index.row()), stored);
        }
        return TDataGridModel::data(index, role);
    }

    // Reads through the base class, so it returns the file word as stored, which the label lookup
    // needs.
    QString FileOfRow(int row) const
    {
        return TDataGridModel::data(index(row, ColFile), Qt::DisplayRole).toString();
    }

protected:
    // The reverse of data(): the typed caption or label becomes the stored code or name before the
    // base class writes it. A caption that matches none, such as a mistyped one, stores an empty
    // operator.
    void StoreText(int column, const QString &text) override
    {
        if (column == ColOperator) {
            TDataGridModel::StoreText(column, ClaimRuleOperatorOfCaption(text));
            return;
        }
        if (column == ColField) {
            const QString file =
                Table()->FieldByName(QStringLiteral("DESC1")).AsString();
            // Labels belong to a file, so a field typed in a row without a known file word is
            // dropped and the cell keeps its old content. The file has to be filled in first.
            if (!ClaimRuleFileKnown(file))
                return;
            TDataGridModel::StoreText(column, ClaimRuleFieldOfText(file, text.trimmed()));
            return;
        }
        TDataGridModel::StoreText(column, text);
    }
};

// The pick-list cells: an editable list whose entries depend on the row.
class TPickDelegate : public QStyledItemDelegate
{
public:
    using TItems = std::function<QStringList(int row)>;
    TPickDelegate(TItems items, QObject *parent)
        : QStyledItemDelegate(parent), m_items(std::move(items))
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        // Free text stays possible, because a rule may name a field that is not in the list.
        // NoInsert keeps such text from being added to the list itself.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(m_items(index.row()));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The text is set directly instead of an entry being chosen, so a stored value that the
        // list lacks is still shown and survives an edit without changes.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
    }

private:
    TItems m_items;
};

} // namespace

// The table exists before the body runs, because the model made there takes a raw pointer to it.
// It is opened at the end, once the grid and its handlers are connected.
TClaimRulesForm::TClaimRulesForm(QWidget *parent)
    : QDialog(parent), TableRules(std::make_unique<TTable>())
{
    setObjectName(QStringLiteral("ClaimRulesForm"));
    setWindowTitle(TranslateText(QStringLiteral("Claim Rules")));

    EditForm = new QLineEdit(this);
    EditForm->setObjectName(QStringLiteral("EditForm"));
    EditForm->setReadOnly(true);

    auto *model = new TRulesModel(TableRules.get(),
                                  {QStringLiteral("DESC1"), QStringLiteral("DESC2"),
                                   QStringLiteral("DESC3"), QStringLiteral("DESC4")},
                                  this);
    DSRules = model;
    DSRules->SetColumnTitle(ColFile, TranslateText(QStringLiteral("File Name")));
    DSRules->SetColumnTitle(ColField, TranslateText(QStringLiteral("Field Name")));
    DSRules->SetColumnTitle(ColOperator, TranslateText(QStringLiteral("Operator")));
    DSRules->SetColumnTitle(ColValue, TranslateText(QStringLiteral("Value")));
    GridRules = new TDataGrid(this);
    GridRules->setObjectName(QStringLiteral("GridRules"));
    GridRules->setModel(DSRules);
    GridRules->setItemDelegateForColumn(
        ColFile, new TPickDelegate([](int) { return ClaimRuleFileWords(); }, GridRules));
    // The field list follows the row's file, so it is built each time a cell opens.
    GridRules->setItemDelegateForColumn(
        ColField, new TPickDelegate(
                      [this](int) {
                          return ClaimRuleFieldPickList(
                              TableRules->FieldByName(QStringLiteral("DESC1")).AsString());
                      },
                      GridRules));
    GridRules->setItemDelegateForColumn(
        ColOperator,
        new TPickDelegate([](int) { return ClaimRuleOperatorCaptions(); }, GridRules));
    // The grid's own posting goes through PostRule, which fills in the two key fields the grid
    // does not show.
    GridRules->OnPostRow = [this] { return PostRule(); };

    const auto button = [this](const char *caption, const char *name) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ButtonValidate = button("&Validate Claims", "ButtonValidate");
    ButtonDefault = button("Set to &Default", "ButtonDefault");
    ButtonDelete = button("&Delete Record", "ButtonDelete");
    ButtonCancel = button("&Cancel", "ButtonCancel");
    ButtonHelp = button("&Help", "ButtonHelp");

    auto *top = new QFormLayout;
    top->addRow(TranslateText(QStringLiteral("Insurance Form")), EditForm);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {ButtonValidate, ButtonDefault, ButtonDelete})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GridRules, 1);
    layout->addLayout(buttons);
    resize(620, 400);

    connect(ButtonValidate, &QPushButton::clicked, this, &TClaimRulesForm::ButtonValidateClick);
    connect(ButtonDefault, &QPushButton::clicked, this, &TClaimRulesForm::ButtonDefaultClick);
    connect(ButtonDelete, &QPushButton::clicked, this, &TClaimRulesForm::ButtonDeleteClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TClaimRulesForm::ButtonCancelClick);
    ConnectHelpButton(ButtonHelp);

    // The window works on a cursor of its own with the settings of the shared Lookup table, so its
    // range and row do not move the shared one.
    CloneTableSettings(*TableRules, *FileForm->Lookup);
    TableRules->Open();
    SelectClaimRules(*TableRules, QString());
}

TClaimRulesForm::~TClaimRulesForm()
{
    // The grid and its model read the table: they go before it.
    delete GridRules;
    delete DSRules;
    TableRules->Close();
}

void TClaimRulesForm::SetFormCode(const QString &code)
{
    EditForm->setText(code);
    // A half-typed row is cancelled, not posted: EditForm already holds the new code, and PostRule
    // would store the row under the wrong form.
    if (TableRules->Active() && TableRules->State() != TDataSetState::Browse)
        GridRules->CancelRow();
    SelectClaimRules(*TableRules, code);
}

QString TClaimRulesForm::FormCode() const
{
    return EditForm->text().trimmed();
}

// Returns true on both paths, so a dropped row counts as dealt with and the grid can move on. A
// failing Post leaves by its exception.
bool TClaimRulesForm::PostRule()
{
    TTable &rules = *TableRules;
    const QString code = FormCode();
    if (code.isEmpty()) {
        // A rule belongs to a form; without one it is dropped without a word.
        rules.Cancel();
        return true;
    }
    // CODE and TYPE have no column in the grid. Without them the new row would fall outside the
    // range that selects the form's rules.
    rules.FieldByName(QStringLiteral("CODE")).SetAsString(code);
    rules.FieldByName(QStringLiteral("TYPE")).SetAsString(QString::number(ClaimRuleType));
    rules.Post();
    return true;
}

// True when nothing is pending; otherwise the answer of the grid, which calls PostRule.
bool TClaimRulesForm::PostPending()
{
    if (TableRules->Active() && TableRules->State() != TDataSetState::Browse)
        return GridRules->PostRow();
    return true;
}

void TClaimRulesForm::ButtonValidateClick()
{
    // The row still being typed is stored first, or it would be absent from the lists read next.
    if (!PostPending())
        return;
    Rules = ReadClaimRules(*TableRules);
    done(ValidateResult);
}

void TClaimRulesForm::ButtonDefaultClick()
{
    if (TableRules->State() != TDataSetState::Browse)
        GridRules->CancelRow();
    try {
        SetDefaultClaimRules(*TableRules, FormCode());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TClaimRulesForm::ButtonDeleteClick()
{
    // An empty selection has nothing to delete, but a new row not yet stored counts as something
    // and goes on to the question.
    if (!TableRules->HasRecord() && TableRules->State() != TDataSetState::Insert) {
        QApplication::beep();
        return;
    }
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    try {
        if (TableRules->State() != TDataSetState::Browse)
            GridRules->CancelRow();
        if (TableRules->HasRecord())
            TableRules->Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Despite its caption, leaving this way stores the row in progress. The result of the post is not
// looked at, and the window closes with 0, which differs from ValidateResult.
void TClaimRulesForm::ButtonCancelClick()
{
    PostPending();
    done(0);
}
