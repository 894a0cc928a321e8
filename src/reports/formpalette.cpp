/*
 * Offers three toggle buttons that decide which kind of item the next click on the designer's page
 * adds. At most one stays down, and none down is a valid state too. The buttons' checked states
 * are the only record of the choice: Chosen reads them and Release clears them.
 */
#include "reports/formpalette.h"

#include "framework/namedwidgets.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TFormPalette::TFormPalette(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormPalette"));
    setWindowTitle(tr("Components"));
    ButtonText = NamedToolButton(this, "ButtonText", tr("Text and Data Fields"),
                                 tr("Text and Data Fields"));
    ButtonBox = NamedToolButton(this, "ButtonBox", tr("Lines and Boxes"), tr("Lines and Boxes"));
    ButtonImage = NamedToolButton(this, "ButtonImage", tr("Images"), tr("Images"));
    auto *layout = new QVBoxLayout(this);
    for (QToolButton *button : {ButtonText, ButtonBox, ButtonImage}) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(button);
        // Pressing Images while Lines and Boxes is down raises the latter. That fires this handler
        // again with down false, which returns at once, so the calls do not go round in circles.
        connect(button, &QToolButton::toggled, this, [this, button](bool down) {
            if (!down)
                return;
            for (QToolButton *other : {ButtonText, ButtonBox, ButtonImage})
                if (other != button)
                    other->setChecked(false);
        });
    }
    for (const QString &note : {tr("Right click on the form "), tr("you are designing for "),
                                tr("more options.")})
        layout->addWidget(new QLabel(note, this));
}

// Empty when no button is down, so callers must test the result before using the kind.
std::optional<TDesignItemKind> TFormPalette::Chosen() const
{
    if (ButtonText->isChecked())
        return TDesignItemKind::Label;
    if (ButtonBox->isChecked())
        return TDesignItemKind::Shape;
    if (ButtonImage->isChecked())
        return TDesignItemKind::Image;
    return std::nullopt;
}

void TFormPalette::Release()
{
    // Raising a button does not press another, so Chosen is empty afterwards.
    for (QToolButton *button : {ButtonText, ButtonBox, ButtonImage})
        button->setChecked(false);
}
