/*
 * Asks for a search text and its replacement, and works out the new text for one translation. The
 * two halves meet only in TReplaceRequest: after ShowModal answers ResultOk the caller takes
 * Request() and passes it to ReplacedTranslation for each row. That function touches no widget and
 * no table, so storing the result is up to the caller.
 */
#include "shell/replaceform.h"
#include "framework/dialogseam.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Only plain A to Z count, so a digit, a hyphen or an accented letter beside a match is taken as
// the end of a word.
bool IsAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

// No value means "leave the row", while an empty string is a real result, reached when the
// replacement is blank. With CompleteText set, WholeWords is not looked at.
std::optional<QString> ReplacedTranslation(const QString &translation,
                                           const TReplaceRequest &request)
{
    const QString search = request.Search.trimmed();
    if (search.isEmpty())
        return std::nullopt;
    const QString replacement = request.Replace.trimmed();
    const QString text = translation.trimmed();
    if (request.CompleteText) {
        if (text.compare(search, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return replacement;
    }
    const qsizetype at = text.indexOf(search, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = at + search.size();
    // The bounds are tested first because a match at either end has no neighbour there. In "Paid
    // bill", "bill" gives at 5 and end 9, the text's length, so only the blank before it is
    // checked; with "invoice" the result is "Paid invoice".
    if (request.WholeWords
        && ((at > 0 && IsAsciiLetter(text.at(at - 1)))
            || (end < text.size() && IsAsciiLetter(text.at(end)))))
        return std::nullopt;
    return text.left(at) + replacement + text.mid(end);
}

TReplaceForm::TReplaceForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReplaceForm"));
    setWindowTitle(QStringLiteral("Replace Translated Words"));
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    EditReplace = new QLineEdit(this);
    EditReplace->setObjectName(QStringLiteral("EditReplace"));
    CheckBoxComplete = new QCheckBox(QStringLiteral("Complete Text Only"), this);
    CheckBoxComplete->setObjectName(QStringLiteral("CheckBoxComplete"));
    CheckBoxWord = new QCheckBox(QStringLiteral("Whole Words Only"), this);
    CheckBoxWord->setObjectName(QStringLiteral("CheckBoxWord"));
    BitBtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Search for:"), EditSearch);
    fields->addRow(QStringLiteral("Replace with:"), EditReplace);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(CheckBoxComplete);
    layout->addWidget(CheckBoxWord);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        // ShowModal answers this field and not QDialog's own result code. Cancel goes through
        // reject() and leaves it at 0.
        ModalResult = ResultOk;
        accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TReplaceForm::ShowModal()
{
    // Cleared for each showing, so an earlier OK does not carry over.
    ModalResult = 0;
    ExecModalDialog(*this);
    return ModalResult;
}

TReplaceRequest TReplaceForm::Request() const
{
    // The values are matched to the struct by position: swapping the two texts or the two flags
    // would still compile. The texts are passed untrimmed.
    return {EditSearch->text(), EditReplace->text(), CheckBoxComplete->isChecked(),
            CheckBoxWord->isChecked()};
}
