#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TExamPanel;

// "Exam Form": a larger, resizable copy of the EMR screen's exam panel. It has no notes of
// its own: it works on the panel's lists, exam code and save, copying the panel's grids and
// memo in when it opens and back whenever it closes.
class TExamForm : public QWidget
{
    Q_OBJECT

public:
    explicit TExamForm(QWidget *parent = nullptr);
    ~TExamForm() override;

    // Shows the window over the screen's exam panel (not owned).
    void OpenFor(TExamPanel *panel);
    void LoadFromPanel();
    void StoreToPanel();
    static void CopyGrid(const QTableWidget *source, QTableWidget *target);
    // The word grid's columns: four word columns, the fixed entries, then (hidden) the
    // expanded texts of the four word columns.
    static constexpr int FixedColumn = 4;
    static constexpr int ExpandedOffset = 5;
    static constexpr int WordColumns = 9;
    // The system grid and the word grid as the panel and the window both show them.
    static void BuildGrids(QWidget *parent, QTableWidget *&systems, QTableWidget *&words);
    // The column widths of a system grid and its word grid, on the panel and in the window.
    static void FitGridColumns(QTableWidget *systems, QTableWidget *words);

    void SectionClick(int mode);
    void SpeedButtonExamTypeClick();
    void Button3Click();
    void ButtonAllNormalClick();
    void ButtonLastExamClick();
    void ButtonOKClick();

    QLabel *LabelExamCode;
    QLineEdit *MaskEditExamType;
    QLabel *LabelExamType;
    QToolButton *SpeedButtonExamType;
    QToolButton *SpeedButtonHPI;
    QToolButton *SpeedButtonROS;
    QToolButton *SpeedButtonExam;
    QTableWidget *StringGridExam;
    QTableWidget *StringGridExam1;
    QPlainTextEdit *MemoExam;
    QPushButton *ButtonExamOK;
    QPushButton *Button3; // "Set Normal"
    QPushButton *ButtonExamAllNormal;
    QPushButton *ButtonExamClearItem;
    QPushButton *ButtonExamClearForm;
    QPushButton *ButtonLastExam;
    QPushButton *BitBtnExamSpell;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowCode(const QString &code);
    QPointer<TExamPanel> m_panel; // not owned
    QObject *m_filter = nullptr; // the memo's and the system grid's, a child
};
