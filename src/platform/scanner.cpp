/*
 * Scans pages through the SANE library, which is loaded at run time. LoadScanSource gives the
 * source set by a factory or else a TSaneSource, whose constructor finds the library's functions
 * and starts it. Scan then opens a device and, for each page, starts it, lets ReadPage collect the
 * bytes into a picture and cancels, closing the device at the end. The chosen device is kept
 * outside the source, so it outlasts any one of them.
 */
#include "platform/scanner.h"

#include <QLibrary>

#include <algorithm>

namespace {

// The SANE interface, as its standard defines it; the library is loaded when first used,
// so that the program runs without it.
using SANE_Status = int;
using SANE_Handle = void *;
using SANE_Int = int;
using SANE_Word = int;
using SANE_Byte = unsigned char;
// The library hands out or fills these structs directly, so the order and types of the fields must
// match its own, even for fields that are not read here.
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
struct SANE_Option_Descriptor
{
    const char *name;
    const char *title;
    const char *desc;
    int type;
    int unit;
    SANE_Int size;
    SANE_Int cap;
    int constraint_type;
    // A union of pointers in the standard; one plain pointer takes the same room.
    const void *constraint;
};
constexpr int TypeString = 3;
constexpr int ActionGetValue = 0;
constexpr SANE_Status SaneGood = 0;
constexpr SANE_Status SaneEof = 5;
constexpr int FrameGray = 0;
constexpr int FrameRgb = 1;

constexpr SANE_Status SaneNoDocs = 7;

// The device later scans use, for the whole run of the program.
QString &ChosenDevice()
{
    // Shared by all sources; empty until Choose is called, which lets Device fall back to the
    // first one found.
    static QString device;
    return device;
}

class TSaneSource : public TScanSource
{
public:
    // The 1 asks for major version 1 of the library, whose interface the declarations above
    // follow.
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
        strstatus =
            reinterpret_cast<decltype(strstatus)>(m_library.resolve("sane_strstatus"));
        describe = reinterpret_cast<decltype(describe)>(
            m_library.resolve("sane_get_option_descriptor"));
        control =
            reinterpret_cast<decltype(control)>(m_library.resolve("sane_control_option"));
        // init comes last in the chain, so SANE is started only when every function was found,
        // including the one that ends it again.
        m_ready = init && exitSane && getDevices && open && close && start && parameters && read
                  && cancel && strstatus && describe && control
                  && init(nullptr, nullptr) == SaneGood;
    }
    ~TSaneSource() override
    {
        // Ends SANE only when init succeeded.
        if (m_ready)
            exitSane();
    }

    TScanState State() override
    {
        if (!m_ready)
            return TScanState::NoSane;
        return Devices().isEmpty() ? TScanState::NoScanner : TScanState::Ready;
    }

    // Pages already read are kept when a later one fails: a jam on page 3 returns two pages and
    // leaves the jam's text in Error().
    QList<QImage> Scan(const TScanProgress &progress) override
    {
        QList<QImage> pages;
        m_error.clear();
        // Also the guard for a library that is not ready: Devices is then empty, so none of the
        // function pointers below is called.
        const QString device = Device();
        if (device.isEmpty())
            return pages;
        SANE_Handle handle = nullptr;
        if (const SANE_Status status = open(device.toLocal8Bit().constData(), &handle);
            status != SaneGood) {
            m_error = StatusText(status);
            return pages;
        }
        // A feeder gives one page per start until it runs empty; a flatbed gives the same page
        // for ever, so it is read once.
        const int most = FeedsPages(handle) ? 500 : 1;
        // From here on the loop is left only by break or its condition, so that close is always
        // reached.
        while (pages.size() < most) {
            const int page = int(pages.size()) + 1;
            const SANE_Status status = start(handle);
            if (status != SaneGood) {
                // An empty feeder after the first page is the normal end of a run.
                if (pages.isEmpty() || status != SaneNoDocs)
                    m_error = StatusText(status);
                break;
            }
            // Announces the page before its first bytes arrive, since the device may take a while
            // to deliver them.
            if (progress)
                progress(page, 0);
            const QImage picture = ReadPage(handle, [&](int percent) {
                if (progress)
                    progress(page, percent);
            });
            cancel(handle);
            // ReadPage has already set m_error when it gives a null picture.
            if (picture.isNull())
                break;
            pages << picture;
        }
        close(handle);
        return pages;
    }

    QString Error() const override { return m_error; }

    QStringList Devices() override
    {
        QStringList names;
        const SANE_Device **list = nullptr;
        // The 1 limits the search to devices attached to this computer, leaving out those shared
        // over the network.
        if (!m_ready || getDevices(&list, 1) != SaneGood || !list)
            return names;
        // The list ends with a null pointer and belongs to the library, so the names are copied
        // out.
        for (int n = 0; list[n]; ++n)
            names << QString::fromLocal8Bit(list[n]->name);
        return names;
    }

    QString Chosen() const override { return ChosenDevice(); }
    void Choose(const QString &device) override { ChosenDevice() = device; }

private:
    QString StatusText(SANE_Status status) const
    {
        const char *text = strstatus ? strstatus(status) : nullptr;
        return text ? QString::fromLocal8Bit(text) : QStringLiteral("error %1").arg(status);
    }

