/*
 * Fills a text template from the current row of a table and from the user's answers, then pastes
 * the result into a memo. InsertTemplate reads the chosen file and passes its lines through
 * ExpandTemplateText to ExpandTemplateLine, which looks up bracketed names with FieldDisplayText
 * and hands tilde markers to the ask callback.
 */
#include "emr/templateline.h"

#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/askform.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextStream>

#include <memory>

namespace {

QString FieldDisplayText(TTable &data, const QString &name)
{
    const TField field = data.FindField(name);
    if (!field.IsValid() || !data.HasRecord())
        return {};
    // Dates go through DateToShortText instead of AsString, and a null date has to be caught
    // before it is converted.
    if (field.Def().Kind == TFieldKind::Date)
        return field.IsNull() ? QString() : DateToShortText(field.AsDate());
    return field.AsString().trimmed();
}

} // namespace

std::optional<QString> AskTemplatePrompt(const QString &prompt)
{
    TAskForm *ask = nullptr;
    CreateLocalisedForm(ask);
    // Deletes the dialog on both return paths; the answer is copied out before that.
    const std::unique_ptr<TAskForm> owner(ask);
    ask->LabelPrompt->setText(prompt);
    if (ExecModalDialog(*ask) != QDialog::Accepted)
        return std::nullopt;
    return ask->EditData->text();
}

QString ExpandTemplateLine(TTable &data, const QString &line, const TTemplatePrompt &ask)
{
    QString result;
    int at = 0;
    while (at < line.size()) {
        const QChar c = line.at(at);
        if (c != QLatin1Char('[') && c != QLatin1Char('~')) {
            result += c;
            ++at;
            continue;
        }
        // A tilde closes itself, so a "[" inside a prompt is part of the prompt. Inserted text is
        // not scanned for markers again.
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('~');
        int end = line.indexOf(close, at + 1);
        // Acts as if the closing character stood just past the end: for "ab[CD" end becomes 5, the
        // name is "CD", and the next position, 6, ends the loop.
        if (end < 0)
            end = line.size();
        const QString name = line.mid(at + 1, end - at - 1);
        if (c == QLatin1Char('[')) {
            result += FieldDisplayText(data, name.trimmed());
        } else if (ask) {
            if (const std::optional<QString> answer = ask(name))
                result += *answer;
        }
        at = end + 1;
    }
    return result;
}

QString ExpandTemplateText(TTable &data, const QStringList &lines, const TTemplatePrompt &ask)
{
    QStringList expanded;
    for (const QString &line : lines)
        expanded << ExpandTemplateLine(data, line, ask);
    return expanded.join(QStringLiteral("\r\n"));
}

bool InsertTemplate(QWidget *parent, QPlainTextEdit *memo, TTable &data,
                    const std::function<bool()> &beginEdit)
{
    TFileDialog dialog(parent, QString(), DataRoot, QStringLiteral("*.tpl"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QFile file(dialog.selectedFiles().constFirst());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    const QString text = ExpandTemplateText(data, lines);
    // The record goes into edit only once there is text to insert, so a cancelled dialog or an
    // empty template leaves it alone. A null beginEdit counts as consent.
    if (text.isEmpty() || (beginEdit && !beginEdit()))
        return false;
    memo->setFocus();
    QApplication::clipboard()->setText(text);
    // Pasting replaces a selection in the memo, if there is one.
    memo->paste();
    return true;
}
