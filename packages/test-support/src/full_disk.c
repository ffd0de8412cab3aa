// The stand-in for a full disk (full_disk.h).
#define _GNU_SOURCE
#include "brenvik/test_support/full_disk.h"

#include <dlfcn.h>
#include <errno.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

static char full_folder[4096];
static size_t full_folder_length;
static sqlite3_vfs* system_vfs;
static sqlite3_vfs full_vfs;

// Each kind of file the system layer opens has its methods; its copy here refuses what a full disk
// refuses. The system layer has three kinds at most.
enum { kMaxKinds = 8 };
static struct {
  const sqlite3_io_methods* system;
  sqlite3_io_methods full;
} kinds[kMaxKinds];

static int under_full_folder(const char* path) {
  if (!path || !full_folder_length || strncmp(path, full_folder, full_folder_length) != 0) return 0;
  return path[full_folder_length] == '/' || path[full_folder_length] == '\0';
}

static int write_refused(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  (void)file, (void)data, (void)amount, (void)offset;
  errno = ENOSPC;
  return SQLITE_FULL;
}

static int shared_memory_refused(sqlite3_file* file, int page, int page_size, int extend,
                                 void volatile** out) {
  (void)file, (void)page, (void)page_size, (void)extend;
  *out = 0;
  errno = ENOSPC;
  return SQLITE_IOERR_SHMSIZE;
}

static int open_on_full_disk(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                             int* out_flags) {
  (void)vfs;
  int rc = system_vfs->xOpen(system_vfs, name, file, flags, out_flags);
  if (rc != SQLITE_OK || !file->pMethods || !under_full_folder(name)) return rc;
  for (int i = 0; i < kMaxKinds; ++i) {
    if (!kinds[i].system) {
      kinds[i].system = file->pMethods;
      kinds[i].full = *file->pMethods;
      kinds[i].full.xWrite = write_refused;
      if (kinds[i].full.iVersion >= 2) kinds[i].full.xShmMap = shared_memory_refused;
    }
    if (kinds[i].system == file->pMethods) {
      file->pMethods = &kinds[i].full;
      return rc;
    }
  }
  return rc;
}

int mkdir(const char* path, mode_t mode) {
  if (under_full_folder(path)) {
    errno = ENOSPC;
    return -1;
  }
  static int (*system_mkdir)(const char*, mode_t);
  if (!system_mkdir) {
    void* found = dlsym(RTLD_NEXT, "mkdir");
    memcpy(&system_mkdir, &found, sizeof found);
  }
  return system_mkdir(path, mode);
}

void brenvik_fill_disk_under(const char* folder) {
  size_t length = strlen(folder);
  while (length > 1 && folder[length - 1] == '/') --length;
  if (length >= sizeof full_folder) abort();
  memcpy(full_folder, folder, length);
  full_folder[length] = '\0';
  full_folder_length = length;
  if (system_vfs) return;
  system_vfs = sqlite3_vfs_find(0);
  full_vfs = *system_vfs;
  full_vfs.zName = "brenvik-full-disk";
  full_vfs.xOpen = open_on_full_disk;
  sqlite3_vfs_register(&full_vfs, 1);
}

__attribute__((constructor)) static void fill_from_environment(void) {
  const char* folder = getenv("BRENVIK_FULL_DISK_UNDER");
  if (folder && *folder) brenvik_fill_disk_under(folder);
}
