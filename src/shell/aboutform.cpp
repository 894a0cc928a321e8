/*
 * Builds the version dialog and fills it from the run's mode flags and the stored settings. The
 * constructor lays out the controls and sets the fixed texts; each show passes through FormShow,
 * which writes the version and options lines and decides whether the updates button appears. That
 * button and its click handler both rely on one check of the stored address, so a rejected address
 * hides the button and opens nothing.
 */
#include "shell/aboutform.h"

#include "data/globals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

QString VersionOptionsText(bool clientServer, bool linuxMode)
{
    // The list puts the separator between entries only: both flags give "Client/Server,  Linux",
    // one flag gives its word alone.
    QStringList options;
    if (clientServer)
        options << QStringLiteral("Client/Server");
    if (linuxMode)
        options << QStringLiteral("Linux");
    return options.join(QStringLiteral(",  "));
}

QString UpdatesAddress()
{
    const QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
    // Strict parsing turns a malformed address into an invalid one, and an empty setting is
    // invalid too. QUrl lowers the scheme, so "HTTPS" passes the test below; an address without a
    // scheme does not.
    const QUrl url(settings.value(QStringLiteral("UpdatesAddress")).toString().trimmed(),
                   QUrl::StrictMode);
    // A web page only: the address is handed to the desktop, which would run a file too.
    if (!url.isValid() || (url.scheme() != QLatin1String("https")
                           && url.scheme() != QLatin1String("http")))
        return {};
    return url.toString();
}

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Quillomar"));
    const auto centred = [this](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    LabelVersion = centred("LabelVersion");
    QFont bold = LabelVersion->font();
    bold.setBold(true);
    LabelVersion->setFont(bold);
    LabelNotice1 = centred("LabelNotice1");
    LabelNotice1->setText(QStringLiteral("Practice management and electronic medical records."));
    LabelNotice2 = centred("LabelNotice2");
    LabelNotice2->setText(QStringLiteral("Protected by copyright law. All rights reserved."));
    LabelOptions = centred("LabelOptions");
    ButtonUpdates = new QPushButton(QStringLiteral("Updates..."), this);
    ButtonUpdates->setObjectName(QStringLiteral("ButtonUpdates"));
    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setDefault(true);
    // The setting is read again at the click, so a change made while the box is open counts.
    connect(ButtonUpdates, &QPushButton::clicked, this, [] {
        const QString address = UpdatesAddress();
        if (!address.isEmpty())
            QDesktopServices::openUrl(QUrl(address));
    });
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonUpdates);
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelVersion);
    layout->addWidget(LabelNotice1);
    layout->addWidget(LabelNotice2);
    layout->addWidget(LabelOptions);
    layout->addLayout(buttons);
}

void TAboutForm::FormShow()
{
    // Trimming drops the joining blank if the translated text comes back empty.
    LabelVersion->setText((TranslateText(QStringLiteral("Quillomar Practice Management Version"))
                           + QLatin1Char(' ') + QLatin1String(VersionNumber))
                              .trimmed());
    LabelOptions->setText(VersionOptionsText(ClientServerMode, LinuxMode));
    ButtonUpdates->setVisible(!UpdatesAddress().isEmpty());
}

void TAboutForm::showEvent(QShowEvent *event)
{
    // Filled before the base handler and on each show, so a box shown again has current values.
    FormShow();
    QDialog::showEvent(event);
}

void RegisterAboutForm()
{
    RegisterFormFactory(50, [] {
        TAboutForm *form = nullptr;
        return CreateLocalisedForm(form);
    });
}
