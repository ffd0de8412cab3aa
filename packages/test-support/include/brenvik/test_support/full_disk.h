// A disk without room, for the files under one folder: the stand-in file layer of the start-up's
// full-disk tests. SQLite's files there keep the system's file layer but for what a full disk
// refuses, answered as that layer answers it: a write gives SQLITE_FULL, growing the shared-memory
// file of a database in WAL mode gives SQLITE_IOERR_SHMSIZE with errno ENOSPC, except into the room
// that file already held when the database was opened (a killed run leaves it behind, and the next
// opening cuts it short and grows it again). Making a folder there fails with ENOSPC (mkdir is
// interposed). Everything outside the folder is untouched.
//
// In a test: link brenvik_full_disk and call brenvik_fill_disk_under(folder); an empty folder gives
// the disk its room back (the file layer stays registered, passing everything through). In a
// program: LD_PRELOAD the shared library brenvik_full_disk_preload with
// BRENVIK_FULL_DISK_UNDER=<folder> in its environment. Not thread-safe: set it while nothing else
// opens files.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void brenvik_fill_disk_under(const char* folder);

#ifdef __cplusplus
}
#endif
