#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QWidget;
class TTable;

// Asks the answer to one template prompt; none when the user does not answer with OK.
using TTemplatePrompt = std::function<std::optional<QString>(const QString &prompt)>;

// The "Template Prompt" dialog, once per call.
std::optional<QString> AskTemplatePrompt(const QString &prompt);

// One line of a text template (*.tpl) filled from the current row of data: "[FIELD]" becomes
// the field's display text (nothing when the table has no such field), "~prompt~" the answer
// asked for it (nothing without one). A marker without its closing character runs to the end
// of the line. Every prompt is asked, even one asked before on the line.
QString ExpandTemplateLine(TTable &data, const QString &line,
                           const TTemplatePrompt &ask = AskTemplatePrompt);

// Every line of a template expanded and joined by CR LF.
QString ExpandTemplateText(TTable &data, const QStringList &lines,
                           const TTemplatePrompt &ask = AskTemplatePrompt);

// "Insert &Template": a template file picked in the data root, expanded against data and
// typed into memo at its caret (through the clipboard, which keeps the text). beginEdit puts
// the record into edit first; false stops. False when nothing was inserted.
bool InsertTemplate(QWidget *parent, QPlainTextEdit *memo, TTable &data,
                    const std::function<bool()> &beginEdit);
