/*
 * Shows a patient's tooth chart as a picture and edits it in a restorative or a periodontal mode.
 * ReadChartData copies the patient row into ChartData or PerioData, clicks and combos change those
 * arrays and redraw the tooth, and BeforePatientPost puts the current mode's array back into the
 * row. PerioMode and ShowPrimary decide what the arrays mean, so the handlers that switch them
 * call SavePatient first and reload afterwards. A changed mark is kept only if EditPatient could
 * put the row in edit.
 */
#include "patients/dentalchartpage.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "framework/chartartwork.h"
#include "framework/chartrenderer.h"
#include "framework/messagedlg.h"
#include "framework/untranslatedmessage.h"
#include "patients/toothsurfaceform.h"
#include "reports/customprintform.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The chart picture: shows the page's picture at its own size and reports where a mouse
// button was released.
class TChartPicture : public QWidget
{
public:
    explicit TChartPicture(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ImageChart"));
        setFixedSize(TChartArtwork::Width, TChartArtwork::Height);
    }
    QImage Picture;
    std::function<void(int x, int y)> MouseUp;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, Picture);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The picture is drawn unscaled at 0,0, so the position in the widget is also the position
        // in the picture, which is what ToothAt is given.
        if (MouseUp)
            MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
    }
};

// Static, so one hook serves all pages; while it is empty, ButtonSaveImageClick does nothing.
std::function<bool(TTable &, const QImage &, const QString &)> TDentalChartPage::SaveImageHook;

namespace {

// The order is that of ComboBoxPD and of the first six bytes of a tooth's periodontal record:
// caption n labels the combo that edits byte n. Reordering the captions alone would mislabel
// stored depths.
const char *const SiteCaptions[] = {"Distal-Facial",  "Facial",  "Mesial-Facial",
                                    "Mesial-Lingual", "Lingual", "Distal-Lingual"};

} // namespace

