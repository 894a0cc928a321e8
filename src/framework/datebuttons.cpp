#include "framework/datebuttons.h"

#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

QWidget *DateEditWithButtons(QLineEdit *edit, const std::function<bool()> &ready,
                             const std::function<void()> &taken, bool reversed)
{
    auto *row = new QWidget(edit->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    edit->setParent(row);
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
    QObject::connect(pick, &QToolButton::clicked, edit, [edit, ready, done] {
        if (ready && !ready())
            return;
        edit->setFocus();
        QString text = DateEditText(edit);
        try {
            PickDate(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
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
    for (const auto &[suffix, name] : names) {
        if (auto *button = row->findChild<QToolButton *>(base + suffix))
            button->setObjectName(name);
    }
}
