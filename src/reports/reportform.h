#pragma once

#include "framework/mdichildform.h"
#include "reports/colorwords.h"
#include "reports/pdfoutput.h"

#include <QFlags>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QFont;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QToolButton;
class TPrintController;
struct TEmailMark;
struct TStatementMailRun;
class TTable;

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// The item codes of the page table.
enum TPageItemCode {
    picText = 0,
    picLineEnd = 1,
    picPageEnd = 2,
    picPicture = 3,
    picBox = 4,
    picRichText = 5,
    picEmailMark = 7,
};

// One entry of the page heading: a text placed like a text item, or a line break.
struct THeadingEntry
{
    bool LineBreak = false;
    int Type = 1; // 1 column, 2 position
    int ColOrPos = 0;
    int Width = 0;
    QString Text;
    int Justify = 0;
    int Font = 0;
};

// The report form: every printed, previewed and fixed-column text output of the system is
// a run of it. A producer fills its layout state, starts a run and emits items row by row
// (all positions in points, 1/72 inch, from the top-left corner of the margin area).
// Direct printing draws each item on Controller at once; a preview or text-file run keeps
// the items in the page table, from which the preview, printing from the preview and the
// text file replay them, so all three show the same pages. A preview run ends by turning
// the form into the preview window ("Report Form").
class TReportForm : public TMdiChildForm
{
    Q_OBJECT

public:
    static constexpr int FontSlots = 51;
    static constexpr int Columns = 41;
    static constexpr int MaxHeadings = 101;

    explicit TReportForm(QWidget *parent = nullptr);
    ~TReportForm() override;

    void FormCreate();

    // How the pages last went to the device: a direct print from its start to EndReport, the
    // preview's "&Print" (PrintClick). Failed: the device never took them (no printer, a
    // job refused), PrintError says why; nothing of them can be taken as printed.
    enum class TPrintOutcome { None, Printed, Cancelled, Failed };

    // Output and modes.
    std::unique_ptr<TPrintController> Controller;
    TPrintOutcome LastPrint = TPrintOutcome::None;
    QString PrintError;
    bool Preview = false;
    bool NoPrinterDialog = false;
    bool TextFileMode = false;
    bool FormFeedPerPage = false;
    bool ReplaceTextFile = false;
    bool TrimTextLines = false;
    QString TextFileName;
    QByteArray TextLineEnd = "\r\n"; // what ends each line of the text file
    int CharsPerInch = 10;
    int TextColumnOffset = 0;
    bool UpperCaseText = false;
    QString TextFilters; // each character a FilterChars mode, applied in order
    bool EStatementRun = false;
    bool AutoEmail = false;

    // Page model.
    int Row = 0;
    qint16 LineFontSize = 0;
    qint16 DefaultLineHeight = 9;
    double LineSpacing = 1.2;
    double FixedLineHeight = 0; // inches; 0 lets the line's fonts decide
    double FontScale = 1.0;
    double ActiveFontScale = 1.0;
    std::array<QString, FontSlots> FontName;
    std::array<int, FontSlots> FontSize{};
    std::array<TFontStyles, FontSlots> FontStyle{};
    std::array<TColor, FontSlots> FontColor{};
    int FontCount = 0;
    std::array<int, Columns> ColumnWidth{};
    int ColumnCount = 0;
    double LeftMargin = 1, TopMargin = 1, RightMargin = 1, BottomMargin = 1;
    double HorizontalOffset = 0;
    double HeadingRow = 0;
    double PageHeight = 11;
    double PageWidth = 8.5;
    int Page = 0;
    int PageCount = 1;
    int ClientPage = 0;
    // The report's name, set by a producer that knows it; the document title of its PDF.
    QString Title;

    // Heading.
    std::array<THeadingEntry, MaxHeadings> Headings;
    int HeadingCount = 0;
    std::function<void()> HeadingCallback;
    bool PrintLogo = false;
    int LogoCol = 0, LogoRow = 0, LogoWidth = 0;

    // Footer (printed pages only).
    QString FooterFontName = QStringLiteral("Arial");
    int FooterFontSize = 8;
    TFontStyles FooterFontStyle;
    TColor FooterFontColor = clBlack;
    qint16 FooterJustify = 0;
    QString FooterText1;
    QString FooterText2;
    bool FooterRule = false;
    bool CallerFlag = false;

    // Metrics of the current output.
    int PixelsPerInchX = 96;
    int PixelsPerInchY = 96;
    int LeftOrigin = 0, TopOrigin = 0, RightLimit = 0, BottomLimit = 0;
    int PreviewPixelsPerInch = 96;
    int ZoomMode = 0; // 0 actual size, 1 whole page, 2 page width

    // The page table with every item stored so far (items wait in memory and are written
    // in batches, so that a run does not pay one commit per item).
    TTable *PageTable();

    // Preparation.
    void InitReport();
    void SetMargins(double left, double top, double right, double bottom);
    void SetOffsets(double horizontalOffset, double headingRow);
    void SetPageMetrics();
    bool StartReport();
    // Appends a text entry; the reference lets the producer change the text later.
    QString &AddHeading(int type, int colOrPos, int width, const QString &text, int justify,
                        int font);
    void AddHeadingLine();

