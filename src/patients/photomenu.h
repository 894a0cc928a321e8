#pragma once

#include <QMenu>

#include <functional>

class QLabel;
class TTable;

// The photo menu of the patient and address files, over the PICTURE of the window's record.
// The window says how to post the record and how to show it again.
class TPhotoMenu : public QMenu
{
    Q_OBJECT

public:
    explicit TPhotoMenu(QWidget *parent = nullptr);

    std::function<TTable *()> Record;
    std::function<bool()> Post;
    std::function<void()> Reshow;

    // Opened just above the button, its two items for an existing photo enabled only then.
    void PopupAbove(QWidget *button);
    void UpdateItems();

    void InsertFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName);
    void DeletePhoto();
    void CopyPhoto();
    void PastePhoto();
    void AcquirePhoto();

    // Shows the photo in its frame, fitted to 220 x 220.
    static void ShowPhoto(QLabel *frame, const QByteArray &bytes);

    QAction *AcquireItem;
    QAction *SourceItem;
    QAction *CopyItem;
    QAction *PasteItem;
    QAction *DeleteItem;
    QAction *InsertItem;
    QAction *SaveItem;

private:
    bool HasPhoto() const;
    bool EditRecord();
};
