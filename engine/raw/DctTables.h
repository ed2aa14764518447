#pragma once
// LibRaw's DCT decoder for DNG tiles fills a table of cosines at its first use, without a lock.

namespace xkral {

/** Has LibRaw decode a tiny DCT-compressed DNG made in memory, so that its decoder's table is
 *  made before tiles are decoded side by side. True when LibRaw decoded it; false (LibRaw
 *  refused the file) means the table may still be unmade. Not thread-safe: call it before the
 *  first parallel decode, under the caller's lock. */
bool makeLibRawDctTables() noexcept;

}  // namespace xkral
