#include "catalogue/mapped_reading.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>

namespace {

sqlite3_vfs* system_vfs = nullptr;
sqlite3_vfs mapped_vfs{};

// A damaged page may make SQLite read a little past its end: what it is handed always has this
// much of the file after it, as the system's own mapping keeps.
constexpr sqlite3_int64 overread_margin = 256;

std::atomic<qint64> pages_handed{0};

// The mapping's page tables are filled a stretch at a time, in one call each: filled page by page,
// on each first touch, they cost more than the rest of a pass (a fault each, dearer still in a
// virtual machine), and a cold file is read from the disk a stretch at a time too.
constexpr sqlite3_int64 stretch = 64 * 1024 * 1024;

struct MappedFile {
    sqlite3_file base;
    sqlite3_file* system = nullptr; // the system layer's file, stored right after this one
    const char* path = nullptr;
    bool main_file = false;
    bool map_tried = false; // once until SQLite says the file changed: a file that cannot be mapped is read
    char* mapping = nullptr;
    sqlite3_int64 mapped = 0; // bytes mapped
    sqlite3_int64 served = 0; // bytes that may be handed out: the file's size when mapped, or less once cut
    int outstanding = 0;
    std::vector<bool> populated; // by stretch of the mapping
};
// SQLite gives a file 8-byte aligned room; the system layer's file follows this one in it.
static_assert(alignof(MappedFile) <= 8 && sizeof(MappedFile) % 8 == 0);

MappedFile* mapped(sqlite3_file* file) { return reinterpret_cast<MappedFile*>(file); }
sqlite3_file* system_file(sqlite3_file* file) { return mapped(file)->system; }

// The descriptor the system layer reads through: the file it opened starts with its methods, its
// layer and its lock record, then the descriptor. It is used only once it is known to be the
// same file as the path (same device and inode): any other layout maps nothing.
int system_descriptor(MappedFile& file)
{
    struct SystemFileStart {
        const sqlite3_io_methods* methods;
        sqlite3_vfs* vfs;
        void* inode;
        int descriptor;
    };
    const int descriptor = reinterpret_cast<const SystemFileStart*>(file.system)->descriptor;
    struct stat by_descriptor {}, by_path {};
    if (descriptor < 0 || fstat(descriptor, &by_descriptor) != 0 || stat(file.path, &by_path) != 0
        || by_descriptor.st_dev != by_path.st_dev || by_descriptor.st_ino != by_path.st_ino)
        return -1;
    return descriptor;
}

void unmap(MappedFile& file)
{
    if (file.mapping)
        munmap(file.mapping, size_t(file.mapped));
    file.mapping = nullptr;
    file.mapped = file.served = 0;
    file.populated.clear();
    file.map_tried = false;
}

// The whole file as it is now; later growth is read the usual way until SQLite asks again.
void map_whole_file(MappedFile& file)
{
    file.map_tried = true;
    sqlite3_int64 size = 0;
    if (file.system->pMethods->xFileSize(file.system, &size) != SQLITE_OK || size <= overread_margin)
        return;
    const int descriptor = system_descriptor(file);
    if (descriptor < 0)
        return;
    void* mapping = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapping == MAP_FAILED)
        return;
    file.mapping = static_cast<char*>(mapping);
    file.mapped = file.served = size;
    file.populated.assign(size_t((size + stretch - 1) / stretch), false);
}

// A system without MADV_POPULATE_READ (before Linux 5.14) fills them on each first touch instead.
void populate_stretch_of(MappedFile& file, sqlite3_int64 offset)
{
    const size_t which = size_t(offset / stretch);
    if (which >= file.populated.size() || file.populated[which])
        return;
    file.populated[which] = true;
    const sqlite3_int64 start = sqlite3_int64(which) * stretch;
    madvise(file.mapping + start, size_t(std::min(stretch, file.served - start)), MADV_POPULATE_READ);
}

// SQLite frees the room of a file it closed; what the file holds is let go here.
int mapped_close(sqlite3_file* file)
{
    unmap(*mapped(file));
    const int result = system_file(file)->pMethods->xClose(system_file(file));
    mapped(file)->~MappedFile();
    return result;
}

