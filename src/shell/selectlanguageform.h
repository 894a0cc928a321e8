#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QListWidget;
class QPushButton;

// The interface languages, in the order of the selection list; a marker file in the
// program folder holding one line "*" keeps the choice of an installation.
struct TLanguageChoice
{
    QString Caption;
    QString Marker;
    QString Name; // LanguageName; empty for English
};
const QList<TLanguageChoice> &LanguageChoices();

// Makes choice (an index of LanguageChoices) the run's language and writes its marker in
// the folder. False when the marker could not be written (path then names it); the
// language is used for the run all the same.
bool ChooseInterfaceLanguage(const QString &folder, int choice, QString &path);

// "Select Language": asked at start-up while no language marker exists.
class TSelectLanguageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectLanguageForm(QWidget *parent = nullptr);

    int ShowModal();
    void BitBtnOKClick();

    QListWidget *ListBoxLanguage;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
};

// Start-up's question for the language: shows the window modally and frees it.
void SelectLanguageAtStartup();
