#include "platform/scanner.h"

#include <QInputDialog>
#include <QLibrary>

namespace {

// The SANE interface, as its standard defines it; the library is loaded when first used,
// so that the program runs without it.
using SANE_Status = int;
using SANE_Handle = void *;
using SANE_Int = int;
using SANE_Word = int;
using SANE_Byte = unsigned char;
struct SANE_Device
{
    const char *name;
    const char *vendor;
    const char *model;
    const char *type;
};
struct SANE_Parameters
{
    int format;
    SANE_Word last_frame;
    SANE_Int bytes_per_line;
    SANE_Int pixels_per_line;
    SANE_Int lines;
    SANE_Int depth;
};
constexpr SANE_Status SaneGood = 0;
constexpr SANE_Status SaneEof = 5;
constexpr int FrameGray = 0;
constexpr int FrameRgb = 1;

class TSaneSource : public TScanSource
{
public:
    TSaneSource() : m_library(QStringLiteral("sane"), 1)
    {
        if (!m_library.load())
            return;
        init = reinterpret_cast<decltype(init)>(m_library.resolve("sane_init"));
        exitSane = reinterpret_cast<decltype(exitSane)>(m_library.resolve("sane_exit"));
        getDevices = reinterpret_cast<decltype(getDevices)>(m_library.resolve("sane_get_devices"));
        open = reinterpret_cast<decltype(open)>(m_library.resolve("sane_open"));
        close = reinterpret_cast<decltype(close)>(m_library.resolve("sane_close"));
        start = reinterpret_cast<decltype(start)>(m_library.resolve("sane_start"));
        parameters =
            reinterpret_cast<decltype(parameters)>(m_library.resolve("sane_get_parameters"));
        read = reinterpret_cast<decltype(read)>(m_library.resolve("sane_read"));
        cancel = reinterpret_cast<decltype(cancel)>(m_library.resolve("sane_cancel"));
        m_ready = init && exitSane && getDevices && open && close && start && parameters && read
                  && cancel && init(nullptr, nullptr) == SaneGood;
    }
    ~TSaneSource() override
    {
        if (m_ready)
            exitSane();
    }

    QList<QImage> Scan() override
    {
        QList<QImage> pages;
        const QString device = Device();
        SANE_Handle handle = nullptr;
        if (device.isEmpty() || open(device.toLocal8Bit().constData(), &handle) != SaneGood)
            return pages;
        // A feeder gives one page per start until it runs empty.
        while (pages.size() < 500 && start(handle) == SaneGood) {
            const QImage page = ReadPage(handle);
            cancel(handle);
            if (page.isNull())
                break;
            pages << page;
        }
        close(handle);
        return pages;
    }

    void SelectSource() override
    {
        const QStringList devices = Devices();
        if (devices.isEmpty())
            return;
        bool ok = false;
        const QString chosen = QInputDialog::getItem(nullptr, QStringLiteral("Select Source"),
                                                     QStringLiteral("Scanner:"), devices,
                                                     int(devices.indexOf(Chosen())), false, &ok);
        if (ok)
            Chosen() = chosen;
    }

private:
    static QString &Chosen()
    {
        static QString device;
        return device;
    }

    QStringList Devices()
    {
        QStringList names;
        const SANE_Device **list = nullptr;
        if (!m_ready || getDevices(&list, 1) != SaneGood || !list)
            return names;
        for (int n = 0; list[n]; ++n)
            names << QString::fromLocal8Bit(list[n]->name);
        return names;
    }

    QString Device()
    {
        const QStringList devices = Devices();
        if (devices.contains(Chosen()))
            return Chosen();
        return devices.isEmpty() ? QString() : devices.first();
    }

    QImage ReadPage(SANE_Handle handle)
    {
        SANE_Parameters p{};
        if (parameters(handle, &p) != SaneGood || p.bytes_per_line <= 0
            || (p.format != FrameGray && p.format != FrameRgb) || (p.depth != 8 && p.depth != 1))
            return {};
        QByteArray data;
        SANE_Byte buffer[32 * 1024];
        SANE_Int length = 0;
        SANE_Status status = SaneGood;
        while ((status = read(handle, buffer, sizeof buffer, &length)) == SaneGood)
            data.append(reinterpret_cast<const char *>(buffer), length);
        if (status != SaneEof)
            return {};
        const int lines = int(data.size() / p.bytes_per_line);
        if (lines <= 0 || p.pixels_per_line <= 0)
            return {};
        QImage page(p.pixels_per_line, lines, QImage::Format_RGB32);
        for (int y = 0; y < lines; ++y) {
            const auto *line =
                reinterpret_cast<const uchar *>(data.constData()) + qsizetype(y) * p.bytes_per_line;
            auto *out = reinterpret_cast<QRgb *>(page.scanLine(y));
            for (int x = 0; x < p.pixels_per_line; ++x) {
                if (p.format == FrameRgb && p.depth == 8)
                    out[x] = qRgb(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
                else if (p.depth == 8)
                    out[x] = qRgb(line[x], line[x], line[x]);
                else
                    // One bit per pixel: a set bit is black.
                    out[x] = (line[x / 8] & (0x80 >> (x % 8))) ? qRgb(0, 0, 0)
                                                               : qRgb(255, 255, 255);
            }
        }
        return page;
    }

    QLibrary m_library;
    bool m_ready = false;
    SANE_Status (*init)(SANE_Int *, void *) = nullptr;
    void (*exitSane)() = nullptr;
    SANE_Status (*getDevices)(const SANE_Device ***, SANE_Word) = nullptr;
    SANE_Status (*open)(const char *, SANE_Handle *) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*parameters)(SANE_Handle, SANE_Parameters *) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte *, SANE_Int, SANE_Int *) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
};

TScanSourceFactory &Factory()
{
    static TScanSourceFactory factory;
    return factory;
}

std::unique_ptr<TScanSource> LoadScanSource()
{
    if (Factory())
        return Factory()();
    return std::make_unique<TSaneSource>();
}

} // namespace

void SetScanSourceFactory(TScanSourceFactory factory)
{
    Factory() = std::move(factory);
}

int ScanAcquire(const std::function<void(int page, const QImage &picture)> &perPage)
{
    std::unique_ptr<TScanSource> source = LoadScanSource();
    if (!source)
        return 0;
    const QList<QImage> pages = source->Scan();
    int delivered = 0;
    for (const QImage &page : pages) {
        if (page.isNull())
            continue;
        ++delivered;
        if (perPage)
            perPage(delivered, page);
    }
    return delivered;
}

void ScanSelectSource()
{
    if (std::unique_ptr<TScanSource> source = LoadScanSource())
        source->SelectSource();
}