int mapped_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return system_file(file)->pMethods->xRead(system_file(file), buffer, amount, offset);
}

int mapped_write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    return system_file(file)->pMethods->xWrite(system_file(file), buffer, amount, offset);
}

int mapped_truncate(sqlite3_file* file, sqlite3_int64 size)
{
    MappedFile& self = *mapped(file);
    if (self.served > size)
        self.served = size; // pages past the new end would fault
    return self.system->pMethods->xTruncate(self.system, size);
}

int mapped_sync(sqlite3_file* file, int flags) { return system_file(file)->pMethods->xSync(system_file(file), flags); }
int mapped_file_size(sqlite3_file* file, sqlite3_int64* size)
{
    return system_file(file)->pMethods->xFileSize(system_file(file), size);
}
int mapped_lock(sqlite3_file* file, int level) { return system_file(file)->pMethods->xLock(system_file(file), level); }
int mapped_unlock(sqlite3_file* file, int level) { return system_file(file)->pMethods->xUnlock(system_file(file), level); }
int mapped_check_reserved_lock(sqlite3_file* file, int* held)
{
    return system_file(file)->pMethods->xCheckReservedLock(system_file(file), held);
}
int mapped_file_control(sqlite3_file* file, int operation, void* argument)
{
    return system_file(file)->pMethods->xFileControl(system_file(file), operation, argument);
}
int mapped_sector_size(sqlite3_file* file) { return system_file(file)->pMethods->xSectorSize(system_file(file)); }
int mapped_device_characteristics(sqlite3_file* file)
{
    return system_file(file)->pMethods->xDeviceCharacteristics(system_file(file));
}
// Shared memory (a base in WAL mode) only where the system layer's file has it.
bool has_shared_memory(sqlite3_file* file)
{
    return system_file(file)->pMethods->iVersion >= 2 && system_file(file)->pMethods->xShmMap;
}
int mapped_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    if (!has_shared_memory(file))
        return SQLITE_IOERR_SHMMAP;
    return system_file(file)->pMethods->xShmMap(system_file(file), region, size, extend, memory);
}
int mapped_shm_lock(sqlite3_file* file, int offset, int count, int flags)
{
    if (!has_shared_memory(file))
        return SQLITE_IOERR_SHMLOCK;
    return system_file(file)->pMethods->xShmLock(system_file(file), offset, count, flags);
}
void mapped_shm_barrier(sqlite3_file* file)
{
    if (has_shared_memory(file))
        system_file(file)->pMethods->xShmBarrier(system_file(file));
}
int mapped_shm_unmap(sqlite3_file* file, int delete_flag)
{
    if (!has_shared_memory(file))
        return SQLITE_OK;
    return system_file(file)->pMethods->xShmUnmap(system_file(file), delete_flag);
}

// No page handed (a null *page) sends SQLite to xRead, as for any page past the mapping.
int mapped_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page)
{
    MappedFile& self = *mapped(file);
    *page = nullptr;
    if (!self.main_file)
        return SQLITE_OK;
    if (!self.mapping && !self.map_tried)
        map_whole_file(self);
    if (!self.mapping || offset < 0 || offset + amount + overread_margin > self.served)
        return SQLITE_OK;
    populate_stretch_of(self, offset);
    ++self.outstanding;
    pages_handed.fetch_add(1, std::memory_order_relaxed);
    *page = self.mapping + offset;
    return SQLITE_OK;
}

// A null page: SQLite says the file may have changed under the mapping (another program wrote).
int mapped_unfetch(sqlite3_file* file, sqlite3_int64, void* page)
{
    MappedFile& self = *mapped(file);
    if (page)
        --self.outstanding;
    else if (self.outstanding == 0)
        unmap(self);
    return SQLITE_OK;
}

const sqlite3_io_methods mapped_methods = {
    3,
    mapped_close,
    mapped_read,
    mapped_write,
    mapped_truncate,
    mapped_sync,
    mapped_file_size,
    mapped_lock,
    mapped_unlock,
    mapped_check_reserved_lock,
    mapped_file_control,
    mapped_sector_size,
    mapped_device_characteristics,
    mapped_shm_map,
    mapped_shm_lock,
    mapped_shm_barrier,
    mapped_shm_unmap,
    mapped_fetch,
    mapped_unfetch,
};

