#pragma once

#include <QDialog>

class QPushButton;

// "Electronic File": asks whether new lines are added to an unprocessed electronic file
// or replace it. "&Add to" ends it with AddToResult, "&Replace" with ReplaceResult;
// closing it any other way (Escape, the close box) is neither.
class TEClaimMessageForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int AddToResult = 13;
    static constexpr int ReplaceResult = 14;

    explicit TEClaimMessageForm(QWidget *parent = nullptr);

    QPushButton *AddToButton() const { return m_addTo; }
    QPushButton *ReplaceButton() const { return m_replace; }

private:
    QPushButton *m_addTo;
    QPushButton *m_replace;
};
