/* The operating-system layer of SQLite in WebAssembly (built with
 * SQLITE_OS_OTHER): the gazetteer lives in memory (sqlite3_deserialize), so
 * the default VFS opens no files; it only supplies the time and some
 * randomness, which memdb borrows. */
#include <sqlite3.h>
#include <string.h>
#include <time.h>

static int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  (void)vfs; (void)name; (void)flags; (void)outFlags;
  file->pMethods = 0;
  return SQLITE_CANTOPEN;
}

static int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  (void)vfs; (void)name; (void)syncDir;
  return SQLITE_OK;
}

static int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  (void)vfs; (void)name; (void)flags;
  *result = 0;
  return SQLITE_OK;
}

static int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  (void)vfs;
  sqlite3_snprintf(size, out, "%s", name);
  return SQLITE_OK;
}

/* Randomness only names temporary files, which never exist here; a mix of the
 * clock is enough. */
static int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
  (void)vfs;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  unsigned long long x = (unsigned long long)ts.tv_nsec * 0x9E3779B97F4A7C15ull ^ (unsigned long long)ts.tv_sec;
  for (int i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = (char)(x >> 24);
  }
  return size;
}

static int vfsSleep(sqlite3_vfs* vfs, int micros) {
  (void)vfs;
  return micros;
}

static int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  (void)vfs;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  /* Julian day in milliseconds. */
  *out = (sqlite3_int64)210866760000000ll + (sqlite3_int64)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  return SQLITE_OK;
}

static int vfsCurrentTime(sqlite3_vfs* vfs, double* out) {
  sqlite3_int64 ms = 0;
  vfsCurrentTimeInt64(vfs, &ms);
  *out = ms / 86400000.0;
  return SQLITE_OK;
}

static int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  (void)vfs;
  if (size > 0) out[0] = 0;
  return 0;
}

static sqlite3_vfs memoryVfs = {
    2,                      /* iVersion */
    0,                      /* szOsFile */
    512,                    /* mxPathname */
    0,                      /* pNext */
    "ordavia-memory",       /* zName */
    0,                      /* pAppData */
    vfsOpen, vfsDelete, vfsAccess, vfsFullPathname,
    0, 0, 0, 0,             /* no dynamic loading */
    vfsRandomness, vfsSleep, vfsCurrentTime, vfsGetLastError, vfsCurrentTimeInt64,
    0, 0, 0,
};

int sqlite3_os_init(void) { return sqlite3_vfs_register(&memoryVfs, 1); }

int sqlite3_os_end(void) { return SQLITE_OK; }
