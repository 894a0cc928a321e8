#pragma once

#include <QWidget>

class QLabel;
class QPixmap;

// The splash window of start-up: the product's picture in a one-pixel frame, borderless,
// on top and centred. Start-up shows it before the practice opens; the data module's
// start-up frees it.
class TLogoForm : public QWidget
{
    Q_OBJECT

public:
    explicit TLogoForm(QWidget *parent = nullptr);

    // Sizes the picture control to the picture and the window to the panel plus the frame.
    void FormShow();

    // The product's splash picture, drawn here rather than shipped as a file.
    static QPixmap SplashPicture();

    QWidget *Panel1; // the frame around the picture
    QLabel *Image1; // the splash picture

protected:
    void showEvent(QShowEvent *event) override;
};

extern TLogoForm *LogoForm; // the splash window while it is up
