// The Linux walks over another proc tree than /proc: the tests point them at
// fixtures.
#pragma once

#include "platform.h"

namespace torv {

ProcessPairList CollectProcessPairsAt(const char* procRoot);
bool WalkProcessNamesAt(const char* procRoot, ProcessWalkSink& sink);

}  // namespace torv
