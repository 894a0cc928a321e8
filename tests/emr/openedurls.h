#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Records the files a window hands to the desktop, in place of opening them, while it lives.
class TOpenedUrls : public QObject
{
    Q_OBJECT

public:
    TOpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Urls;

public slots:
    void Open(const QUrl &url) { Urls << url; }
};
