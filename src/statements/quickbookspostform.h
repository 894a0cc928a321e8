#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TMaskEdit;

// "Post to QuickBooks": hands the unposted transaction lines of a date range to the
// accounting program, as an IIF import file or directly into its company file.
class TQuickBooksPostForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RegistryNumber = 64;
    enum TMethod { PostDirectly = 0, CreateIifFile = 1 };

    explicit TQuickBooksPostForm(QWidget *parent = nullptr);

    void FormShow();
    void ComboBox1Change();
    void BitBtnOKClick();
    // The run's outcome after OK: true when it ended and the dialog closed.
    bool Finished = false;
    // Chunk size of an IIF run (lowered by tests).
    int ChunkSize = 250;

    QLineEdit *EditAR, *EditIncome, *EditBank, *EditInventory, *EditCOGS, *EditFileName;
    TMaskEdit *MaskEditDate1, *MaskEditDate2;
    QComboBox *ComboBox1; // the posting method
    QLabel *LabelFileName, *LabelProgress;
    QPushButton *BitBtnOK, *BitBtnCancel, *BitBtnHelp;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool PostIif(const QString &fileName, bool average);
    bool PostDirect(bool average);
    void SaveSettings(bool iif);
};

// Registers window 64 and the menu command that shows it modally.
void RegisterQuickBooksPostForm();
