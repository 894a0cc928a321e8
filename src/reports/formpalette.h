#pragma once

#include "reports/templatedesign.h"

#include <QWidget>

#include <optional>

class QToolButton;

// "Components": the designer's palette of item kinds; at most one button is down.
class TFormPalette : public QWidget
{
    Q_OBJECT

public:
    explicit TFormPalette(QWidget *parent = nullptr);

    // The kind whose button is down.
    std::optional<TDesignItemKind> Chosen() const;
    // Lets the button that is down pop up.
    void Release();

    QToolButton *ButtonText;
    QToolButton *ButtonBox;
    QToolButton *ButtonImage;
};
