/*
 * Turns a phone number into a modem call and shows how it went. InstallDialer registers a handler
 * that creates the window on first use and passes each number to DialPhone. That call takes the
 * area code, line prefix and modem from the practice record and puts the progress text or the
 * error in Label1.
 */
#include "exchange/dialform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "exchange/dialstring.h"
#include "framework/dialphone.h"
#include "framework/localisedform.h"
#include "framework/namedwidgets.h"
#include "platform/modemdialer.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDialForm *DialerForm = nullptr;

namespace {

const QString kInProgress =
    QStringLiteral("Call in porgress. Press the button to disconnect the modem.");

QString FirmText(const char *field)
{
    // With the practice table closed, each setting reads as empty.
    TTable &firm = *PracticeData().Firm;
    return firm.Active() ? firm.FieldByName(QLatin1String(field)).AsString().trimmed()
                         : QString();
}

} // namespace

TDialForm::TDialForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialForm"));
    setWindowTitle(QStringLiteral("Dialer"));
    Label1 = Named<QLabel>(this, "Label1");
    Label1->setText(kInProgress);
    Button1 = NamedButton(this, "Button1", QStringLiteral("&Disconnect"));
    m_dialer = new TModemDialer(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    connect(Button1, &QPushButton::clicked, this, &TDialForm::Button1Click);
}

TDialForm::~TDialForm()
{
    // The handler in InstallDialer tests this pointer, so clearing it makes the next call build a
    // new window instead of using a destroyed one.
    if (DialerForm == this)
        DialerForm = nullptr;
}

void TDialForm::DialPhone(const QString &number)
{
    show();
    raise();
    const QString digits =
        BuildDialString(number, FirmText("AREA_CODE"), FirmText("LINE_OUT"));
    if (digits.isEmpty()) {
        // Nothing is dialed; the window must not claim a call.
        Label1->setText(QStringLiteral("This number cannot be dialed."));
        return;
    }
    const QString error = m_dialer->Dial(FirmText("MODEM"), digits);
    // Set for both outcomes, because the window is reused and may still show the previous call's
    // error.
    Label1->setText(error.isEmpty() ? kInProgress : error);
}

void TDialForm::Button1Click()
{
    m_dialer->HangUp();
    close();
}

void InstallDialer()
{
    SetDialPhone([](const QString &phone) {
        if (!DialerForm)
            CreateLocalisedForm(DialerForm);
        DialerForm->DialPhone(phone);
    });
}