TDentalChartPage::TDentalChartPage(QWidget *parent)
    : TPatientPage(parent), ChartData(TDentalChart::Size, 0),
      PerioData(TDentalChart::PerioSize, 0)
{
    setObjectName(QStringLiteral("DentalChartPage"));
    auto *outer = new QVBoxLayout(this);
    LabelChartTitle = new QLabel(this);
    LabelChartTitle->setObjectName(QStringLiteral("LabelChartTitle"));
    LabelChartTitle->setAlignment(Qt::AlignCenter);
    outer->addWidget(LabelChartTitle);
    m_chartPicture = new TChartPicture(this);
    m_chartPicture->MouseUp = [this](int x, int y) { ImageChartMouseUp(x, y); };
    ImageChart = m_chartPicture;
    outer->addWidget(ImageChart, 0, Qt::AlignHCenter);
    // A deep copy gives the page pixels of its own to draw on, apart from the artwork's image.
    m_picture = TChartArtwork::Teeth().copy();
    ShowPicture();

    // The two panels share one place; one is shown at a time.
    auto *panels = new QWidget(this);
    auto *panelLayout = new QGridLayout(panels);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    PanelRest = new QWidget(panels);
    PanelRest->setObjectName(QStringLiteral("PanelRest"));
    PanelPerio = new QWidget(panels);
    PanelPerio->setObjectName(QStringLiteral("PanelPerio"));
    panelLayout->addWidget(PanelRest, 0, 0);
    panelLayout->addWidget(PanelPerio, 0, 0);
    outer->addWidget(panels, 0, Qt::AlignHCenter);

    auto *restLayout = new QHBoxLayout(PanelRest);
    BevelChartButton = new QFrame(PanelRest);
    BevelChartButton->setObjectName(QStringLiteral("BevelChartButton"));
    BevelChartButton->setFrameShape(QFrame::Box);
    BevelChartButton->setFrameShadow(QFrame::Raised);
    // The frame is raised above the button it surrounds and would otherwise catch the mouse, so a
    // second click could not release the tool.
    BevelChartButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    BevelChartButton->hide();
    struct TButtonDef
    {
        const char *Name;
        const char *Hint;
        TChartTool Tool;
        int Glyph;
    };
    // Glyph is the picture's index within one half of the artwork, independent of the button order
    // here. -1 means no picture; that button shows an X instead.
    static const TButtonDef defs[] = {
        {"SpeedButtonFilling", "Restoration", TChartTool::Restoration, 8},
        {"SpeedButtonCrown", "Crown", TChartTool::Crown, 4},
        {"SpeedButtonBridgeA", "Bridge Abutment", TChartTool::BridgeAbutment, 2},
        {"SpeedButtonRoot", "Endodontic", TChartTool::Endodontic, 5},
        {"SpeedButtonBridge", "Bridge Pontic", TChartTool::BridgePontic, 10},
        {"SpeedButtonImplant", "Implant", TChartTool::Implant, 9},
        {"SpeedButtonExtract", "Extraction", TChartTool::Extraction, 7},
        {"SpeedButtonNone", "Clear Tooth Symbols", TChartTool::ClearTooth, -1},
        {"SpeedButtonVeneer", "Veneer", TChartTool::Veneer, 0},
        {"SpeedButtonAbcess", "Periapical Abcess", TChartTool::Abscess, 1},
        {"SpeedButtonApico", "Apicoectomy", TChartTool::Apicoectomy, 3},
        {"SpeedButtonImpact", "Impaction", TChartTool::Impaction, 6},
    };
    for (const TButtonDef &def : defs) {
        auto *button = new QToolButton(PanelRest);
        button->setObjectName(QLatin1String(def.Name));
        button->setToolTip(TranslateText(QLatin1String(def.Hint)));
        button->setCheckable(true);
        button->setIconSize(QSize(TChartArtwork::GlyphWidth, TChartArtwork::GlyphHeight));
        if (def.Glyph < 0)
            button->setText(QStringLiteral("X"));
        connect(button, &QToolButton::clicked, this,
                [this, button] { SpeedButtonFillingClick(button); });
        restLayout->addWidget(button);
        m_tools.append({button, def.Tool, def.Glyph});
    }
    ComboBoxChart = new QComboBox(PanelRest);
    ComboBoxChart->setObjectName(QStringLiteral("ComboBoxChart"));
    ComboBoxChart->addItem(TranslateText(QStringLiteral("Completed")));
    ComboBoxChart->addItem(TranslateText(QStringLiteral("Treatment Plan")));
    connect(ComboBoxChart, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxChartChange(); });
    restLayout->addWidget(ComboBoxChart);
    // The items were added before the signal was connected, so nothing has set the icons yet; this
    // call does it for the first time.
    ComboBoxChartChange();

    auto *perioLayout = new QHBoxLayout(PanelPerio);
    perioLayout->addWidget(new QLabel(TranslateText(QStringLiteral("Tooth")), PanelPerio));
    ComboBoxTooth = new QComboBox(PanelPerio);
    ComboBoxTooth->setObjectName(QStringLiteral("ComboBoxTooth"));
    for (int tooth = 1; tooth <= TDentalChart::Teeth; ++tooth)
        ComboBoxTooth->addItem(QString::number(tooth));
    // Connected after the items are added, because adding the first one selects it and the handler
    // uses GroupBoxDepth and the other combos, which are created further down.
    connect(ComboBoxTooth, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxToothChange(); });
    perioLayout->addWidget(ComboBoxTooth);
    GroupBoxDepth = new QGroupBox(TranslateText(QStringLiteral("Pocket Depth")), PanelPerio);
    GroupBoxDepth->setObjectName(QStringLiteral("GroupBoxDepth"));
    auto *depthLayout = new QGridLayout(GroupBoxDepth);
    for (int n = 0; n < 6; ++n) {
        depthLayout->addWidget(
            new QLabel(TranslateText(QLatin1String(SiteCaptions[n])), GroupBoxDepth), 0, n);
        auto *combo = new QComboBox(GroupBoxDepth);
        combo->setObjectName(QStringLiteral("ComboBoxPD%1").arg(n + 1));
        // The blank item takes index 0, so the index of an item equals its depth: index 4 is a
        // depth of 4, and 0 means no finding.
        combo->addItem(QString());
        for (int depth = 1; depth <= 10; ++depth)
            combo->addItem(QString::number(depth));
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { ComboBoxPD1Change(); });
        depthLayout->addWidget(combo, 1, n);
        ComboBoxPD[n] = combo;
    }
    perioLayout->addWidget(GroupBoxDepth);
    perioLayout->addWidget(new QLabel(TranslateText(QStringLiteral("Mobility")), PanelPerio));
    ComboBoxMobility = new QComboBox(PanelPerio);
    ComboBoxMobility->setObjectName(QStringLiteral("ComboBoxMobility"));
    for (const char *item : {"", "1", "2", "3"})
        ComboBoxMobility->addItem(QLatin1String(item));
    connect(ComboBoxMobility, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxPD1Change(); });
    perioLayout->addWidget(ComboBoxMobility);

    auto *buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char *name, void (TDentalChartPage::*click)()) {
        auto *push = new QPushButton(this);
        push->setObjectName(QLatin1String(name));
        connect(push, &QPushButton::clicked, this, click);
        buttons->addWidget(push);
        return push;
    };
    BitBtnRest = button("BitBtnRest", &TDentalChartPage::BitBtnRestClick);
    BitBtnView = button("BitBtnView", &TDentalChartPage::BitBtnViewClick);
    BitBtnPrintChart = button("BitBtnPrintChart", &TDentalChartPage::BitBtnPrintChartClick);
    BitBtnPrintChart->setText(TranslateText(QStringLiteral("&Print")));
    ButtonSaveImage = button("ButtonSaveImage", &TDentalChartPage::ButtonSaveImageClick);
    ButtonSaveImage->setText(TranslateText(QStringLiteral("&Save as Image")));
    BitBtnView->setText(TranslateText(QStringLiteral("&View Primary")));
    outer->addLayout(buttons);
    outer->addStretch(1);
    // Comes last because it needs the title, both panels and BitBtnRest to exist.
    ShowMode();
}

