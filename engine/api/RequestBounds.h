#pragma once
// The sizes the interface's calls may ask for: a picture the machine's memory can hold while
// the call makes it, and never more pixels than the largest picture the engine opens. A call
// asked for more is refused before anything is allocated for it.
#include "engine/api/Vexel.h"

namespace xkral::api {

/** The kinds of call that make a picture of a requested size. */
enum class SizedJob { Preview, Export, Original, Resize };

/** Throws EngineError, naming the size, what it would need and the budget, unless a job that
 *  makes a picture of `made` from one of `from` keeps within pictureMemoryBudget() and
 *  kMaxPicturePixels. Sizes with a side of 0 or less count as no pixels. */
void requireRoomFor(SizedJob job, _Size_int made, _Size_int from);

}  // namespace xkral::api
