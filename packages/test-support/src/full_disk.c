// The stand-in for a full disk (full_disk.h).
#define _GNU_SOURCE
#include "brenvik/test_support/full_disk.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sqlite3.h>
#include <stdio.h>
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

// The room each open database's shared-memory file held when the database was opened: a run that
// was killed leaves that file behind, and the first connection after it cuts the file short and
// grows it again, into the room it has just given back. Growing past that room is what a full disk
// refuses. A program's connections open and close on threads of their own.
enum { kMaxDatabases = 64 };
static pthread_mutex_t databases_lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
  sqlite3_file* file;
  sqlite3_int64 shared_memory_room;
} databases[kMaxDatabases];

static sqlite3_int64* shared_memory_room_of(sqlite3_file* file) {
  for (int i = 0; i < kMaxDatabases; ++i)
    if (databases[i].file == file) return &databases[i].shared_memory_room;
  return 0;
}

static const sqlite3_io_methods* system_methods_of(sqlite3_file* file) {
  for (int i = 0; i < kMaxKinds; ++i)
    if (kinds[i].system && file->pMethods == &kinds[i].full) return kinds[i].system;
  return 0;
}

static int shared_memory_on_full_disk(sqlite3_file* file, int page, int page_size, int extend,
                                      void volatile** out) {
  const sqlite3_io_methods* system = system_methods_of(file);
  // A region the file already has is mapped as the system layer maps it.
  int rc = system->xShmMap(file, page, page_size, 0, out);
  if (rc != SQLITE_OK || *out || !extend) return rc;
  pthread_mutex_lock(&databases_lock);
  const sqlite3_int64* room = shared_memory_room_of(file);
  int fits = room && (sqlite3_int64)(page + 1) * page_size <= *room;
  pthread_mutex_unlock(&databases_lock);
  if (fits) return system->xShmMap(file, page, page_size, extend, out);
  *out = 0;
  errno = ENOSPC;
  return SQLITE_IOERR_SHMSIZE;
}

static int close_on_full_disk(sqlite3_file* file) {
  pthread_mutex_lock(&databases_lock);
  for (int i = 0; i < kMaxDatabases; ++i)
    if (databases[i].file == file) databases[i].file = 0;
  pthread_mutex_unlock(&databases_lock);
  return system_methods_of(file)->xClose(file);
}

static void remember_shared_memory_room(sqlite3_file* file, const char* database) {
  char path[4200];
  struct stat st;
  if (snprintf(path, sizeof path, "%s-shm", database) >= (int)sizeof path) return;
  const sqlite3_int64 room = stat(path, &st) == 0 ? st.st_size : 0;
  pthread_mutex_lock(&databases_lock);
  for (int i = 0; i < kMaxDatabases; ++i)
    if (!databases[i].file) {
      databases[i].file = file;
      databases[i].shared_memory_room = room;
      break;
    }
  pthread_mutex_unlock(&databases_lock);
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
      kinds[i].full.xClose = close_on_full_disk;
      if (kinds[i].full.iVersion >= 2) kinds[i].full.xShmMap = shared_memory_on_full_disk;
    }
    if (kinds[i].system == file->pMethods) {
      file->pMethods = &kinds[i].full;
      if (flags & SQLITE_OPEN_MAIN_DB) remember_shared_memory_room(file, name);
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