void TDentalChartPage::ShowMode()
{
    LabelChartTitle->setText(TranslateText(PerioMode ? QStringLiteral("Periodontal Chart")
                                                     : QStringLiteral("Restorative Chart")));
    BitBtnRest->setText(TranslateText(PerioMode ? QStringLiteral("&Restorative")
                                                : QStringLiteral("Pe&riodontal")));
    PanelRest->setVisible(!PerioMode);
    PanelPerio->setVisible(PerioMode);
}

void TDentalChartPage::LoadPage()
{
    // ReadChartData chooses its array by PerioMode, so the mode is reset before reading; each load
    // starts in the restorative mode.
    PerioMode = false;
    ShowMode();
    ReadChartData();
    DrawChart();
}

void TDentalChartPage::OtherPageLoaded()
{
    // Lifts the chosen tool, so that coming back to the chart and clicking a tooth marks nothing
    // until a tool is picked again.
    for (const TTool &tool : std::as_const(m_tools))
        tool.Button->setChecked(false);
    BevelChartButton->hide();
}

void TDentalChartPage::ReadChartData()
{
    // Clearing comes before the checks, so without a patient row the chart is blank instead of
    // keeping the last patient's marks, and m_readFor stays empty.
    ChartData.fill(0, TDentalChart::Size);
    PerioData.fill(0, TDentalChart::PerioSize);
    m_changed = false;
    m_readFor.clear();
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return;
    m_readFor = m_patient->FieldByName(QStringLiteral("CODE")).AsString();
    if (PerioMode) {
        PerioData = TDentalChart::ReadPerio(*m_patient);
    } else {
        // ShowPrimary must be known before ReadChart, which reads the chart of that dentition. The
        // periodontal branch leaves it alone; BitBtnRestClick has set it to false.
        ShowPrimary = TDentalChart::ShowsPrimary(*m_patient);
        ChartData = TDentalChart::ReadChart(*m_patient, ShowPrimary);
    }
}

