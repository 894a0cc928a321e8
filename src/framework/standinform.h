#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QLabel;
class QPushButton;

// Stands for a registered window whose library did not register it (a program of the lower
// libraries only): titled with the registry caption, it says so. For an MDI-child
// number it is an MDI child that parks on close like the real window would; otherwise a
// window of its own.
class TStandInForm : public QWidget
{
    Q_OBJECT

public:
    TStandInForm(int number, const QString &title, bool mdiChild);

    int Number() const { return m_number; }
    void FormCreate();
    // Shows the window; an MDI stand-in comes back from where it was parked.
    void FormSetup();

    QLabel *LabelUnavailable;
    QPushButton *ButtonClose;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int m_number;
    bool m_mdiChild;
};
