#pragma once

#include <QDialog>


class QCheckBox;
class QComboBox;
class QPushButton;

// "Select Tooth Surfaces": the surfaces and the material of a restoration on the chart.
class TToothSurfaceForm : public QDialog
{
    Q_OBJECT

public:
    explicit TToothSurfaceForm(QWidget *parent = nullptr);

    // Resets the material to "Amalgam" and the result to 0, then shows the window modally.
    void ShowModal();

    // 13 after OK; 0 after Cancel or when the window is closed.
    int ResultCode = 0;

    QCheckBox *CheckBoxM, *CheckBoxO, *CheckBoxD, *CheckBoxF, *CheckBoxL;
    QComboBox *ComboBox1; // material
    QPushButton *ButtonOK, *ButtonCancel;
};