void TDentalChartPage::DrawChart()
{
    // The button offers the dentition that is not on view.
    BitBtnView->setText(TranslateText(ShowPrimary ? QStringLiteral("&View Adult")
                                                  : QStringLiteral("&View Primary")));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each mode shows only its own marks.
    const QByteArray noChart(TDentalChart::Size, 0);
    const QByteArray noPerio(TDentalChart::PerioSize, 0);
    m_picture = TChartRenderer::DrawChart(PerioMode ? noChart : ChartData,
                                          PerioMode ? PerioData : noPerio, ShowPrimary);
    QApplication::restoreOverrideCursor();
    ShowPicture();
}

void TDentalChartPage::ShowPicture()
{
    m_chartPicture->Picture = m_picture;
    m_chartPicture->update();
}

void TDentalChartPage::RedrawTooth(int tooth)
{
    const QByteArray noChart(TDentalChart::Size, 0);
    const QByteArray noPerio(TDentalChart::PerioSize, 0);
    // Draws into the existing m_picture, so DrawChart must have drawn the same mode and dentition
    // before. DrawTooth takes the periodontal array first and the chart second, the reverse of
    // DrawChart; both are QByteArray, so a swap would still compile.
    TChartRenderer::DrawTooth(tooth, m_picture, PerioMode ? PerioData : noPerio,
                              PerioMode ? noChart : ChartData, ShowPrimary);
    ShowPicture();
}

