/*
 * Runs a reusable modal dictation window and hands its text back to the caller's string.
 * DictateIntoText goes through TakeDictation, which gets the window from the form registry, shows
 * it and reads Memo1 after OK; RegisterDictationForm must have run first so that the registry has
 * a factory. The window stays in the DictationForm global between uses, so FormShow clears the
 * text and result of the previous one. FormCreate makes the speech engine and ties it to Memo1;
 * FormShow enables it and done disables it again.
 */
#include "emr/dictationform.h"

#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "platform/speechengine.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

TDictationForm *DictationForm = nullptr;
TLoadDictation *LoadDictation = nullptr;

namespace {

// Counted from one, while RegisteredFormCreated is indexed from zero: form 92 has its flag at
// index 91.
constexpr int DictationRegistryNumber = 92;

// The factory leaves the loading window up, so both outcomes, failure and success, have to close
// it through here.
void CloseLoadingWindow()
{
    if (LoadDictation && LoadDictation->isVisible())
        LoadDictation->close();
}

// The registered dictation window, created the first time; nullptr after saying that no
// speech engine could be linked, with the registry entry reset so the next call tries anew.
TDictationForm *OpenDictationForm()
{
    bool failed = false;
    try {
        EnsureRegisteredForm(DictationRegistryNumber);
    } catch (const std::exception &) {
        // A failed creation becomes a nullptr result here, so callers need no handler of their own
        // for a std::exception.
        failed = true;
    }
    // The registry has already given the cursor back, however the creation ended.
    if (failed || !DictationForm) {
        RegisteredFormCreated[DictationRegistryNumber - 1] = false;
        CloseLoadingWindow();
        TranslatedMessageDlg(QStringLiteral("Dragon NaturallySpeaking(r) not installed."),
                             mtError, mbOK);
        return nullptr;
    }
    return DictationForm;
}

} // namespace

// On false, dictated is left as it was.
bool TakeDictation(QWidget *parent, QString &dictated, const QString &statusText)
{
    Q_UNUSED(parent);
    TDictationForm *form = OpenDictationForm();
    if (!form)
        return false;
    // Set before the window opens because DgnMicBtn1Click reads this message back from the bar and
    // passes it to the engine.
    form->StatusBar1->showMessage(statusText);
    CloseLoadingWindow();
    // ShowModal returns 13 only when ButtonOKClick ran; any other way of closing leaves the 0 set
    // by FormShow.
    if (form->ShowModal() != 13)
        return false;
    dictated = form->Memo1->toPlainText();
    return true;
}

// "Cough" and "Fever" give "Cough", a CR LF line break, then "Fever". A target of nothing but
// white space is replaced, not extended.
QString AddDictation(const QString &target, const QString &dictated)
{
    return target.trimmed().isEmpty() ? dictated : target + QStringLiteral("\r\n") + dictated;
}

// target changes only after OK, so a cancelled dictation keeps the existing text.
bool DictateIntoText(QWidget *parent, QString &target, const QString &statusText)
{
    QString dictated;
    if (!TakeDictation(parent, dictated, statusText))
        return false;
    target = AddDictation(target, dictated);
    return true;
}

void RegisterDictationForm()
{
    // The factory runs when the registry creates the window, not at registration.
    RegisterFormFactory(DictationRegistryNumber, []() -> QWidget * {
        if (!LoadDictation)
            CreateLocalisedForm(LoadDictation);
        LoadDictation->show();
        // Painted at once, because the creation that follows holds up the event loop and the
        // window could otherwise stay blank.
        LoadDictation->repaint();
        return CreateLocalisedForm(DictationForm);
    });
}

// ---------------------------------------------------------------------------

TLoadDictation::TLoadDictation(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoadDictation"));
    setWindowTitle(QStringLiteral("Loading Dictation Engine"));
    auto *layout = new QVBoxLayout(this);
    for (const QString &line :
         {QStringLiteral("Please wait..."),
          QStringLiteral("Quilomar is loading your voice recognition engine."),
          QStringLiteral("This may take a minute or two but only needs to "),
          QStringLiteral("be done once while you are in Quillomar.")})
        layout->addWidget(new QLabel(line, this));
}

