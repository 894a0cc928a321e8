#include "reports/formdesigner.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "reports/customformform.h"
#include "reports/customstatementform.h"
#include "reports/formbox.h"
#include "reports/formimage.h"
#include "reports/formpalette.h"
#include "reports/formtext.h"

#include <QActionGroup>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr int kGridStep = 8;
constexpr int kHandle = 6;

} // namespace

// One page item drawn from the design's item of its index.
class TDesignGraphic : public QGraphicsItem
{
public:
    TDesignGraphic(TFormDesigner *designer, int index) : Index(index), m_designer(designer)
    {
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        const TDesignItem &item = Item();
        setPos(item.Left, item.Top);
        if (item.Kind == TDesignItemKind::Image && !item.ImagePath.isEmpty())
            m_picture = QPixmap(item.ImagePath);
    }

    const TDesignItem &Item() const { return m_designer->m_design.Items.at(Index); }

    QRectF boundingRect() const override
    {
        const TDesignItem &item = Item();
        const int pen = item.Kind == TDesignItemKind::Shape ? item.PenWidth : 0;
        return QRectF(0, 0, std::max(1, item.Width), std::max(1, item.Height))
            .adjusted(-pen, -pen, pen, pen);
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const TDesignItem &item = Item();
        const QRect rect(0, 0, std::max(1, item.Width), std::max(1, item.Height));
        switch (item.Kind) {
        case TDesignItemKind::Label: {
            if (item.IsData)
                painter->fillRect(rect, ToQColor(DataLabelColor));
            QFont font(item.Font.Name);
            font.setPixelSize(std::max(1, item.Height));
            font.setBold(item.Font.Style & DesignBold);
            font.setItalic(item.Font.Style & DesignItalic);
            font.setUnderline(item.Font.Style & DesignUnderline);
            painter->setFont(font);
            painter->setPen(ToQColor(item.Font.Color));
            const Qt::Alignment align = item.Alignment == TDesignAlign::Center ? Qt::AlignHCenter
                                        : item.Alignment == TDesignAlign::Right ? Qt::AlignRight
                                                                                 : Qt::AlignLeft;
            painter->setClipRect(rect);
            painter->drawText(rect, int(align | Qt::AlignVCenter), item.Caption);
            painter->setClipping(false);
            break;
        }
        case TDesignItemKind::Shape: {
            QPen pen(ToQColor(item.PenColor), item.PenWidth,
                     item.Dashed ? Qt::DashLine : Qt::SolidLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rect);
            break;
        }
        case TDesignItemKind::Image:
            if (!m_picture.isNull()) {
                painter->drawPixmap(rect, m_picture);
            } else {
                painter->setPen(QPen(Qt::gray, 1, Qt::DotLine));
                painter->drawRect(rect.adjusted(0, 0, -1, -1));
            }
            break;
        }
        if (isSelected()) {
            painter->setPen(QPen(Qt::black, 1, Qt::DashLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(rect.adjusted(0, 0, -1, -1));
            painter->fillRect(QRect(rect.bottomRight() - QPoint(kHandle, kHandle), QSize(kHandle, kHandle)),
                              Qt::black);
        }
    }

    int Index;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        if (change == ItemPositionHasChanged && !m_designer->m_rebuilding)
            m_designer->ItemMoved(Index, value.toPointF());
        return QGraphicsItem::itemChange(change, value);
    }

    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        const TDesignItem &item = Item();
        const QPointF corner(item.Width, item.Height);
        m_sizing = (corner - event->pos()).manhattanLength() <= 2 * kHandle;
        QGraphicsItem::mousePressEvent(event);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (!m_sizing) {
            QGraphicsItem::mouseMoveEvent(event);
            return;
        }
        const TDesignItem &item = Item();
        m_designer->PlaceItem(Index, QRect(item.Left, item.Top, std::max(1, int(event->pos().x())),
                                           std::max(1, int(event->pos().y()))));
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        m_sizing = false;
        QGraphicsItem::mouseReleaseEvent(event);
    }

private:
    friend class TFormDesigner;
    TFormDesigner *m_designer; // not owned
    QPixmap m_picture;
    bool m_sizing = false;
};

