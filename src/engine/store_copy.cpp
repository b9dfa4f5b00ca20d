/*
 * Chains the opens and the backup so that the first failure's message becomes the result, then
 * closes both handles either way.
 */
#include "engine/store_copy.h"

#include <sqlite3.h>

namespace rotunda {

std::string CopyPreferenceStore(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  std::string error;
  if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(source);
  } else if (sqlite3_open(to.c_str(), &target) != SQLITE_OK) {
    error = sqlite3_errmsg(target);
  } else if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
             !backup) {
    error = sqlite3_errmsg(target);
  } else {
    // -1 copies all remaining pages in one call, so success is SQLITE_DONE; SQLITE_BUSY is
    // reported, not retried.
    const int step = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) error = sqlite3_errstr(step);
  }
  // A failed open can still leave a handle to close; closing null does nothing.
  sqlite3_close(source);
  sqlite3_close(target);
  return error;
}

}  // namespace rotunda
