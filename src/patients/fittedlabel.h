#pragma once

#include <QLabel>

// A label for a value that changes with the record shown (a party's name, an age, a
// balance): it takes the place its layout gives it and never asks for more, so a long or
// a changed text moves nothing around it. A text wider than the place ends in "…" and is
// shown whole as the label's tool tip.
class TFittedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TFittedLabel(QWidget *parent = nullptr);

    // The text as drawn in the label's present width.
    QString ShownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
