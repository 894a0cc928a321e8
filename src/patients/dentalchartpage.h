#pragma once

#include "framework/dentalchart.h"
#include "patients/patientpage.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <functional>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TChartPicture;

// The chart tab of the patient file in dental practices: the patient's restorative chart
// (adult or primary) and periodontal chart, edited by clicks on the picture, saved with the
// patient row.
class TDentalChartPage : public TPatientPage
{
public:
    explicit TDentalChartPage(QWidget *parent = nullptr);

    void AttachPatient(TTable *patient) override { m_patient = patient; }
    // Every load starts in restorative mode.
    void LoadPage() override;
    void BeforePatientPost() override;
    void OtherPageLoaded() override;

    // Posts a pending edit of the patient; false when refused (set by the patient file).
    std::function<bool()> PostPatient;

    // The image tab's "Paste New Image": makes a new image row of the patient from the
    // picture with the notes given; false when no row was made. Set when the patient
    // records register their windows.
    static std::function<bool(TTable &patient, const QImage &picture, const QString &notes)>
        SaveImageHook;

    void ReadChartData();
    void DrawChart();
    QString SetPerioText() const { return TDentalChart::PerioReport(PerioData); }

    void ImageChartMouseUp(int x, int y);
    void SpeedButtonFillingClick(QToolButton *button);
    void ComboBoxChartChange();
    void ComboBoxToothChange();
    void ComboBoxPD1Change();
    void BitBtnRestClick();
    void BitBtnViewClick();
    void BitBtnPrintChartClick();
    void ButtonSaveImageClick();

    const QImage &Picture() const { return m_picture; }

    QByteArray ChartData;
    QByteArray PerioData;
    bool ShowPrimary = false;
    bool PerioMode = false;

    QWidget *ImageChart; // the chart picture, 603 x 310; clicks on it edit the chart
    QLabel *LabelChartTitle;
    QWidget *PanelRest, *PanelPerio;
    QPushButton *BitBtnRest, *BitBtnView, *BitBtnPrintChart, *ButtonSaveImage;
    QFrame *BevelChartButton;
    QComboBox *ComboBoxChart;
    QComboBox *ComboBoxTooth, *ComboBoxMobility;
    std::array<QComboBox *, 6> ComboBoxPD{};
    QGroupBox *GroupBoxDepth;

private:
    struct TTool
    {
        QToolButton *Button;
        TChartTool Tool;
        int Glyph; // -1 for none
    };
    QList<TTool> m_tools;
    TTable *m_patient = nullptr; // not owned
    QImage m_picture;
    TChartPicture *m_chartPicture; // ImageChart
    // The arrays were edited since they were read, for the patient of this code: only then
    // does a save of that patient write them.
    bool m_changed = false;
    QString m_readFor;
    bool m_showingTooth = false;

    bool EditPatient();
    bool SavePatient();
    void MarkChanged();
    void RedrawTooth(int tooth);
    void ShowPicture();
    void ShowMode();
    void Restore(int tooth, bool plan);
    TChartTool DownTool() const;
};

// The picture of the chart of a patient row: "PERIO" draws the periodontal chart on the
// adult artwork, "CHART" the restorative chart of the dentition SHOW_PRIM names.
QImage DrawPatientChart(TTable &patient, bool perio);
