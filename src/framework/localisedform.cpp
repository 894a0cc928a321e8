#include "framework/localisedform.h"

#include "data/globals.h"
#include "framework/defaultform.h"
#include "framework/formcomponents.h"
#include "framework/formglobals.h"
#include "framework/mainwindowservices.h"
#include "framework/maskedit.h"
#include "framework/translateform.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

namespace {

const char *const TagProperty = "Tag";
constexpr int KeepOwnLookTag = 99;

// Labels, buttons and boxes take the override with their style rule; the rest of the
// override concerns only the font name and size.
bool TakesStyledFont(const QWidget *widget)
{
    return qobject_cast<const QLabel *>(widget) || qobject_cast<const QAbstractButton *>(widget)
        || qobject_cast<const QGroupBox *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QTabWidget *>(widget)
        || TabWidgetOfPage(widget);
}

QFont OverrideFont(QFont font)
{
    font.setFamily(FontOverrideName);
    font.setPointSize(FontOverrideSize);
    return font;
}

void ApplyStyledFont(QWidget *widget)
{
    QFont font = OverrideFont(widget->font());
    const QString name = FontOverrideName.toUpper();
    if (name != QLatin1String("ARIAL") && name != QLatin1String("MS SAN SERIF")) {
        font.setBold(false);
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
    }
    const bool exactlyBold =
        font.bold() && !font.italic() && !font.underline() && !font.strikeOut();
    if (LinuxMode && exactlyBold)
        font.setPointSize(FontOverrideSize + 1);
    widget->setFont(font);
}

// A plain QFrame is what the system's windows use as a panel; QLabel, scroll areas and
// the like are frames too but are not panels.
bool IsPanel(const QWidget *widget)
{
    return widget->metaObject() == &QFrame::staticMetaObject
        || qobject_cast<const QGroupBox *>(widget);
}

void ApplyEditMask(TMaskEdit *edit)
{
    QString mask;
    if (edit->EditMask().contains(u'/'))
        mask = DateEditMask;
    else if (edit->EditMask().contains(u'('))
        mask = PhoneEditMask;
    else
        return;
    // A new mask is not a change the window's handlers should see.
    const QSignalBlocker blocker(edit);
    edit->SetEditMask(mask);
}

// The "+" and "-" buttons beside a date edit step it a day: they show arrows, never the
// calendar that their date hint would otherwise give them.
bool ShowDateStepArrow(QToolButton *button)
{
    const QString text = button->text();
    if ((text != u"+" && text != u"-")
        || !button->toolTip().contains(QLatin1String("date"), Qt::CaseInsensitive))
        return false;
    if (button->arrowType() == Qt::NoArrow)
        button->setArrowType(text == u"+" ? Qt::UpArrow : Qt::DownArrow);
    return true;
}

void ApplyGlyph(QToolButton *button)
{
    // A button that draws an arrow is a step button: a picture would hide what it does.
    if (button->arrowType() != Qt::NoArrow)
        return;
    const TMainWindowServices &services = MainWindowServices();
    const QString hint = button->toolTip().toUpper();
    QAbstractButton *source = nullptr;
    if (hint.contains(QLatin1String("DATE")))
        source = services.DateButton;
    else if (hint.contains(QLatin1String("BROWSE")) || hint.contains(QLatin1String("LIST"))
             || hint.contains(QLatin1String("SELECT")))
        source = services.ListButton;
    if (source)
        button->setIcon(source->icon());
}

} // namespace

int ComponentTag(const QObject *component)
{
    return component ? component->property(TagProperty).toInt() : 0;
}

void SetComponentTag(QObject *component, int tag)
{
    if (component)
        component->setProperty(TagProperty, tag);
}

void ApplyFormFont(QWidget *window)
{
    if (FontOverrideSize == 0)
        FontOverrideSize = 8;
    if (FontOverrideName.isEmpty() || !window)
        return;
    const QList<QWidget *> components = FormComponents(window);
    for (QWidget *widget : components) {
        if (TakesStyledFont(widget)) {
            ApplyStyledFont(widget);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            edit->setFont(OverrideFont(edit->font()));
            if (StdControlHeight > 0)
                edit->setFixedHeight(StdControlHeight);
        } else if (auto *grid = qobject_cast<QTableView *>(widget)) {
            grid->setFont(OverrideFont(grid->font()));
            // A string grid has no separate title font.
            if (!qobject_cast<QTableWidget *>(grid))
                grid->horizontalHeader()->setFont(OverrideFont(grid->horizontalHeader()->font()));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            combo->setFont(OverrideFont(combo->font()));
        }
    }
}

void PrepareFontOverride()
{
    if (LinuxMode && FontOverrideName.isEmpty()) {
        FontOverrideName = QStringLiteral("Arial");
        FontOverrideSize = 8;
    }
}

void ApplyFormConventions(QWidget *window)
{
    if (!window)
        return;
    if (!FontOverrideName.isEmpty())
        ApplyFormFont(window);

    const QList<QWidget *> components = FormComponents(window);
    for (QWidget *widget : components) {
        // There is no skin: a panel on a tab page shows the page's themed background.
        if (IsPanel(widget) && ComponentTag(widget) != KeepOwnLookTag
            && TabWidgetOfPage(widget->parentWidget()))
            widget->setAutoFillBackground(false);

        if (auto *edit = qobject_cast<TMaskEdit *>(widget)) {
            ApplyEditMask(edit);
            if (!edit->EditMask().trimmed().isEmpty() && !edit->OnMouseUp)
                edit->OnMouseUp = &TDefaultForm::MaskEdit1MouseUp;
        }

        if (auto *button = qobject_cast<QToolButton *>(widget)) {
            if (!ShowDateStepArrow(button) && HighResGlyphs)
                ApplyGlyph(button);
        }
    }

    TranslateForm(window);

    const QIcon icon = MainWindowIcon();
    if (!icon.isNull()) {
        window->setWindowIcon(icon);
        if (QMdiSubWindow *frame = MdiSubWindowOf(window))
            frame->setWindowIcon(icon);
    }
}

void DiscardWindow(QWidget *window)
{
    if (QMdiSubWindow *frame = MdiSubWindowOf(window))
        delete frame;
    else
        delete window;
}