int mapped_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags)
{
    auto* self = new (file) MappedFile;
    self->base.pMethods = nullptr; // SQLite calls no method of a file that failed to open
    self->system = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(self) + sizeof(MappedFile));
    self->path = name;
    self->main_file = name && (flags & SQLITE_OPEN_MAIN_DB);
    const int result = system_vfs->xOpen(system_vfs, name, self->system, flags, out_flags);
    if (result == SQLITE_OK) {
        self->base.pMethods = &mapped_methods;
        return result;
    }
    if (self->system->pMethods)
        self->system->pMethods->xClose(self->system);
    self->~MappedFile();
    return result;
}

int pass_delete(sqlite3_vfs*, const char* name, int sync) { return system_vfs->xDelete(system_vfs, name, sync); }
int pass_access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return system_vfs->xAccess(system_vfs, name, flags, result);
}
int pass_full_pathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return system_vfs->xFullPathname(system_vfs, name, size, out);
}
void* pass_dl_open(sqlite3_vfs*, const char* name) { return system_vfs->xDlOpen(system_vfs, name); }
void pass_dl_error(sqlite3_vfs*, int size, char* message) { system_vfs->xDlError(system_vfs, size, message); }
void (*pass_dl_sym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return system_vfs->xDlSym(system_vfs, library, symbol);
}
void pass_dl_close(sqlite3_vfs*, void* library) { system_vfs->xDlClose(system_vfs, library); }
int pass_randomness(sqlite3_vfs*, int size, char* out) { return system_vfs->xRandomness(system_vfs, size, out); }
int pass_sleep(sqlite3_vfs*, int microseconds) { return system_vfs->xSleep(system_vfs, microseconds); }
int pass_current_time(sqlite3_vfs*, double* now) { return system_vfs->xCurrentTime(system_vfs, now); }
int pass_last_error(sqlite3_vfs*, int size, char* out) { return system_vfs->xGetLastError(system_vfs, size, out); }
int pass_current_time_64(sqlite3_vfs*, sqlite3_int64* now) { return system_vfs->xCurrentTimeInt64(system_vfs, now); }

constexpr char vfs_name[] = "folian_mapped";

bool register_mapped_vfs()
{
    system_vfs = sqlite3_vfs_find("unix");
    // The layer whose files start as system_descriptor() reads them, with mapping methods.
    if (!system_vfs || system_vfs->iVersion < 2)
        return false;
    mapped_vfs.iVersion = 2;
    mapped_vfs.szOsFile = int(sizeof(MappedFile)) + system_vfs->szOsFile;
    mapped_vfs.mxPathname = system_vfs->mxPathname;
    mapped_vfs.zName = vfs_name;
    mapped_vfs.xOpen = mapped_open;
    mapped_vfs.xDelete = pass_delete;
    mapped_vfs.xAccess = pass_access;
    mapped_vfs.xFullPathname = pass_full_pathname;
    mapped_vfs.xDlOpen = pass_dl_open;
    mapped_vfs.xDlError = pass_dl_error;
    mapped_vfs.xDlSym = pass_dl_sym;
    mapped_vfs.xDlClose = pass_dl_close;
    mapped_vfs.xRandomness = pass_randomness;
    mapped_vfs.xSleep = pass_sleep;
    mapped_vfs.xCurrentTime = pass_current_time;
    mapped_vfs.xGetLastError = pass_last_error;
    mapped_vfs.xCurrentTimeInt64 = pass_current_time_64;
    return sqlite3_vfs_register(&mapped_vfs, 0) == SQLITE_OK;
}

} // namespace

QString mapped_reading_vfs()
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] { registered = register_mapped_vfs(); });
    return registered ? QString::fromLatin1(vfs_name) : QString();
}

qint64 pages_read_through_mappings() { return pages_handed.load(std::memory_order_relaxed); }
