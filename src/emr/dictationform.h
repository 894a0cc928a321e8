#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class TSpeechEngine;

// Takes one dictation into `target`: a blank target is replaced by the dictated text,
// any other gets it appended after CR LF. statusText is shown while dictating. Answers
// whether the target changed; says so to the user when no speech engine is installed, and
// the next call tries to link one again.
bool DictateIntoText(QWidget *parent, QString &target, const QString &statusText);
// The two halves of it, for a caller that must prepare its row between them: the dictated
// text (false when there is none, the user told why), and the target with it added.
bool TakeDictation(QWidget *parent, QString &dictated, const QString &statusText);
QString AddDictation(const QString &target, const QString &dictated);

// "Loading Dictation Engine": shown while the dictation window links its engine, the first
// time in a run; the caller closes it.
class TLoadDictation : public QDialog
{
    Q_OBJECT

public:
    explicit TLoadDictation(QWidget *parent = nullptr);

    int ShownCount = 0; // how often it came up in this run

protected:
    void showEvent(QShowEvent *event) override;
};

// "Update Speech Engine": shown while the engine learns from the current dictation.
class TUpdateSpeechForm : public QDialog
{
    Q_OBJECT

public:
    explicit TUpdateSpeechForm(QWidget *parent = nullptr);
};

// "Quillomar Dictation" (registry number 92): the user dictates into Memo1 through the
// speech engine and the caller takes the text. Made once per run and only hidden between
// uses, so the engine stays linked.
class TDictationForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDictationForm(QWidget *parent = nullptr);
    ~TDictationForm() override;

    // Binds the memo and starts the engine; throws ESpeechEngineMissing without one.
    void FormCreate();
    void FormShow();
    // FormShow, then the window modally (through the dialog seam); answers ResultCode.
    int ShowModal();

    void DgnMicBtn1Click();
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonUpdateClick();

    TSpeechEngine *Engine() const { return m_engine.get(); }

    int ResultCode = 0;

    QStatusBar *StatusBar1; // the dictation's status
    QPlainTextEdit *Memo1; // the dictated text
    QLabel *LabelPrompt;
    QToolButton *DgnMicBtn1;
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
    QPushButton *ButtonUpdate;

public slots:
    // Every way of closing (the buttons, Esc, the close box) lets go of the microphone.
    void done(int result) override;

private:
    std::unique_ptr<TSpeechEngine> m_engine;
};

extern TDictationForm *DictationForm;
extern TLoadDictation *LoadDictation;

// Gives registry number 92 its factory: the loading window first, then the dictation
// window.
void RegisterDictationForm();
