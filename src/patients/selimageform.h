#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;
class TTable;

// "Select Image": the stock images (patient "0") with their categories, narrowed by a
// category; the current one is the choice on OK.
class TSelImageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSelImageForm(QWidget *parent = nullptr);
    ~TSelImageForm() override;

    void LoadStock();
    // The record number of the chosen stock image; 0 when none.
    qint64 ChosenRecord() const;

    TTable *TableStock; // owned
    QLineEdit *EditCategory;
    QListWidget *DBCtrlGrid1; // the images to pick from, as thumbnails
    QPushButton *ButtonOK;
    QPushButton *ButtonCancel;
};
