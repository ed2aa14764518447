// engine/filters/GuidedFilterRows.h: the self-guided plane filter over a sliding band of rows.
//
// The same filter as guidedFilterPlane (engine/filters/GuidedFilter.h), bit for bit, without
// any picture-sized plane: the input is asked for row by row from the top, the box means run
// down the picture with the same running sums in the same column strips, and only the rows
// that the windows still reach are kept (about 2r + 66 rows of three planes). Finished rows are
// handed out in order from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace xkral {

/** Fills row y (width floats) of the input. Called once per row, in ascending order of bands,
 *  for several rows at once from the parallel workers. */
using GuidedRowSource = std::function<void(int32_t y, float* row)>;
/** Takes row y (width floats) of the result. Called once per row, for several rows at once
 *  from the parallel workers, always after the source has given every row up to y. */
using GuidedRowSink = std::function<void(int32_t y, const float* row)>;

/** The whole-picture kernel whose running sums the filter follows: the plane box mean of
 *  guidedFilterPlane, or the channel box mean of guidedFilterRGB (they differ in the order of
 *  two additions and in how the window weight is rounded). */
enum class GuidedSums { plane, channel };

/** The rows of a filter, kept for the next filter of the same picture: their pages are touched
 *  once. Grown when a filter needs more. */
struct GuidedRowsScratch {
  std::size_t floats = 0;
  std::unique_ptr<float[]> data;
};

/** The guided filter (guidedFilterPlane, or one channel of guidedFilterRGB) of the rows the
 *  source gives, handed to the sink. A sink may overwrite what the source read for its row
 *  and the rows above: no row is read twice. */
void guidedFilterRows(int32_t width, int32_t height, float radius, float eps, const GuidedRowSource& source,
                      const GuidedRowSink& sink, GuidedSums order = GuidedSums::plane,
                      GuidedRowsScratch* scratch = nullptr);

/** The most planes one filter run takes side by side. */
constexpr int32_t kMaxGuidedPlanes = 3;

/** Fills row y of each plane: rows[p] (width floats) for p < the run's plane count. The same
 *  calling rules as GuidedRowSource. */
using GuidedPlanesSource = std::function<void(int32_t y, float* const* rows)>;
/** Takes row y of each plane's result: rows[p] (width floats). The same calling rules as
 *  GuidedRowSink. */
using GuidedPlanesSink = std::function<void(int32_t y, const float* const* rows)>;

/** guidedFilterRows of 1 … kMaxGuidedPlanes planes at once, each on its own (the same bits
 *  as one run per plane), so that a source and a sink of interleaved channels read and write
 *  each row once. Nothing for a plane count out of range. */
void guidedFilterPlanesRows(int32_t width, int32_t height, int32_t planes, float radius, float eps,
                            const GuidedPlanesSource& source, const GuidedPlanesSink& sink,
                            GuidedSums order = GuidedSums::plane, GuidedRowsScratch* scratch = nullptr);

}  // namespace xkral
