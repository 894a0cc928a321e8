/*
 * Puts a window into the chosen language by replacing its texts in place. TranslateForm walks the
 * widgets from FormComponents once, picks a branch by widget class and leaves combo boxes, memos
 * and grids to helpers; the window's actions follow. TranslateText reads the translation table and
 * may add to it, so that table must be open before a window is passed in. A second run on the same
 * window would look up texts that are already translated.
 */
#include "framework/translateform.h"

#include "data/globals.h"
#include "data/views/tablemodel.h"
#include "framework/formcomponents.h"
#include "framework/formglobals.h"
#include "framework/messagedlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

namespace {

// There is no system fonts folder with a narrow font to prefer, so the translation font
// is the override font; an empty name leaves fonts as they are.
void SetTranslationFont(QWidget *widget, bool plain)
{
    // When no style is cleared and no override name is set, setFont is not called at all, so the
    // widget goes on following the font of its parent.
    QFont font = widget->font();
    if (!FontOverrideName.isEmpty())
        font.setFamily(FontOverrideName);
    if (plain) {
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
    }
    if (plain || !FontOverrideName.isEmpty())
        widget->setFont(font);
}

// The key under which a memo's long text is kept: the window's name up to an underscore
// (so that a second instance, "PatientForm_1", shares the first one's texts) and the
// memo's name.
QString MemoKey(const QWidget *window, const QWidget *memo)
{
    QString windowName = window->objectName();
    // An underscore at index 0 or 1 does not count, which keeps a very short name whole.
    // "PatientForm_1" is cut at index 11, and with a memo "Memo1" the key is "PatientFormMemo1".
    const qsizetype underscore = windowName.indexOf(u'_');
    if (underscore >= 2)
        windowName.truncate(underscore);
    return windowName.trimmed() + memo->objectName().trimmed();
}

void TranslateCombo(QComboBox *combo)
{
    // Translating the items is not a choice the window's handlers should see.
    const QSignalBlocker blocker(combo);
    // Items change their text in place, so their indexes and data stay valid, but code that
    // compares currentText sees the translated words.
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        if (!item.trimmed().isEmpty())
            combo->setItemText(i, TranslateText(item));
    }
}

void TranslateMemo(QWidget *window, QWidget *memo, const QString &text,
                   const std::function<void(const QString &)> &setText)
{
    // The memo's own text only decides whether there is anything to translate; the lookup goes by
    // key, since long text would not fit the key field of the table. isHidden, unlike a test of
    // isVisible, stays false for a memo whose window is merely not shown yet.
    SetTranslationFont(memo, false);
    if (!memo->isHidden() && !text.trimmed().isEmpty())
        setText(TranslateText(MemoKey(window, memo)));
}

void TranslateGrid(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    if (!FontOverrideName.isEmpty()) {
        QFont font = header->font();
        font.setFamily(FontOverrideName);
        header->setFont(font);
    }
    // Only a TTableModel has column titles that can be set here; a grid over another model keeps
    // its titles and gets at most the font.
    auto *model = qobject_cast<TTableModel *>(grid->model());
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(); ++column)
        model->SetColumnTitle(column, TranslateText(model->ColumnTitle(column)));
}

} // namespace

void TranslateForm(QWidget *window)
{
    if (LanguageName.isEmpty() || !window)
        return;
    window->setWindowTitle(TranslateText(window->windowTitle()));

    const QList<QWidget *> components = FormComponents(window);
    // None of the classes tested here derives from another, so their order is free. A branch for a
    // class derived from one of them must stand before its base class, or it is not reached.
    for (QWidget *widget : components) {
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            TranslateCombo(combo);
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            SetTranslationFont(label, true);
            label->setText(TranslateText(label->text()));
        } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            check->setText(TranslateText(check->text()));
            SetTranslationFont(check, true);
        } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            radio->setText(TranslateText(radio->text()));
        } else if (auto *tool = qobject_cast<QToolButton *>(widget)) {
            tool->setText(TranslateText(tool->text()));
            tool->setToolTip(TranslateText(tool->toolTip()));
            SetTranslationFont(tool, false);
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            SetTranslationFont(button, false);
            button->setText(TranslateText(button->text()));
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            group->setTitle(TranslateText(group->title()));
        } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            SetTranslationFont(tabs, false);
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, TranslateText(tabs->tabText(i)));
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            TranslateMemo(window, plain, plain->toPlainText(),
                          [plain](const QString &text) { plain->setPlainText(text); });
        } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
            // The result is set as plain text, so formatting that the rich text had is lost when
            // it is translated.
            TranslateMemo(window, rich, rich->toPlainText(),
                          [rich](const QString &text) { rich->setPlainText(text); });
        } else if (auto *grid = qobject_cast<QTableView *>(widget)) {
            TranslateGrid(grid);
        }
    }

    const QList<QAction *> actions = FormActions(window);
    for (QAction *action : actions) {
        if (!action->isSeparator())
            action->setText(TranslateText(action->text()));
    }
}