TDesignView::TDesignView(QGraphicsScene *scene, TFormDesigner *designer)
    : QGraphicsView(scene), m_designer(designer)
{
    setObjectName(QStringLiteral("DesignPanel"));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TDesignView::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, palette().color(QPalette::Dark));
    const QRectF page = sceneRect();
    painter->fillRect(page, Qt::white);
    const int ppi = m_designer->Design().PixelsPerInch();
    if (UseGrid) {
        painter->setPen(Qt::black);
        for (int x = int(page.left()); x < page.right(); x += kGridStep)
            for (int y = int(page.top()); y < page.bottom(); y += kGridStep)
                painter->drawPoint(x, y);
        return;
    }
    // Rulers: a mark every eighth of an inch along the top and left edges, longer ones at
    // halves and inches.
    painter->setPen(Qt::gray);
    const double step = ppi / 8.0;
    for (int n = 0; n * step < page.width(); ++n) {
        const int length = n % 8 == 0 ? 12 : n % 4 == 0 ? 8 : 4;
        painter->drawLine(QPointF(n * step, 0), QPointF(n * step, length));
    }
    for (int n = 0; n * step < page.height(); ++n) {
        const int length = n % 8 == 0 ? 12 : n % 4 == 0 ? 8 : 4;
        painter->drawLine(QPointF(0, n * step), QPointF(length, n * step));
    }
}

