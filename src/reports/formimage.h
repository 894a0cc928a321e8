#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TTemplateDesign;
struct TDesignItem;

// "Image Format": the properties of a designer picture.
class TFormImage : public QDialog
{
    Q_OBJECT

public:
    static constexpr int OkResult = 13;
    static constexpr int CancelResult = 3;

    explicit TFormImage(QWidget *parent = nullptr);

    QString ImageFileName;
    int PreviewSize = 0;
    int ResultCode = 0;

    void Fill(const TDesignItem &item, const TTemplateDesign &design);
    void Apply(TDesignItem &item, TTemplateDesign &design) const;

    void FormShow();
    // "Load Image from File"; the file dialog is asked through ChooseImageFile.
    void LoadImageClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();

    // The size the preview takes for a picture of the size (unchanged without a size).
    static QSize FittedPreview(const QSize &picture, int previewSize);

    QComboBox *ComboBoxSection;
    QLineEdit *EditLEft;
    QLineEdit *EditTop;
    QLineEdit *EditWidth;
    QLineEdit *EditHeight;
    QLabel *Image1; // the picture's preview

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadPreview(const QString &path);
};

// Asks for a picture file; tests replace it. Empty when cancelled.
extern QString (*ChooseImageFile)(QWidget *parent, const QString &filter);