    // Whether the device's chosen source is a document feeder.
    bool FeedsPages(SANE_Handle handle)
    {
        // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks
        // the end.
        for (int n = 1;; ++n) {
            const SANE_Option_Descriptor *option = describe(handle, n);
            if (!option)
                return false;
            // Group headings may have no name, and the size is needed for the buffer below.
            if (!option->name || qstrcmp(option->name, "source") != 0
                || option->type != TypeString || option->size <= 0)
                continue;
            QByteArray value(option->size, '\0');
            // A source that cannot be read counts as a flatbed, so one page is scanned.
            if (control(handle, n, ActionGetValue, value.data(), nullptr) != SaneGood)
                return false;
            // Compared in lower case: "ADF Duplex" is a feeder, "Flatbed" is not.
            const QString source = QString::fromLocal8Bit(value.constData()).toLower();
            return source.contains(QLatin1String("adf"))
                   || source.contains(QLatin1String("feeder"))
                   || source.contains(QLatin1String("duplex"));
        }
    }

    // The chosen device counts only while it is still listed; once unplugged, the first one found
    // takes its place, and with none the name is empty.
    QString Device()
    {
        const QStringList devices = Devices();
        if (devices.contains(ChosenDevice()))
            return ChosenDevice();
        return devices.isEmpty() ? QString() : devices.first();
    }

    // Reads one page after a successful start. Takes grey or colour sent in a single frame; on
    // failure it sets m_error and returns a null picture.
    QImage ReadPage(SANE_Handle handle, const std::function<void(int percent)> &progress)
    {
        SANE_Parameters p{};
        // Refusing a line length of zero or less here also protects the divisions by it below.
        if (parameters(handle, &p) != SaneGood || p.bytes_per_line <= 0
            || (p.format != FrameGray && p.format != FrameRgb) || (p.depth != 8 && p.depth != 1)) {
            m_error = QStringLiteral("The scanner sends pages in a form this program cannot "
                                     "read; set it to colour, grey or black and white.");
            return {};
        }
        // A hand scanner or a feeder of unknown length cannot tell how much is left.
        const qint64 expected = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : 0;
        QByteArray data;
        SANE_Byte buffer[32 * 1024];
        SANE_Int length = 0;
        SANE_Status status = SaneGood;
        // Neither a percentage nor the -1 for unknown, so the first block is always reported.
        int shown = -2;
        while ((status = read(handle, buffer, sizeof buffer, &length)) == SaneGood) {
            // A read may fill only part of the buffer; length says how much of it is valid.
            data.append(reinterpret_cast<const char *>(buffer), length);
            // With 1000 lines of 2550 bytes, the first full block of 32768 gives 1 percent. The
            // cap holds when more data comes than was announced.
            const int percent =
                expected > 0 ? int(std::min<qint64>(100, data.size() * 100 / expected)) : -1;
            // Reports only changes, so a page of unknown length gives a single -1 and not one per
            // block.
            if (percent != shown)
                progress(shown = percent);
        }
        // Only an end-of-data status makes a whole page; after any other, the bytes read so far
        // are dropped.
        if (status != SaneEof) {
            m_error = StatusText(status);
            return {};
        }
        // Counted from the bytes received, as the announced number may be unknown; an incomplete
        // last line is left out.
        const int lines = int(data.size() / p.bytes_per_line);
        if (lines <= 0 || p.pixels_per_line <= 0) {
            m_error = QStringLiteral("The scanner sent an empty page.");
            return {};
        }
        QImage page(p.pixels_per_line, lines, QImage::Format_RGB32);
        for (int y = 0; y < lines; ++y) {
            // Steps by bytes_per_line and not by the width, because the device may pad its lines.
            const auto *line =
                reinterpret_cast<const uchar *>(data.constData()) + qsizetype(y) * p.bytes_per_line;
            auto *out = reinterpret_cast<QRgb *>(page.scanLine(y));
            // At one bit per pixel the leftmost pixel is the highest bit: pixel 10 is in byte 1
            // under the mask 0x20.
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
    // True once all functions are found and SANE has started; calls into the library depend on it.
    bool m_ready = false;
    QString m_error;
    // The casts in the constructor take their types from these declarations, so each signature
    // must match the library's function.
    SANE_Status (*init)(SANE_Int *, void *) = nullptr;
    void (*exitSane)() = nullptr;
    SANE_Status (*getDevices)(const SANE_Device ***, SANE_Word) = nullptr;
    SANE_Status (*open)(const char *, SANE_Handle *) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*parameters)(SANE_Handle, SANE_Parameters *) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte *, SANE_Int, SANE_Int *) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    const char *(*strstatus)(SANE_Status) = nullptr;
    const SANE_Option_Descriptor *(*describe)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control)(SANE_Handle, SANE_Int, int, void *, SANE_Int *) = nullptr;
};

TScanSourceFactory &Factory()
{
    static TScanSourceFactory factory;
    return factory;
}

} // namespace

void SetScanSourceFactory(TScanSourceFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<TScanSource> LoadScanSource()
{
    // A set factory is asked anew on each call, and its result is passed on as it is.
    if (Factory())
        return Factory()();
    return std::make_unique<TSaneSource>();
}
