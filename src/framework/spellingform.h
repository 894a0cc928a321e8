#pragma once

#include "framework/spellingcheck.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class TSpellChecker;

// The checking dialog: the word not found, suggestions and a replacement; its result is
// one of the answers below.
class TSpellCheckDialog : public QDialog
{
    Q_OBJECT

public:
    enum TAnswer { Cancelled = 0, Ignore = 10, IgnoreAll, Change, ChangeAll, AddWord };

    explicit TSpellCheckDialog(QWidget *parent = nullptr);

    void ShowWord(const QString &word, const QStringList &suggestions);
    QString Replacement() const;

    QLabel *LabelWord;
    QLineEdit *EditReplacement;
    QListWidget *ListSuggestions;
    QPushButton *ButtonIgnore;
    QPushButton *ButtonIgnoreAll;
    QPushButton *ButtonChange;
    QPushButton *ButtonChangeAll;
    QPushButton *ButtonAdd;
    QPushButton *ButtonCancel;
};

// A check's questions answered with the checking dialog in the control's own window, the
// word selected in the control behind it; its messages said in boxes.
class TControlSpellingPrompts final : public TSpellingPrompts
{
public:
    TControlSpellingPrompts(QPlainTextEdit *plain, QTextEdit *rich, QWidget *parent);
    ~TControlSpellingPrompts() override;

    void MarkWord(const QTextCursor &word) override;
    TSpellingAnswer AskWord(const QString &word, const QStringList &suggestions) override;
    void Say(const QString &message) override;

private:
    QPlainTextEdit *m_plain;
    QTextEdit *m_rich;
    QWidget *m_parent;
    std::unique_ptr<TSpellCheckDialog> m_dialog;
};

// The host of the spell checker (registered window 40), obtained through
// EnsureRegisteredForm(40) and never shown itself. It checks memos and rich edits in place
// with the dictionary of the interface language and the user's own word list; without a
// dictionary a check says spell checking is not available and changes nothing.
class TSpellingForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSpellingForm(QWidget *parent = nullptr);
    ~TSpellingForm() override;

    // Checks the whole text of a memo or rich edit in place, asking through the checking
    // dialog about each word not found; ends with a message unless the user cancelled.
    void CheckControl(QWidget *control);
    // The same for a control held in a variable of the caller's.
    void CheckControlVar(QWidget *&control);

    // The dictionary is loaded on first use; tests load another after changing folders.
    void ReloadDictionary();

private:
    bool EnsureChecker();

    std::unique_ptr<TSpellChecker> m_checker;
    bool m_tried = false;
};

extern TSpellingForm *SpellingForm; // lives for the run once created

// Makes registered window 40 this window. Start-up calls it once.
void RegisterSpellingForm();
