// The two routines that call every module: the reset before a run and the release at exit.
#pragma once

namespace frame {

// Puts each module's transient state back, in the engine's fixed order (start-up and before
// a restart).
void RuntimeReset();
// Releases everything, in the engine's fixed order. Safe to call more than once.
void CleanUp();

}  // namespace frame
