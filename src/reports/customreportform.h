#pragma once

#include "framework/mdichildform.h"

#include <QComboBox>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TDBGrid;
class TFieldBinder;
class TTable;
class TTableModel;

// The caption of a field of the table behind a report file, by the field's position;
// the name itself when the file names no table.
QString ReportFieldCaption(const QString &file, int index, const QString &name);

// A drop-down list whose items keep a stored text (a field name, an English alignment
// word) while they are drawn as another (the field's caption, the translated word), and
// that is filled when it is dropped down.
class TDrawnListBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TDrawnListBox(QWidget *parent = nullptr);

    std::function<QString(int index, const QString &text)> DrawText;
    std::function<void()> OnDropDown;

    QString ShownText(int index) const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The filter operators of a report definition's five filter rows, stored as their index:
// "equal to", "not equal to", "less than", "greater than", "contains".
extern const QStringList ReportFilterOperators;
// The stored operators of the definition the header stands on shown in the five lists (the
// first for a row without one, none for an index out of range), and the lists' choices
// written back.
void ShowReportFilterOperators(TTable &header, const std::array<TDrawnListBox *, 5> &lists);
void StoreReportFilterOperators(TTable &header, const std::array<TDrawnListBox *, 5> &lists);
// The definition's secondary keys, relation keys and filter fields, from the header's stored
// files and fields, each put into its list through fill (list, file, field).
using TFieldBoxFill = std::function<void(TDrawnListBox *list, const QString &file,
                                         const QString &field)>;
void ShowDefinitionFieldBoxes(TTable &header, const std::array<TDrawnListBox *, 5> &secKeys,
                              const std::array<TDrawnListBox *, 5> &relKeys,
                              const std::array<TDrawnListBox *, 5> &filterFields,
                              const TFieldBoxFill &fill);

// "Design Custom Report": the editor of column-report definitions (report type "C") and
// their columns, on clones of the report tables of its own.
class TCustomReportForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TCustomReportForm(QWidget *parent = nullptr);
    ~TCustomReportForm() override;

    // Prepares the designer on the definition current in the data module's report table.
    void FormSetup();
    // Limits the columns to those of the current definition and goes to the first.
    void SetColumnFile();
    // The report file names, without those ending in a digit when the flag is set.
    static void FillFileList(QStringList &list, bool withoutNumbered);

    int ColumnCount = 0;

    // Handlers.
    void BitBtnAddClick();
    void BitBtnDeleteColumnClick();
    void ColumnUpClick();
    void ColumnDownClick();
    void BitBtnDeleteClick();
    void BitBtnSearchClick();
    void BitBtnNewClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnClearSortClick();
    void Navigate(int step);

    std::unique_ptr<TTable> TableHeader;
    std::unique_ptr<TTable> TableColumn;

    QTabWidget *PageControl1; // files, line detail and filters
    // "&Files"
    QComboBox *ComboBoxPrimaryFile;
    TDrawnListBox *ComboBoxIndex;
    std::array<QComboBox *, 5> ComboBoxSecFile{};
    std::array<TDrawnListBox *, 5> ComboBoxSecKey{};
    std::array<QComboBox *, 5> ComboBoxRelFile{};
    std::array<TDrawnListBox *, 5> ComboBoxRelKey{};
    // "Column &Properties"
    TDrawnListBox *ComboBoxColumnFile;
    TDrawnListBox *ComboBoxColumnField;
    QLineEdit *EditColumnFont;
    QPushButton *BitBtnColumnFont;
    TDrawnListBox *ComboBoxColumnAlign;
    QLineEdit *EditColumnWidth;
    QLineEdit *EditColumn;
    QToolButton *SpeedButtonUp;
    QToolButton *SpeedButtonDown;
    QLineEdit *EditSubTotal;
    QCheckBox *CheckBoxGrandTotal;
    // "Column &Titles"
    std::array<QLineEdit *, 3> EditTitle{};
    QLineEdit *EditTitleFont;
    QPushButton *BitBtnTitleFont;
    TDrawnListBox *ComboBoxTitleAlign;
    // "&Titles"
    std::array<QLineEdit *, 6> EditHeading{};
    std::array<QLineEdit *, 6> EditHeadingFont{};
    std::array<QPushButton *, 6> BitBtnHeadingFont{};
    std::array<TDrawnListBox *, 6> ComboBoxHeadingAlign{};
    // "&Margins"
    QLineEdit *EditLeft, *EditTop, *EditRight, *EditBottom, *EditColSpace;
    // "F&ilters"
    std::array<TDrawnListBox *, 5> ComboBoxFilterFile{};
    std::array<TDrawnListBox *, 5> ComboBoxFilterField{};
    std::array<TDrawnListBox *, 5> ComboBoxFilterOp{};
    std::array<QLineEdit *, 5> EditFilterValue{};
    QCheckBox *CheckBoxTotalOnly;
    // "So&rting"
    std::array<TDrawnListBox *, 5> ComboBoxSort{};
    QPushButton *BitBtnClearSort;

    TDBGrid *DBGridColumns;
    QPushButton *BitBtnAdd;
    QPushButton *BitBtnDeleteColumn;
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    QStatusBar *StatusBar1; // the report's code and description

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void DefinitionBecameCurrent();
    void ColumnBecameCurrent();
    void RefreshStatus();
    void CountColumns();
    void RenumberColumns();
    void ShowOperators();
    void StoreOperators(TTable &table);
    void FillFieldBox(TDrawnListBox *list, const QString &file, const QString &field);
    // The list offers the fields of the file named in the other list, drawn as captions.
    void AttachFieldList(TDrawnListBox *list, QComboBox *file);
    void FillIndexList();
    QStringList DefinitionFiles() const;
    // Replaces the list's items by the primary and related files, keeping its text.
    void OfferDefinitionFiles(QComboBox *list) const;
    void ChooseFont(TTable &table, TFieldBinder &binder, const QString &name,
                    const QString &size, const QString &style);
    void PostColumn();

    TFieldBinder *m_headerBinder = nullptr; // owned by the window
    TFieldBinder *m_columnBinder = nullptr; // owned by the window
    TTableModel *m_columnModel = nullptr;   // owned by the window
    bool m_showingOperators = false;
};

extern TCustomReportForm *CustomReportForm;
