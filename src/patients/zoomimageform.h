#pragma once

#include "framework/mdichildform.h"

#include <QImage>
#include <QPoint>

class QAbstractButton;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class TZoomImageForm;

// Shows the composite stretched to its own size and hands the mouse to the window.
class TCompositeImage : public QWidget
{
public:
    TCompositeImage(TZoomImageForm *form, QWidget *parent);
    bool EraserShown = false;
    QPoint EraserAt;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TZoomImageForm *m_form; // not owned
};

// "Zoom Image": one patient image shown at its size or fitted, with annotations drawn into
// an overlay that is stored apart from the picture (OVERLAY of the image row). A fresh
// window per use, found again by patient and sequence when it saves; released on close.
class TZoomImageForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TZoomImageForm(QWidget *parent = nullptr);

    // picture: the decoded picture; overlay: the stored overlay or a null image for none.
    void LoadImage(const QImage &picture, const QImage &overlay, const QString &sequence,
                   const QString &patient);
    // Stores the overlay in the image row when something was drawn; nothing when the row
    // is gone.
    void SaveOverlay();

    void ShowActual();
    void FitToWidth();
    void FitToHeight();
    void ClearAnnotations();
    void SelectTool(int tool);
    void SelectColor(QRgb color);
    // A displayed position in picture pixels.
    QPoint PicturePoint(const QPoint &displayed) const;

    QImage BaseImage;
    QImage Composite;
    QImage Overlay;
    int ImageWidth = 0;
    int ImageHeight = 0;
    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    int Tool = 1;
    QRgb PenColor = 0xFF000000;
    bool Modified = false;
    QString PatientCode;
    QString Sequence;
    // The width of a standard scroll bar, taken from the style unless a caller sets it.
    int ScrollBarWidth = 0;

    QScrollArea *ScrollBox;
    TCompositeImage *CompositeImage;
    QPlainTextEdit *TextBox;
    QPushButton *BtnOverlay;
    QPushButton *BtnActual;
    QPushButton *BtnFitWidth;
    QPushButton *BtnFitHeight;
    QPushButton *BtnClear;
    QPushButton *BtnPrint;
    QPushButton *BtnClose;
    QPushButton *BtnFont;
    QToolButton *ToolButtons[5];
    QToolButton *ColorButtons[5];

    // The composite's mouse, in displayed positions.
    void CompositeMouseDown(const QPoint &displayed);
    void CompositeMouseMove(const QPoint &displayed);
    void CompositeMouseUp(const QPoint &displayed);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ApplyTextBox();
    void ShowOverlay(bool shown);
    void SetCompositeSize(const QSize &size);
    void DrawBand(const QPoint &from, const QPoint &to);
    void EraseAt(const QPoint &at);
    void Print();

    bool m_drawing = false;
    bool m_closeWithoutAsking = false;
    QPoint m_start;
    QPoint m_last;
};