    // Items.
    void PrintText(int type, int colOrPos, int row, int width, const QString &text,
                   int justify, int font, bool noBreak = false);
    void PrintColumn(int column, const QString &text, int justify, int font);
    void PrintAt(int position, int width, const QString &text, int justify, int font);
    void NewLine();
    void NewPage();
    void EndPage();
    void PrintBox(int col, int row, int width, int height, int style, TColor printColor,
                  TColor previewColor);
    void PrintPicture(const QImage &picture, double col, double row, double width);
    // Whole pages of an RTF document, fields filled: from the file, or with a blank name
    // from the current page-table item's RICHTEXT.
    void PrintRichText(const QString &fileName);
    void PrintRichTextFile(const QString &fileName);
    void AddEmailMark(const QString &kind, const QString &account, const QString &address,
                      const QString &password);
    // The password of an e-mail mark, by the mark's ITEM; kept in memory only, never in
    // the page table, which every workstation can read.
    QString EmailMarkPassword(qint64 item) const;
    // The end of a run that the user cancelled in the progress box.
    void PrintCancellation();
    virtual void PrintHeading();
    void PrintFooter();
    bool EndReport();

    // Preview window.
    void FormSetup();
    void ShowPreviewPage();
    void SetPreviewZoom(int mode);
    void FirstPage();
    void PreviousPage();
    void NextPage();
    void LastPage();
    void ZoomIn();
    void ZoomOut();
    // "&Print": the device's Setup, then the pages of its range.
    void PrintClick();
    // Prints the stored pages from to on the device (steps after its Setup); false when the
    // device did not take them (PrintError says why).
    bool PrintPages(int fromPage, int toPage);
    // "P&DF...", "&Email..." and "E-&Fax...": the whole report as one PDF, handed to the
    // mail client in the two mail modes. False when the options were cancelled.
    bool OutputDocument(TOutputMode mode);
    // The PDF's title: Title, else the caption of the window the run was started from
    // (StartReport notes it), else "Report".
    QString DocumentTitle() const;
    // "Email Statements...": the run cut at its e-mail marks, each statement written as its
    // own protected PDF and sent by mail; the page table and the preview stay as they were.
    // Returns once the first statement is on its way; the run goes on as each is answered,
    // the preview's controls disabled and its progress shown, and ends with the results.
    // Closing the window meanwhile stops the run after the statement on its way, then closes.
    void EmailStatements();
    bool MailingStatements() const { return m_mailRun != nullptr; }

    // The platform's printer the printer device drives; made on first use.
    QPrinter *Printer();
    bool HasPrinter() const { return m_printer != nullptr; }
    // The writer of the text file; input/output errors throw.
    void WriteTextFile();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class TSurface { None, PreviewImage, Device };

    bool Storing() const { return Preview && !m_previewDrawing && !m_printReplay; }
    bool DrawingOnDevice() const { return !Preview || m_printReplay; }
    TSurface Surface() const;
    QPainter *Canvas();
    int SurfaceDpi() const;
    QFont SlotFont(int slot);
    int DeviceX(double col) const;
    int DeviceY(double row) const;
    void SelectFont(int font);
    void StoreItem(int code, const QVariantMap &values);
    void FlushItems();
    // Begins the device's document; false, the print failed, when the device is not printing.
    bool BeginDeviceDoc();
    // The device's error at the end of its document, if any, fails the print.
    void EndDeviceDoc();
    void ReplayItem(bool printing);
    // Replays from the current item up to the items of LastPage on the device, from a page
    // of its own; the caller ends the document, which may hold statements before this one.
    void PrintPageRange(int lastPage);
    void DrawRichTextPage(const QString &rtf, const struct TRichTextMargins &margins);
    void ReleasePageTable();
    // Frees the form (with its MDI frame) once control is back in the event loop.
    void Release();
    void BuildPreviewControls();
    // The preview's buttons and pages, off while a mail run has the device.
    void SetPreviewControlsEnabled(bool enabled);
    // The steps of EmailStatements: the marks found, a batch of statements written, the next
    // statement sent, its answer taken and the run ended.
    void FindEmailMarks();
    bool WriteStatementBatch();
    void SendNextStatement();
    void StatementMailed(const TEmailMark &mark, bool sent, const QString &error);
    void EndStatementMail();
    void LayoutPreview();
    bool ActualSizeIsWide() const;
    bool HandlePreviewKey(QKeyEvent *event);
    void ScrollToTop();

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<TTable> m_pageTable;
    qint64 m_nextItem = 0;
    qint64 m_itemsCounted = 0; // items in the page table when the engine last counted them
    QList<QVariantMap> m_pendingItems;
    QHash<qint64, QString> m_markPasswords;
    bool m_previewDrawing = false;
    bool m_printReplay = false;
    bool m_previewReady = false;
    QPainter *m_previewPainter = nullptr; // not owned: the page image's painter while drawing
    QSize m_pageSize; // the preview page's image at the zoom, in pixels
    QString m_startedFrom; // the caption of the window that started the run
    std::unique_ptr<TStatementMailRun> m_mailRun; // none while no mail run is under way

    // Preview controls (owned by the widget tree).
    QScrollArea *m_scrollBox = nullptr;
    QWidget *m_imageHost = nullptr;
    QLabel *m_pageImage = nullptr;
    QLabel *m_pageLabel = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QToolButton *m_firstButton = nullptr;
    QToolButton *m_previousButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_lastButton = nullptr;
    QPushButton *m_zoomInButton = nullptr;
    QPushButton *m_zoomOutButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_pdfButton = nullptr;
    QPushButton *m_emailButton = nullptr;
    QPushButton *m_faxButton = nullptr;
    QPushButton *m_emailStatementsButton = nullptr;
};

// The report form created last.
extern TReportForm *ReportForm;

// The screen's pixels per inch, which the actual-size preview uses.
int ScreenPixelsPerInch();

// The author of a document: the first and last name, each trimmed, a blank between them only
// when both are there.
QString DocumentAuthor(const QString &firstName, const QString &lastName);

// near(x) of the page model: the nearest integer, halves to the even one.
int NearInt(double value);