void TLoadDictation::showEvent(QShowEvent *event)
{
    ++ShownCount;
    QDialog::showEvent(event);
}

TUpdateSpeechForm::TUpdateSpeechForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateSpeechForm"));
    setWindowTitle(QStringLiteral("Update Speech Engine"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please Wait..."), this));
    auto *text = Named<QLabel>(this, "LabelUpdating");
    text->setText(QStringLiteral("Updating speech engine with the current dictation."));
    layout->addWidget(text);
}

// ---------------------------------------------------------------------------

TDictationForm::TDictationForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DictationForm"));
    setWindowTitle(QStringLiteral("Quillomar Dictation"));
    auto *layout = new QVBoxLayout(this);
    Memo1 = Named<QPlainTextEdit>(this, "Memo1");
    layout->addWidget(Memo1, 1);
    auto *microphone = new QHBoxLayout;
    LabelPrompt = Named<QLabel>(this, "LabelPrompt");
    LabelPrompt->setText(QStringLiteral("Click here to begin and end dictation ===>"));
    DgnMicBtn1 = NamedToolButton(this, "DgnMicBtn1", QStringLiteral("Microphone"), QString());
    microphone->addWidget(LabelPrompt);
    microphone->addWidget(DgnMicBtn1);
    microphone->addStretch(1);
    layout->addLayout(microphone);
    auto *buttons = new QHBoxLayout;
    ButtonOK = NamedButton(this, "ButtonOK", QStringLiteral("&OK"));
    ButtonCancel = NamedButton(this, "ButtonCancel", QStringLiteral("&Cancel"));
    ButtonUpdate = NamedButton(this, "ButtonUpdate", QStringLiteral("&Update Engine"));
    buttons->addStretch(1);
    for (QPushButton *button : {ButtonOK, ButtonCancel, ButtonUpdate})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    StatusBar1 = Named<QStatusBar>(this, "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);
    connect(DgnMicBtn1, &QToolButton::clicked, this, [this] { DgnMicBtn1Click(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonUpdate, &QPushButton::clicked, this, [this] { ButtonUpdateClick(); });
    resize(420, 260);
}

TDictationForm::~TDictationForm()
{
    // Only the instance the global points to clears it; destroying another one leaves the
    // registered window reachable.
    if (DictationForm == this)
        DictationForm = nullptr;
}

void TDictationForm::FormCreate()
{
    m_engine = CreateSpeechEngine();
    // Recognised text goes in at the memo's cursor and replaces a selection. The callback uses
    // Memo1, which the constructor has already made.
    m_engine->BindEdit([this](const QString &text) { Memo1->insertPlainText(text); }, 0);
    m_engine->Start(0);
}

void TDictationForm::FormShow()
{
    Memo1->clear();
    Memo1->setFocus();
    // Without this reset, a 13 left from an earlier OK would make a later Cancel count as
    // accepted.
    ResultCode = 0;
    if (m_engine)
        m_engine->SetEnabled(true);
}

int TDictationForm::ShowModal()
{
    FormShow();
    ExecModalDialog(*this);
    return ResultCode;
}

void TDictationForm::DgnMicBtn1Click()
{
    if (m_engine)
        m_engine->ToggleMicrophone(StatusBar1->currentMessage());
}

void TDictationForm::ButtonOKClick()
{
    ResultCode = 13;
    accept();
}

void TDictationForm::ButtonCancelClick()
{
    reject();
}

void TDictationForm::ButtonUpdateClick()
{
    const auto update = std::make_unique<TUpdateSpeechForm>(this);
    if (!m_engine || !m_engine->CanUpdate())
        return;
    update->show();
    // Drawn now, since Update is called before control returns to the event loop.
    update->repaint();
    m_engine->Update();
    update->close();
}

void TDictationForm::done(int result)
{
    // accept and reject both end in done, so OK, Cancel, Escape and the title bar's close button
    // all switch the engine off here.
    if (m_engine)
        m_engine->SetEnabled(false);
    QDialog::done(result);
}
