/*
 * Builds the small buttons beside a date edit and ties them to the shared date routines: a
 * calendar button that opens the picker, and spin buttons that step a day. In a row made by
 * DateEditWithButtons a click runs from the ready check, where one is given, through the change of
 * the edit's text to the taken callback. The buttons' object names are derived from the edit's
 * own, so the edit must be named before they are made and keep that name until NameDateButtons has
 * looked them up.
 */
#include "framework/datebuttons.h"

#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>

namespace {

// The narrowest the edit may become and still show a whole date: a row squeezed by its
// window gives way in its other fields, not under the calendar button.
int WholeDateWidth(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QFontMetrics metrics = edit->fontMetrics();
    const QMargins margins = edit->textMargins();
    // The edit keeps two pixels free on either side of its text, and one for the caret.
    const int text = metrics.horizontalAdvance(DateToShortText(QDate(2008, 12, 28))) + 2 * 2 + 1
                     + margins.left() + margins.right();
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), edit)
        .width();
}

} // namespace

QWidget *DateEditWithButtons(QLineEdit *edit, const std::function<bool()> &ready,
                             const std::function<void()> &taken, bool reversed)
{
    // The row goes under the edit's present parent, which must be read before the edit itself
    // moves into the row below.
    auto *row = new QWidget(edit->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit->setParent(row);
    // A wider minimum set beforehand is kept; the width of a date only raises a smaller one.
    edit->setMinimumWidth(std::max(edit->minimumWidth(), WholeDateWidth(edit)));
    layout->addWidget(edit);
    const auto tool = [&](const QString &suffix) {
        auto *button = new QToolButton(row);
        button->setObjectName(edit->objectName() + suffix);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        return button;
    };
    QToolButton *pick = tool(QStringLiteral("Pick"));
    pick->setText(QStringLiteral("..."));
    pick->setToolTip(TranslateText(QStringLiteral("Select date [F5]")));
    QToolButton *up = tool(QStringLiteral("Up"));
    up->setArrowType(Qt::UpArrow);
    QToolButton *down = tool(QStringLiteral("Down"));
    down->setArrowType(Qt::DownArrow);

    const auto done = [taken] {
        if (taken)
            taken();
    };
    // The edit is the context object, so the connection ends with it and the captured pointer is
    // not used after it is gone. The callbacks are captured by value, since the references passed
    // in may not outlive this call.
    QObject::connect(pick, &QToolButton::clicked, edit, [edit, ready, done] {
        if (ready && !ready())
            return;
        edit->setFocus();
        QString text = DateEditText(edit);
        try {
            // The picker works on a copy, so a text it refuses leaves the edit as it was.
            PickDate(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
        // Choosing the day already shown counts as no change, so taken is not called.
        if (text == DateEditText(edit))
            return;
        // As typed, so that a binder over the edit takes the date as the user's change.
        edit->selectAll();
        edit->insert(text);
        done();
    });
    const auto step = [edit, ready, done](bool forward) {
        if (ready && !ready())
            return;
        if (forward ? DateEditNextDay(edit) : DateEditPrevDay(edit))
            done();
    };
    QObject::connect(up, &QToolButton::clicked, edit, [step, reversed] { step(!reversed); });
    QObject::connect(down, &QToolButton::clicked, edit, [step, reversed] { step(reversed); });
    return row;
}

void NameDateButtons(QWidget *row, const QLineEdit *edit, const QString &calendar,
                     const QString &spin)
{
    const QString base = edit->objectName();
    const QString up = QStringLiteral("Up");
    const QString down = QStringLiteral("Down");
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("Pick"), calendar}, {up, spin + up}, {down, spin + down}};
    // Each button is looked up by the name DateEditWithButtons gave it, and a name not found is
    // passed over. With an edit "DateEdit1" and spin "Spin1", "DateEdit1Up" becomes "Spin1Up".
    for (const auto &[suffix, name] : names) {
        if (auto *button = row->findChild<QToolButton *>(base + suffix))
            button->setObjectName(name);
    }
}

std::pair<QToolButton *, QToolButton *> DateSpinButtons(QLineEdit *edit)
{
    // Cuts off the first eight characters without looking at them: "MaskEditFrom" leaves "From",
    // which gives "SpinButtonUpFrom".
    const QString suffix = edit->objectName().mid(int(qstrlen("MaskEdit")));
    auto *up = new QToolButton;
    up->setObjectName(QStringLiteral("SpinButtonUp") + suffix);
    up->setText(QStringLiteral("+"));
    up->setToolTip(TranslateText(QStringLiteral("Select previous/next date [+/-]")));
    auto *down = new QToolButton;
    down->setObjectName(QStringLiteral("SpinButtonDown") + suffix);
    down->setText(QStringLiteral("-"));
    down->setToolTip(up->toolTip());
    QObject::connect(up, &QToolButton::clicked, edit, [edit] { DateEditNextDay(edit); });
    QObject::connect(down, &QToolButton::clicked, edit, [edit] { DateEditPrevDay(edit); });
    return {up, down};
}
