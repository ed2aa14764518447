#pragma once
// The frontal detector's filter scan of one pyramid level, in bands of rows on the workers.
#include <utility>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>

namespace xkral {

using FhogFilterBank = dlib::frontal_face_detector::image_scanner_type::fhog_filterbank;
using FhogCandidates = std::vector<std::pair<double, dlib::rectangle>>;

/** Whether the scan takes its sixteen-column (AVX-512) form where the processor has it (on by
 *  default there; tests turn it off to compare the forms, which give the same values). */
bool& fhogFilterAvx512();

/** What dlib::impl::detect_from_fhog_pyramid gives for the one-level pyramid level: the
 *  window positions whose filter response reaches threshold, as image rectangles, sorted the
 *  same way. The separable filters run over bands of rows on the workers, eight columns at a
 *  time with AVX2, each response summed in dlib's order, so the values are the same bits.
 *  Without AVX2 (or for a bank dlib would not filter separably) dlib's own scan runs. */
void scanFhogLevel(const dlib::array<dlib::array<dlib::array2d<float>>>& level, const FhogFilterBank& bank, double threshold,
                   long boxRows, long boxCols, int cellSize, int rowsPadding, int colsPadding,
                   FhogCandidates& candidates, long bandRows = 64);

}  // namespace xkral
