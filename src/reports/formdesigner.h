#pragma once

#include "reports/templatedesign.h"

#include <QDialog>
#include <QGraphicsView>

class QGraphicsScene;
class QRubberBand;
class TDesignGraphic;
class TFormDesigner;
class TFormPalette;

// The designer's page: white, with rulers or a grid of dots; a click with a palette
// button down adds an item.
class TDesignView : public QGraphicsView
{
    Q_OBJECT

public:
    TDesignView(QGraphicsScene *scene, TFormDesigner *designer);

    bool UseGrid = false;

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TFormDesigner *m_designer; // not owned
};

// "Quillomar Form Designer": one print template laid out as a page. Items are moved and
// sized with the mouse, edited through their dialogs and written back into the template
// text by SaveForm.
class TFormDesigner : public QDialog
{
    Q_OBJECT

public:
    explicit TFormDesigner(QWidget *parent = nullptr);
    ~TFormDesigner() override;

    QString ReportCode;

    // Loads the template of ReportCode (only while the page holds no item).
    void FormSetup();

    TTemplateDesign &Design() { return m_design; }
    // The indexes (into Design().Items) of the selected items, in page order.
    QList<int> SelectedItems() const;
    void SelectItems(const QList<int> &items);
    // Selects every item wholly inside the rectangle, when nothing is selected yet.
    void SelectDrag(const QPoint &press, const QPoint &release);
    // A drag passing a page point: a label read from the text there selects itself.
    void DragOver(const QPoint &point);
    // Moves the selected items by the pixels given.
    void MoveSelection(int dx, int dy);
    // Adds an item of the palette's kind at a page point (a palette button must be down).
    void AddItemAt(const QPoint &point);
    // Moves and sizes an item on the page (as dragging it does).
    void PlaceItem(int index, const QRect &rect);

    void PropertiesClick();
    void AlignClick(int edge); // 0 left, 1 right, 2 top, 3 bottom
    void BringToFrontClick();
    void SendToBackClick();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void DeleteClick();
    void LockClick(bool locked);
    void SaveForm();
    void ShowFormDetailClick();
    void UseGrid(bool grid);

    TFormPalette *Palette() const { return m_palette; }
    TDesignView *Page() const { return m_view; }

    void reject() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TDesignGraphic;
    void BuildMenus();
    void RebuildPage(const QList<int> &select = {});
    void ItemMoved(int index, const QPointF &position);
    void SelectionChanged();
    bool OneSelected(int &index);
    void RemoveSelected(bool toClipboard);

    TTemplateDesign m_design;
    QGraphicsScene *m_scene;       // owned by the window
    TDesignView *m_view;           // owned by the window
    TFormPalette *m_palette;       // owned by the window
    QList<TDesignGraphic *> m_graphics;
    QList<TDesignItem> m_clipboard;
    void SelectInside(const QRect &band);

    QPoint m_pressPoint;
    bool m_pressOnItem = false;
    QRubberBand *m_band = nullptr; // owned by the page's viewport
    bool m_banding = false;        // a drag that began off the items is under way
    bool m_bandChecked = false;    // whether the band may select was settled on its first move
    bool m_bandSelects = false;
    bool m_detailShown = false;
    bool m_rebuilding = false;
    bool m_filtering = false;
};

// Opens the designer, modally, on the template of the definition with the code.
void OpenTemplateDesigner(const QString &code);
