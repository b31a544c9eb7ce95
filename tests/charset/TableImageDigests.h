// The table images (TableImage.h) of every table code page as computed from
// the source mappings by TableSourcesTest.LibraryTablesMatchTheSourceMappings.
// Written by that test: run it with QV_WRITE_TABLE_DIGESTS=FILE natively
// and put the rows it writes below. Not to be edited by hand.
#pragma once

#include <cstdint>

struct TableImageDigest {
  uint32_t codePage;
  const char* decoding;
  const char* encoding;
};

inline constexpr TableImageDigest kTableImageDigests[] = {
#include "charset/TableImageDigests.inc"
};
