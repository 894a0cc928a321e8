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

// Laid out ahead of the default file system's own file, which SQLite sizes for us.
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

// Every call passed on to the default file system's file.
int Close(sqlite3_file *file)
{
    sqlite3_file *real = Real(file);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int Read(sqlite3_file *file, void *buffer, int size, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xRead(Real(file), buffer, size, offset);
}

int Write(sqlite3_file *file, const void *buffer, int size, sqlite3_int64 offset)
{
    return Real(file)->pMethods->xWrite(Real(file), buffer, size, offset);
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

int ShmMap(sqlite3_file *file, int page, int pageSize, int extend, void volatile **memory)
{
    sqlite3_file *real = Real(file);
    return real->pMethods->iVersion >= 2
               ? real->pMethods->xShmMap(real, page, pageSize, extend, memory)
               : SQLITE_IOERR_SHMMAP;
}

int ShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    sqlite3_file *real = Real(file);
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmLock(real, offset, count, flags)
                                         : SQLITE_IOERR_SHMLOCK;
}

void ShmBarrier(sqlite3_file *file)
{
    sqlite3_file *real = Real(file);
    if (real->pMethods->iVersion >= 2)
        real->pMethods->xShmBarrier(real);
}

int ShmUnmap(sqlite3_file *file, int deleteFlag)
{
    sqlite3_file *real = Real(file);
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmUnmap(real, deleteFlag) : SQLITE_OK;
}

int Fetch(sqlite3_file *file, sqlite3_int64 offset, int size, void **pointer)
{
    sqlite3_file *real = Real(file);
    if (real->pMethods->iVersion >= 3)
        return real->pMethods->xFetch(real, offset, size, pointer);
    *pointer = nullptr;
    return SQLITE_OK;
}

int Unfetch(sqlite3_file *file, sqlite3_int64 offset, void *pointer)
{
    sqlite3_file *real = Real(file);
    return real->pMethods->iVersion >= 3 ? real->pMethods->xUnfetch(real, offset, pointer)
                                         : SQLITE_OK;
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

// A mapping would hand SQLite the sealed bytes: it reads through SealedRead instead.
int SealedFetch(sqlite3_file *, sqlite3_int64, int, void **pointer)
{
    *pointer = nullptr;
    return SQLITE_OK;
}

const sqlite3_io_methods PassedMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

const sqlite3_io_methods SealedMethods = {
    3,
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
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    SealedFetch,
    Unfetch,
};

int Open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    TShimFile *shim = Shim(file);
    shim->Base.pMethods = nullptr;
    sqlite3_file *real = shim->Real();
    std::memset(real, 0, size_t(RealVfs(vfs)->szOsFile));
    const int rc = RealVfs(vfs)->xOpen(RealVfs(vfs), name, real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A file the default system half opened is its to close; SQLite will not call ours.
        if (real->pMethods)
            real->pMethods->xClose(real);
        return rc;
    }
    const bool sealed = (flags & SealedFlags) != 0;
    shim->Number = sealed ? NextFileNumber.fetch_add(1) : 0;
    shim->Base.pMethods = sealed ? &SealedMethods : &PassedMethods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs *vfs, const char *name, int syncDirectory)
{
    return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDirectory);
}

int Access(sqlite3_vfs *vfs, const char *name, int flags, int *result)
{
    return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, result);
}

int FullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, size, out);
}

void *DlOpen(sqlite3_vfs *vfs, const char *name)
{
    return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name);
}

void DlError(sqlite3_vfs *vfs, int size, char *message)
{
    RealVfs(vfs)->xDlError(RealVfs(vfs), size, message);
}

void (*DlSym(sqlite3_vfs *vfs, void *library, const char *symbol))(void)
{
    return RealVfs(vfs)->xDlSym(RealVfs(vfs), library, symbol);
}

void DlClose(sqlite3_vfs *vfs, void *library)
{
    RealVfs(vfs)->xDlClose(RealVfs(vfs), library);
}

int Randomness(sqlite3_vfs *vfs, int size, char *out)
{
    return RealVfs(vfs)->xRandomness(RealVfs(vfs), size, out);
}

int Sleep(sqlite3_vfs *vfs, int microseconds)
{
    return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds);
}

int CurrentTime(sqlite3_vfs *vfs, double *now)
{
    return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), now);
}

int GetLastError(sqlite3_vfs *vfs, int size, char *message)
{
    return RealVfs(vfs)->xGetLastError(RealVfs(vfs), size, message);
}

int CurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *now)
{
    sqlite3_vfs *real = RealVfs(vfs);
    if (real->iVersion >= 2 && real->xCurrentTimeInt64)
        return real->xCurrentTimeInt64(real, now);
    double days = 0;
    const int rc = real->xCurrentTime(real, &days);
    *now = sqlite3_int64(days * 86400000.0);
    return rc;
}

int SetSystemCall(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr call)
{
    sqlite3_vfs *real = RealVfs(vfs);
    return real->iVersion >= 3 ? real->xSetSystemCall(real, name, call) : SQLITE_NOTFOUND;
}

sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs *vfs, const char *name)
{
    sqlite3_vfs *real = RealVfs(vfs);
    return real->iVersion >= 3 ? real->xGetSystemCall(real, name) : nullptr;
}

const char *NextSystemCall(sqlite3_vfs *vfs, const char *name)
{
    sqlite3_vfs *real = RealVfs(vfs);
    return real->iVersion >= 3 ? real->xNextSystemCall(real, name) : nullptr;
}

sqlite3_vfs *Registered()
{
    static sqlite3_vfs *registered = []() -> sqlite3_vfs * {
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        if (!real || !TempKey().Made)
            return nullptr;
        static sqlite3_vfs shim = {};
        shim.iVersion = 3;
        shim.szOsFile = int(sizeof(TShimFile)) + real->szOsFile;
        shim.mxPathname = real->mxPathname;
        shim.zName = "quil-sealed-temp";
        shim.pAppData = real;
        shim.xOpen = Open;
        shim.xDelete = Delete;
        shim.xAccess = Access;
        shim.xFullPathname = FullPathname;
        shim.xDlOpen = DlOpen;
        shim.xDlError = DlError;
        shim.xDlSym = DlSym;
        shim.xDlClose = DlClose;
        shim.xRandomness = Randomness;
        shim.xSleep = Sleep;
        shim.xCurrentTime = CurrentTime;
        shim.xGetLastError = GetLastError;
        shim.xCurrentTimeInt64 = CurrentTimeInt64;
        shim.xSetSystemCall = SetSystemCall;
        shim.xGetSystemCall = GetSystemCall;
        shim.xNextSystemCall = NextSystemCall;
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
