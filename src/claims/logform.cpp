/*
 * Shows a log text in a read-only memo and prints it on request. ShowLogText is the entry: it
 * keeps the text as given, fills the memo with a copy, lets FitToText choose width and wrapping,
 * and then shows the form. Printing takes its lines from the memo, not from LogText.
 */
#include "claims/logform.h"

#include "framework/dialogseam.h"
#include "framework/messagedlg.h"
#include "framework/systemroutines.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TLogForm::TLogForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(TranslateText(QStringLiteral("Remittance Log")));
    // The form frees itself when closed, so it must be created with new, and a pointer to it must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    ButtonOK = new QPushButton(TranslateText(QStringLiteral("&OK")), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonPrint = new QPushButton(TranslateText(QStringLiteral("&Print")), this);
    ButtonPrint->setObjectName(QStringLiteral("ButtonPrint"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonPrint);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonPrint, &QPushButton::clicked, this, &TLogForm::ButtonPrintClick);
    resize(600, 400);
}

void TLogForm::ButtonPrintClick()
{
    // toPlainText breaks only at real line ends, so lines wrapped on the screen are still printed
    // as single lines.
    PrintStrings(Memo1->toPlainText().split(u'\n'));
}

void TLogForm::FitToText()
{
    // A held claim's line ends with the reason it was held: the window opens wide enough for
    // the longest line, and where the screen is not, the lines wrap rather than run off it.
    const QFontMetrics metrics(Memo1->font());
    int widest = 0;
    const QStringList lines = Memo1->toPlainText().split(u'\n');
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // What the window needs besides the text: frame and document margin on both sides, the
    // vertical scroll bar whether shown or not, the layout's margins and one spare character.
    const int margins = 2 * (Memo1->frameWidth() + int(Memo1->document()->documentMargin()) + 1)
                        + Memo1->verticalScrollBar()->sizeHint().width()
                        + layout()->contentsMargins().left() + layout()->contentsMargins().right()
                        + metrics.averageCharWidth();
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // Leaves 40 pixels of the screen free. With no screen known, room is 0, which the test below
    // takes as no limit.
    const int room = shown ? shown->availableGeometry().width() - 40 : 0;
    const int wanted = widest + margins;
    const bool fits = room <= 0 || wanted <= room;
    Memo1->setLineWrapMode(fits ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // The window never gets narrower here than it is unless the screen limit says nothing of it:
    // at 600 wide, a wanted width of 950 opens at 950 where room is 1880, but at 760 with wrapped
    // lines where room is 760.
    resize(std::max(width(), fits ? wanted : room), height());
}

void ShowLogText(TLogForm *form, const QString &text, bool modal)
{
    form->LogText = text;
    QString shown = text;
    // Only the memo's copy loses its carriage returns; LogText keeps them.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    form->Memo1->setPlainText(shown);
    // Must follow setPlainText, since it measures the memo's text, and come before showing, so
    // that the window opens at its final size.
    form->FitToText();
    if (modal)
        ExecModalDialog(*form);
    else
        form->show();
}