// True means the row is in edit or insert and may be changed. False means there is no row or the
// engine refused, and in the latter case the message has been shown already, so callers just stop.
bool TDentalChartPage::EditPatient()
{
    if (!m_patient || !m_patient->Active() || !m_patient->HasRecord())
        return false;
    if (m_patient->State() != TDataSetState::Browse)
        return true;
    try {
        m_patient->Edit();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

// Answers true when nothing is waiting to be saved, even without a patient, so callers may go on.
// False means the row was not posted and the caller must not switch mode or dentition.
// PostPatient, when set, replaces the plain Post; an EAbort ends the save without a message.
bool TDentalChartPage::SavePatient()
{
    if (!m_patient || m_patient->State() == TDataSetState::Browse)
        return true;
    if (PostPatient)
        return PostPatient();
    try {
        m_patient->Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

void TDentalChartPage::MarkChanged()
{
    m_changed = true;
}

void TDentalChartPage::BeforePatientPost()
{
    // Arrays read for another patient, or never edited, are not this row's to write.
    if (!m_changed || !m_patient
        || m_patient->FieldByName(QStringLiteral("CODE")).AsString() != m_readFor)
        return;
    // PerioMode and ShowPrimary must still be those the array was read under, or it would go to
    // the wrong place in the row. This is why they are switched after saving.
    if (PerioMode)
        TDentalChart::WritePerio(*m_patient, PerioData);
    else
        TDentalChart::WriteChart(*m_patient, ShowPrimary, ChartData);
}

TChartTool TDentalChartPage::DownTool() const
{
    for (const TTool &tool : m_tools)
        if (tool.Button->isChecked())
            return tool.Tool;
    return TChartTool::None;
}

void TDentalChartPage::ImageChartMouseUp(int x, int y)
{
    // The patient row is held before anything changes: a row another workstation holds
    // refuses the click.
    if (!EditPatient())
        return;
    const TToothHit hit = TDentalChart::ToothAt(x, y);
    if (PerioMode) {
        // The depths still in the combos are stored for the tooth they belong to before another
        // tooth is selected, as the selection refills them. Teeth count from 1 and combo items
        // from 0, so tooth 8 is item 7.
        ComboBoxPD1Change();
        ComboBoxTooth->setCurrentIndex(hit.Tooth - 1);
        return;
    }
    const bool plan = ComboBoxChart->currentIndex() == 1;
    const TChartTool tool = DownTool();
    if (tool == TChartTool::None)
        return;
    // A restoration needs its surfaces asked for; the other tools act on the tooth at once, with
    // the side that was hit.
    if (tool == TChartTool::Restoration)
        Restore(hit.Tooth, plan);
    else
        TDentalChart::ApplyTool(ChartData, hit.Tooth, tool, plan, hit.Side);
    MarkChanged();
    RedrawTooth(hit.Tooth);
}

// Asks for the surfaces of a restoration, starting from those already marked, so that unticking a
// box takes a surface away. ChartData is touched only after the picker ends with 13.
void TDentalChartPage::Restore(int tooth, bool plan)
{
    TToothSurfaceForm picker(this);
    picker.CheckBoxO->setText(TranslateText(TDentalChart::Incisal(tooth)
                                                ? QStringLiteral("Incisal")
                                                : QStringLiteral("Occlusal")));
    const auto ticked = TDentalChart::RestoredSurfaces(ChartData, tooth, plan);
    // The order M, O, D, F, L must match the surface indexes of RestoredSurfaces and SetSurfaces,
    // since boxes, ticked and answer are all walked with the same s.
    const std::array<QCheckBox *, TDentalChart::Surfaces> boxes{
        picker.CheckBoxM, picker.CheckBoxO, picker.CheckBoxD, picker.CheckBoxF,
        picker.CheckBoxL};
    for (int s = 0; s < TDentalChart::Surfaces; ++s)
        boxes[s]->setChecked(ticked[s]);
    picker.ShowModal();
    if (picker.ResultCode != 13)
        return;
    std::array<bool, TDentalChart::Surfaces> answer{};
    for (int s = 0; s < TDentalChart::Surfaces; ++s)
        answer[s] = boxes[s]->isChecked();
    TDentalChart::SetSurfaces(ChartData, tooth, plan, answer, picker.ComboBox1->currentIndex());
}

void TDentalChartPage::SpeedButtonFillingClick(QToolButton *button)
{
    // One tool at most; a second click on the down tool releases it.
    if (button->isChecked())
        for (const TTool &tool : std::as_const(m_tools))
            if (tool.Button != button)
                tool.Button->setChecked(false);
    // The frame stands out 2 pixels on each side: a button of 30 by 30 at 10,5 gets a frame of 34
    // by 34 at 8,3.
    const QPoint at = button->mapTo(PanelRest, QPoint(-2, -2));
    BevelChartButton->setGeometry(QRect(at, button->size() + QSize(4, 4)));
    BevelChartButton->show();
    BevelChartButton->raise();
}

void TDentalChartPage::ComboBoxChartChange()
{
    // The glyphs for the treatment plan follow those for completed work in the same order. The
    // filling, glyph 8, is fetched as 8 for completed work and as GlyphsPerHalf + 8 for the plan.
    const int first = ComboBoxChart->currentIndex() == 1 ? TChartArtwork::GlyphsPerHalf : 0;
    for (const TTool &tool : std::as_const(m_tools))
        if (tool.Glyph >= 0)
            tool.Button->setIcon(QPixmap::fromImage(TChartArtwork::Glyph(first + tool.Glyph)));
    PanelRest->update();
}

void TDentalChartPage::ComboBoxToothChange()
{
    const int tooth = ComboBoxTooth->currentIndex() + 1;
    if (tooth < 1)
        return;
    GroupBoxDepth->setEnabled(true);
    ComboBoxMobility->setEnabled(true);
    // The records lie one after another from tooth 1: tooth 3 starts 2 * PerioBytesPerTooth into
    // the array. Bytes 0 to 5 are the depths and byte 6 is the mobility.
    const char *record = PerioData.constData() + (tooth - 1) * TDentalChart::PerioBytesPerTooth;
    // Setting a combo fires ComboBoxPD1Change. Without this flag the first change would store the
    // previous tooth's remaining depths under the new tooth.
    m_showingTooth = true;
    ComboBoxMobility->setCurrentIndex(record[6] ? record[6] : -1);
    for (int n = 0; n < 6; ++n)
        ComboBoxPD[n]->setCurrentIndex(record[n] ? record[n] : -1);
    m_showingTooth = false;
}

void TDentalChartPage::ComboBoxPD1Change()
{
    const int tooth = ComboBoxTooth->currentIndex() + 1;
    // Three cases store nothing: the combos are being filled by code, no tooth is selected, or the
    // restorative chart is on view, when PerioData does not hold the patient's findings.
    if (m_showingTooth || tooth < 1 || !PerioMode)
        return;
    char *record = PerioData.data() + (tooth - 1) * TDentalChart::PerioBytesPerTooth;
    // A real copy of the bytes, needed to tell whether anything changed and to put the old values
    // back if the row cannot be edited.
    QByteArray before(record, TDentalChart::PerioBytesPerTooth);
    // A combo without a selection has index -1 and is stored as 0, the same as its blank item.
    for (int n = 0; n < 6; ++n)
        record[n] = char(std::max(ComboBoxPD[n]->currentIndex(), 0));
    record[6] = char(std::max(ComboBoxMobility->currentIndex(), 0));
    if (QByteArray(record, TDentalChart::PerioBytesPerTooth) == before)
        return;
    // A finding typed in the combos is saved like one clicked on the chart.
    if (!EditPatient()) {
        // The row is held elsewhere or missing, so the array gets its old bytes back and the
        // combos are refilled from them; otherwise the window would show a finding that is not
        // kept.
        std::copy(before.cbegin(), before.cend(), record);
        ComboBoxToothChange();
        return;
    }
    MarkChanged();
    RedrawTooth(tooth);
}

void TDentalChartPage::BitBtnRestClick()
{
    // The mode being left is saved first.
    if (!SavePatient())
        return;
    PerioMode = !PerioMode;
    if (PerioMode) {
        // Periodontal charts are always drawn on the adult artwork.
        ShowPrimary = false;
        // The combos are emptied so that no tooth is selected on entry. The flag keeps these
        // changes from being taken as findings; the mode is already periodontal here, so the mode
        // test would not stop them.
        m_showingTooth = true;
        ComboBoxTooth->setCurrentIndex(-1);
        ComboBoxMobility->setCurrentIndex(-1);
        for (QComboBox *combo : ComboBoxPD)
            combo->setCurrentIndex(-1);
        m_showingTooth = false;
        ComboBoxToothChange();
    }
    ShowMode();
    // Reads the array of the new mode and clears the other, along with the change mark.
    ReadChartData();
    DrawChart();
}

void TDentalChartPage::BitBtnViewClick()
{
    const bool toPrimary = !ShowPrimary;
    // The chart shown so far is stored before the dentition changes.
    if (!SavePatient() || !EditPatient())
        return;
    m_patient->FieldByName(QStringLiteral("SHOW_PRIM")).SetAsBoolean(toPrimary);
    ShowPrimary = toPrimary;
    // Reads the dentition back from the SHOW_PRIM just set in the row. The row is left in edit;
    // this handler does not post the new choice.
    LoadPage();
}

void TDentalChartPage::BitBtnPrintChartClick()
{
    // The print run is given just a record number, so pending marks are posted first; a refused
    // save cancels the printing.
    if (!m_patient || !m_patient->HasRecord() || !SavePatient())
        return;
    const qint64 recno = m_patient->RecNo();
    // The old value is put back instead of false, so a caller that had already switched
    // AutoFillOff on keeps it on.
    const bool wasOff = AutoFillOff;
    AutoFillOff = true;
    OpenCustomPrint(PerioMode ? QStringLiteral("PERIO") : QStringLiteral("CHART1"),
                    [recno](TCustomPrintForm &form) { form.Run.SingleRecord = recno; });
    AutoFillOff = wasOff;
}

void TDentalChartPage::ButtonSaveImageClick()
{
    if (!SaveImageHook || !m_patient || !m_patient->HasRecord())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool saved = false;
    try {
        saved = SaveImageHook(*m_patient, m_picture, SetPerioText());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (saved)
        UntranslatedMessageDlg(QStringLiteral("This chart has been saved as an image - "
                                              "available on the image tab of this form."),
                               mtInformation, mbOK);
}

// Draws straight from the patient row, without a page, so marks still waiting in a page's arrays
// are not in the picture. The array of the other kind is passed blank, and a periodontal chart
// uses the adult artwork whatever dentition the patient shows.
QImage DrawPatientChart(TTable &patient, bool perio)
{
    if (perio)
        return DrawDentalChart(QByteArray(TDentalChart::Size, 0),
                               TDentalChart::ReadPerio(patient), false);
    const bool primary = TDentalChart::ShowsPrimary(patient);
    return DrawDentalChart(TDentalChart::ReadChart(patient, primary),
                           QByteArray(TDentalChart::PerioSize, 0), primary);
}
