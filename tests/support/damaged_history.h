#pragma once
// A history damaged as a failing disk or a crash of the file system might leave it: the page
// of the calculation table that holds the latest calculations made garbage, so that reading
// them, and recording the next one, finds the damage. For the tests that link the history.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "history/sqlite.h"

namespace partshare::testing {

inline void DamageLatestCalculations(const std::string& path) {
  std::int64_t page = 0, page_size = 0;
  {
    Database db(path);
    // Its leaves all lie at one depth, their paths ("/000/", "/001/", ...) numbered from the
    // left in hexadecimal digits of one width: the last in order is the rightmost.
    Statement last(db,
                   "SELECT pageno FROM dbstat WHERE name = 'calculation' AND pagetype = 'leaf' "
                   "ORDER BY path DESC LIMIT 1");
    ASSERT_TRUE(last.Step());
    page = last.Integer(0);
    Statement size(db, "PRAGMA page_size");
    ASSERT_TRUE(size.Step());
    page_size = size.Integer(0);
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * page_size);
  file << std::string(static_cast<std::size_t>(page_size), '\xff');
  ASSERT_TRUE(file.flush()) << path;
}

}  // namespace partshare::testing
