#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The options line of the version box: "Client/Server" and "Linux" as the run has them,
// joined by a comma and two blanks; empty with neither.
QString VersionOptionsText(bool clientServer, bool linuxMode);

// The version box (registry number 50), shown by "Display &Version".
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char *VersionNumber = "8.00.05";

    explicit TAboutForm(QWidget *parent = nullptr);

    void FormShow();

    QLabel *LabelVersion;
    QLabel *LabelNotice1;
    QLabel *LabelNotice2;
    QLabel *LabelOptions;
    QPushButton *ButtonUpdates; // hidden without an address in the settings
    QPushButton *BitBtnOK;

protected:
    void showEvent(QShowEvent *event) override;
};

// The address "Updates..." opens, from the program's settings (key "UpdatesAddress");
// empty when none is set.
QString UpdatesAddress();

// Gives the form registry the version box.
void RegisterAboutForm();