void TDesignView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_designer->Palette()->Chosen()) {
        m_designer->AddItemAt(mapToScene(event->position().toPoint()).toPoint());
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

TFormDesigner::TFormDesigner(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormDesigner"));
    setWindowTitle(tr("Quillomar Form Designer"));
    m_design = TTemplateDesign(qRound(QGuiApplication::primaryScreen()
                                          ? QGuiApplication::primaryScreen()->logicalDotsPerInch()
                                          : 96.0));
    m_scene = new QGraphicsScene(this);
    m_scene->setSceneRect(0, 0, m_design.ToPixels(8.5), m_design.ToPixels(11));
    m_view = new TDesignView(m_scene, this);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_palette = new TFormPalette(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    BuildMenus();
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &TFormDesigner::SelectionChanged);
    m_view->viewport()->installEventFilter(this);
}

TFormDesigner::~TFormDesigner()
{
    // The page's items go with the scene after the designer's own members: a selection
    // they end must not reach the designer then.
    disconnect(m_scene, nullptr, this, nullptr);
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void TFormDesigner::BuildMenus()
{
    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu"));
    layout()->setMenuBar(menuBar);
    const auto add = [this](QMenu *menu, const char *name, const QString &text,
                            const QKeySequence &key, auto slot) {
        auto *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu *file = menuBar->addMenu(tr("&File"));
    add(file, "MenuSave", tr("&Save"), Qt::Key_F12, [this] { SaveForm(); });
    add(file, "MenuDetail", tr("Show Form &Detail"), Qt::Key_F9, [this] { ShowFormDetailClick(); });
    add(file, "MenuExit", tr("E&xit"), Qt::Key_Escape, [this] { reject(); });
    QMenu *edit = menuBar->addMenu(tr("&Edit"));
    QList<QAction *> popup;
    popup << add(edit, "MenuProperties", tr("&Properties"), Qt::Key_F5, [this] { PropertiesClick(); });
    popup << add(edit, "MenuAlignLeft", tr("Align Left"), {}, [this] { AlignClick(0); });
    popup << add(edit, "MenuAlignRight", tr("Align Right"), {}, [this] { AlignClick(1); });
    popup << add(edit, "MenuAlignTop", tr("Align Top"), {}, [this] { AlignClick(2); });
    popup << add(edit, "MenuAlignBottom", tr("Align Bottom"), {}, [this] { AlignClick(3); });
    popup << add(edit, "MenuFront", tr("Bring to Front"), {}, [this] { BringToFrontClick(); });
    popup << add(edit, "MenuBack", tr("Send to Back"), {}, [this] { SendToBackClick(); });
    popup << add(edit, "MenuCut", tr("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutClick(); });
    popup << add(edit, "MenuCopy", tr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyClick(); });
    popup << add(edit, "MenuPaste", tr("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteClick(); });
    popup << add(edit, "MenuDelete", tr("Delete"), Qt::Key_Delete, [this] { DeleteClick(); });
    popup << add(edit, "MenuLock", tr("Lock  Item(s)"), Qt::Key_F6, [this] { LockClick(true); });
    popup << add(edit, "MenuUnlock", tr("Unlock &Item(s)"), Qt::Key_F7, [this] { LockClick(false); });
    m_view->addActions(popup);
    QMenu *view = menuBar->addMenu(tr("&View"));
    auto *rulers = add(view, "MenuRulers", tr("Use Rulers"), {}, [this] { UseGrid(false); });
    auto *grid = add(view, "MenuGrid", tr("Use Grid"), {}, [this] { UseGrid(true); });
    auto *group = new QActionGroup(this);
    for (QAction *action : {rulers, grid}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    rulers->setChecked(true);
    add(view, "MenuPalette", tr("Components"), Qt::Key_F11, [this] {
        m_palette->show();
        m_palette->raise();
    });
}

void TFormDesigner::FormSetup()
{
    if (!m_design.Items.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString text;
    ReadDefinitionText(ReportCode, text);
    m_design.Load(text);
    m_scene->setSceneRect(0, 0, m_design.PageWidth(), m_design.PageHeight());
    RebuildPage();
    m_palette->adjustSize();
    if (QScreen *screen = this->screen()) {
        const QPoint top = m_view->mapToGlobal(QPoint(0, 6));
        m_palette->move(screen->geometry().width() - m_palette->width()
                            - m_view->verticalScrollBar()->width() - 6,
                        top.y());
    }
    m_palette->show();
    QApplication::restoreOverrideCursor();
}

void TFormDesigner::RebuildPage(const QList<int> &select)
{
    m_rebuilding = true;
    m_scene->clear();
    m_graphics.clear();
    for (int i = 0; i < m_design.Items.size(); ++i) {
        auto *graphic = new TDesignGraphic(this, i);
        // Data labels stand in front of the others.
        graphic->setZValue(m_design.Items.at(i).IsData ? 1 : 0);
        m_scene->addItem(graphic);
        m_graphics << graphic;
    }
    for (int index : select)
        if (index >= 0 && index < m_graphics.size())
            m_graphics.at(index)->setSelected(true);
    m_rebuilding = false;
}

QList<int> TFormDesigner::SelectedItems() const
{
    QList<int> selected;
    for (const TDesignGraphic *graphic : m_graphics)
        if (graphic->isSelected())
            selected << graphic->Index;
    return selected;
}

void TFormDesigner::SelectItems(const QList<int> &items)
{
    m_scene->clearSelection();
    for (int index : items)
        if (index >= 0 && index < m_graphics.size())
            m_graphics.at(index)->setSelected(true);
}

void TFormDesigner::SelectionChanged()
{
    if (m_rebuilding)
        return;
    for (int index : SelectedItems())
        m_design.Items[index].IsChanged = true;
}

void TFormDesigner::ItemMoved(int index, const QPointF &position)
{
    TDesignItem &item = m_design.Items[index];
    item.Left = qRound(position.x());
    item.Top = qRound(position.y());
}

void TFormDesigner::PlaceItem(int index, const QRect &rect)
{
    if (index < 0 || index >= m_graphics.size())
        return;
    TDesignGraphic *graphic = m_graphics.at(index);
    graphic->prepareGeometryChange();
    TDesignItem &item = m_design.Items[index];
    item.Width = rect.width();
    item.Height = rect.height();
    graphic->setPos(rect.topLeft());
    item.Left = rect.left();
    item.Top = rect.top();
    item.IsChanged = true;
    graphic->update();
}

void TFormDesigner::SelectDrag(const QPoint &press, const QPoint &release)
{
    if (!SelectedItems().isEmpty())
        return;
    SelectInside(QRect(press, release).normalized());
}

void TFormDesigner::SelectInside(const QRect &band)
{
    for (TDesignGraphic *graphic : m_graphics) {
        const TDesignItem &item = graphic->Item();
        if (band.contains(QRect(item.Left, item.Top, item.Width, item.Height)))
            graphic->setSelected(true);
    }
}

void TFormDesigner::DragOver(const QPoint &point)
{
    for (TDesignGraphic *graphic : m_graphics) {
        const TDesignItem &item = graphic->Item();
        if (item.Kind == TDesignItemKind::Label && item.Tag != 0
            && QRect(item.Left, item.Top, item.Width, item.Height).contains(point))
            graphic->setSelected(true);
    }
}

void TFormDesigner::MoveSelection(int dx, int dy)
{
    for (int index : SelectedItems()) {
        const TDesignItem &item = m_design.Items.at(index);
        PlaceItem(index, QRect(item.Left + dx, item.Top + dy, item.Width, item.Height));
    }
}

void TFormDesigner::AddItemAt(const QPoint &point)
{
    const std::optional<TDesignItemKind> kind = m_palette->Chosen();
    if (!kind)
        return;
    m_design.Items << m_design.NewItem(*kind, point.x(), point.y());
    const int index = int(m_design.Items.size()) - 1;
    RebuildPage({});
    SelectItems({index});
    m_palette->Release();
}

bool TFormDesigner::OneSelected(int &index)
{
    const QList<int> selected = SelectedItems();
    if (selected.size() != 1) {
        TranslatedMessageDlg(selected.isEmpty()
                                 ? QStringLiteral("No item is currently selected on the form.")
                                 : QStringLiteral("More than one item is currently selected on the form."),
                             mtError, mbOK);
        return false;
    }
    index = selected.first();
    return true;
}

void TFormDesigner::PropertiesClick()
{
    int index = 0;
    if (!OneSelected(index))
        return;
    TDesignItem &item = m_design.Items[index];
    const auto run = [&](auto &dialog) {
        dialog.Fill(item, m_design);
        dialog.FormShow();
        const int result = ExecModalDialog(dialog);
        if (result == dialog.OkResult || dialog.ResultCode == dialog.OkResult)
            dialog.Apply(item, m_design);
    };
    switch (item.Kind) {
    case TDesignItemKind::Label: {
        TFormText dialog(this);
        run(dialog);
        break;
    }
    case TDesignItemKind::Shape: {
        TFormBox dialog(this);
        run(dialog);
        break;
    }
    case TDesignItemKind::Image: {
        TFormImage dialog(this);
        run(dialog);
        break;
    }
    }
    RebuildPage({index});
    // The keys that follow (F12, Esc) are the designer's: take the keyboard back, also where
    // no window manager hands it back when the dialog closes.
    activateWindow();
    m_view->setFocus();
}

void TFormDesigner::AlignClick(int edge)
{
    const QList<int> selected = SelectedItems();
    if (selected.size() < 2)
        return;
    QList<TDesignItem> &items = m_design.Items;
    int target = edge == 0 || edge == 2 ? INT_MAX : INT_MIN;
    for (int index : selected) {
        const TDesignItem &item = items.at(index);
        const int value = edge == 0 ? item.Left
                          : edge == 1 ? item.Left + item.Width
                          : edge == 2 ? item.Top
                                      : item.Top + item.Height;
        target = edge == 0 || edge == 2 ? std::min(target, value) : std::max(target, value);
    }
    for (int index : selected) {
        TDesignItem &item = items[index];
        if (edge == 0)
            item.Left = target;
        else if (edge == 1)
            item.Left = target - item.Width;
        else if (edge == 2)
            item.Top = target;
        else
            item.Top = target - item.Height;
        item.IsChanged = true;
    }
    RebuildPage(selected);
}

void TFormDesigner::BringToFrontClick()
{
    const QList<int> selected = SelectedItems();
    QList<TDesignItem> front;
    QList<TDesignItem> rest;
    for (int i = 0; i < m_design.Items.size(); ++i)
        (selected.contains(i) ? front : rest) << m_design.Items.at(i);
    m_design.Items = rest + front;
    QList<int> select;
    for (int i = 0; i < front.size(); ++i)
        select << int(rest.size()) + i;
    RebuildPage(select);
}

void TFormDesigner::SendToBackClick()
{
    const QList<int> selected = SelectedItems();
    QList<TDesignItem> back;
    QList<TDesignItem> rest;
    for (int i = 0; i < m_design.Items.size(); ++i)
        (selected.contains(i) ? back : rest) << m_design.Items.at(i);
    m_design.Items = back + rest;
    QList<int> select;
    for (int i = 0; i < back.size(); ++i)
        select << i;
    RebuildPage(select);
}

void TFormDesigner::RemoveSelected(bool toClipboard)
{
    QList<int> selected = SelectedItems();
    if (selected.isEmpty())
        return;
    if (toClipboard)
        m_clipboard.clear();
    std::sort(selected.begin(), selected.end());
    for (int index : selected) {
        if (toClipboard)
            m_clipboard << m_design.Items.at(index);
        m_design.Detach(m_design.Items[index]);
    }
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        m_design.Items.removeAt(*it);
    RebuildPage();
}

void TFormDesigner::CutClick()
{
    RemoveSelected(true);
}

void TFormDesigner::DeleteClick()
{
    RemoveSelected(false);
}

void TFormDesigner::CopyClick()
{
    m_clipboard.clear();
    for (int index : SelectedItems())
        m_clipboard << m_design.Items.at(index);
}

void TFormDesigner::PasteClick()
{
    QList<int> select;
    for (TDesignItem item : m_clipboard) {
        item.Tag = 0;
        item.SpanStart = -1;
        item.SpanLength = 0;
        item.IsChanged = true;
        item.Left += 10;
        item.Top += 10;
        m_design.Items << item;
        select << int(m_design.Items.size()) - 1;
    }
    RebuildPage(select);
}

void TFormDesigner::LockClick(bool locked)
{
    const QList<int> selected = SelectedItems();
    if (selected.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No item is currently selected on the form."), mtError, mbOK);
        return;
    }
    for (int index : selected)
        if (m_design.Items.at(index).Kind == TDesignItemKind::Label)
            m_design.Items[index].DefaultTop = !locked;
}

void TFormDesigner::UseGrid(bool grid)
{
    m_view->UseGrid = grid;
    m_view->viewport()->update();
}

void TFormDesigner::SaveForm()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StoreDefinitionText(ReportCode, m_design.Save());
    RebuildPage();
    QApplication::restoreOverrideCursor();
}

void TFormDesigner::ShowFormDetailClick()
{
    const QList<int> selected = SelectedItems();
    int line = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StoreDefinitionText(ReportCode, m_design.Save(selected.isEmpty() ? -1 : selected.first(), &line));
    RebuildPage();
    QApplication::restoreOverrideCursor();
    m_detailShown = true;
    FileForm->ReportHeader->Refresh();
    FileForm->ReportHeader->Locate(QStringLiteral("CODE"), {ReportCode});
    const bool form = m_design.Kind() == TTemplateKind::CustomForm;
    EnsureRegisteredForm(form ? 48 : 57);
    reject();
    if (form && CustomFormForm) {
        CustomFormForm->GotoLine = line;
        CustomFormForm->FormSetup();
    } else if (!form && CustomStatementForm) {
        CustomStatementForm->GotoLine = line;
        CustomStatementForm->FormSetup();
    }
}

void TFormDesigner::reject()
{
    if (m_detailShown) {
        m_detailShown = false;
    } else {
        const int answer = TranslatedMessageDlg(QStringLiteral("Save Changes to Form?"),
                                                mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer == mrCancel)
            return;
        if (answer == mrYes)
            SaveForm();
    }
    m_palette->close();
    QDialog::reject();
}

bool TFormDesigner::event(QEvent *event)
{
    // Mouse drags and arrow keys are watched across the application only while the
    // designer is the active window.
    if (event->type() == QEvent::WindowActivate && !m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    } else if (event->type() == QEvent::WindowDeactivate && m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    return QDialog::event(event);
}

bool TFormDesigner::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_view->viewport()
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove
            || type == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (type == QEvent::MouseButtonPress) {
            m_pressPoint = m_view->mapToScene(mouse->position().toPoint()).toPoint();
            m_pressOnItem = m_view->itemAt(mouse->position().toPoint()) != nullptr;
            m_banding = mouse->button() == Qt::LeftButton && !m_pressOnItem
                        && !m_palette->Chosen();
            m_bandChecked = false;
            if (m_banding) {
                if (!m_band)
                    m_band = new QRubberBand(QRubberBand::Rectangle, m_view->viewport());
                m_band->setGeometry(QRect(mouse->position().toPoint(), QSize()));
                m_band->show();
            }
        } else if (type == QEvent::MouseMove && m_banding) {
            // The press has cleared the selection by now; what it is then decides whether
            // the band selects when it ends, before labels passed over select themselves.
            if (!m_bandChecked) {
                m_bandSelects = SelectedItems().isEmpty();
                m_bandChecked = true;
            }
            const QPoint at = mouse->position().toPoint();
            m_band->setGeometry(QRect(m_view->mapFromScene(m_pressPoint), at).normalized());
            DragOver(m_view->mapToScene(at).toPoint());
        } else if (type == QEvent::MouseButtonRelease && m_banding
                   && mouse->button() == Qt::LeftButton) {
            m_banding = false;
            m_band->hide();
            const QPoint release = m_view->mapToScene(mouse->position().toPoint()).toPoint();
            if (m_bandChecked ? m_bandSelects : SelectedItems().isEmpty())
                SelectInside(QRect(m_pressPoint, release).normalized());
        }
    }
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier) {
            const int dx = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
            const int dy = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
            if (dx || dy) {
                MoveSelection(dx, dy);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OpenTemplateDesigner(const QString &code)
{
    auto designer = FreshLocalisedWindow<TFormDesigner>();
    designer->ReportCode = code;
    designer->FormSetup();
    designer->setWindowState(Qt::WindowMaximized);
    ExecModalDialog(*designer);
}
