#include "data/engine/sqlitetempfiles.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int SealedFlags = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL
                            | SQLITE_OPEN_TRANSIENT_DB;
constexpr int KeySize = 32;
constexpr int BlockSize = 16;

struct TTempKey
{
    unsigned char Bytes[KeySize];
    bool Made = false;
};

const TTempKey &TempKey()
{
    static const TTempKey key = [] {
        TTempKey made;
        made.Made = RAND_bytes(made.Bytes, KeySize) == 1;
        return made;
    }();
    return key;
}

// Every sealed file gets a number of its own: with one key for the process, two files
// must never share a stream.
std::atomic<std::uint64_t> NextFileNumber{1};

// A sealed file: ours first, then the default file system's own, in the room SQLite gives.
struct TShimFile
{
    sqlite3_file Base;
    std::uint64_t Number;
    sqlite3_file *Real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

// The default system's file starts where ours ends: keep it aligned for its pointers.
static_assert(sizeof(TShimFile) % 8 == 0);

TShimFile *Shim(sqlite3_file *file)
{
    return reinterpret_cast<TShimFile *>(file);
}

sqlite3_file *Real(sqlite3_file *file)
{
    return Shim(file)->Real();
}

sqlite3_vfs *RealVfs(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

// AES-256 in counter mode, the counter the file's number and the block's place in the
// file: any byte range is sealed and opened alone, as SQLite reads and writes them.
bool Apply(std::uint64_t fileNumber, sqlite3_int64 offset, unsigned char *data, int size)
{
    if (size <= 0)
        return true;
    unsigned char counter[BlockSize];
    const auto block = std::uint64_t(offset / BlockSize);
    for (int i = 0; i < 8; ++i) {
        counter[i] = static_cast<unsigned char>(fileNumber >> (56 - 8 * i));
        counter[8 + i] = static_cast<unsigned char>(block >> (56 - 8 * i));
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, TempKey().Bytes, counter)
               != 1)
        return false;
    int written = 0;
    if (const int skip = int(offset % BlockSize); skip > 0) {
        unsigned char unused[BlockSize] = {};
        if (EVP_EncryptUpdate(context.get(), unused, &written, unused, skip) != 1)
            return false;
    }
    return EVP_EncryptUpdate(context.get(), data, &written, data, size) == 1 && written == size;
}

// A sealed file's other calls go to the default file system's file as they are.
int Close(sqlite3_file *file)
{
    sqlite3_file *real = Real(file);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int Truncate(sqlite3_file *file, sqlite3_int64 size)
{
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file *file, int flags)
{
    return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file *file, int level)
{
    return Real(file)->pMethods->xLock(Real(file), level);
}

int Unlock(sqlite3_file *file, int level)
{
    return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file *file, int *reserved)
{
    return Real(file)->pMethods->xCheckReservedLock(Real(file), reserved);
}

int FileControl(sqlite3_file *file, int operation, void *argument)
{
    return Real(file)->pMethods->xFileControl(Real(file), operation, argument);
}

int SectorSize(sqlite3_file *file)
{
    return Real(file)->pMethods->xSectorSize(Real(file));
}

int DeviceCharacteristics(sqlite3_file *file)
{
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

// A sealed file's bytes are opened as they are read and sealed as they are written.
int SealedRead(sqlite3_file *file, void *buffer, int size, sqlite3_int64 offset)
{
    sqlite3_file *real = Real(file);
    const int rc = real->pMethods->xRead(real, buffer, size, offset);
    int present = size;
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // What lies past the end reads as zeros, as it does from a plain file.
        sqlite3_int64 length = 0;
        if (real->pMethods->xFileSize(real, &length) != SQLITE_OK)
            return SQLITE_IOERR_READ;
        present = int(std::clamp<sqlite3_int64>(length - offset, 0, size));
        std::memset(static_cast<unsigned char *>(buffer) + present, 0, size_t(size - present));
    } else if (rc != SQLITE_OK) {
        return rc;
    }
    if (!Apply(Shim(file)->Number, offset, static_cast<unsigned char *>(buffer), present))
        return SQLITE_IOERR_READ;
    return rc;
}

int SealedWrite(sqlite3_file *file, const void *buffer, int size, sqlite3_int64 offset)
{
    thread_local std::vector<unsigned char> sealed;
    sealed.assign(static_cast<const unsigned char *>(buffer),
                  static_cast<const unsigned char *>(buffer) + size);
    if (!Apply(Shim(file)->Number, offset, sealed.data(), size))
        return SQLITE_IOERR_WRITE;
    sqlite3_file *real = Real(file);
    return real->pMethods->xWrite(real, sealed.data(), size, offset);
}

// Version 1: a temporary file is never shared memory or mapped, so SQLite reads every byte
// through SealedRead.
const sqlite3_io_methods SealedMethods = {
    1,
    Close,
    SealedRead,
    SealedWrite,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int Open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    sqlite3_vfs *real = RealVfs(vfs);
    // Any other file is the default system's own, opened where SQLite put ours: its calls
    // go straight to it.
    if ((flags & SealedFlags) == 0)
        return real->xOpen(real, name, file, flags, outFlags);
    TShimFile *shim = Shim(file);
    shim->Base.pMethods = nullptr;
    std::memset(shim->Real(), 0, size_t(real->szOsFile));
    const int rc = real->xOpen(real, name, shim->Real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        // A file the default system half opened is its to close; SQLite will not call ours.
        if (shim->Real()->pMethods)
            shim->Real()->pMethods->xClose(shim->Real());
        return rc;
    }
    shim->Number = NextFileNumber.fetch_add(1);
    shim->Base.pMethods = &SealedMethods;
    return SQLITE_OK;
}

sqlite3_vfs *Registered()
{
    static sqlite3_vfs *registered = []() -> sqlite3_vfs * {
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        if (!real || !TempKey().Made)
            return nullptr;
        // The default system's own functions for everything but opening a file: they use
        // neither the file system they are called with nor its data.
        static sqlite3_vfs shim = *real;
        shim.pNext = nullptr;
        shim.szOsFile = int(sizeof(TShimFile)) + real->szOsFile;
        shim.zName = "quil-sealed-temp";
        shim.pAppData = real;
        shim.xOpen = Open;
        return sqlite3_vfs_register(&shim, 0) == SQLITE_OK ? &shim : nullptr;
    }();
    return registered;
}

} // namespace

const char *TSqliteTempFiles::VfsName()
{
    sqlite3_vfs *vfs = Registered();
    return vfs ? vfs->zName : nullptr;
}
