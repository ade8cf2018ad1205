// The script tick: each 55 ms the step of the interpreter state on top of the state stack
// runs; in state 0 the per-tick work and then a slice of script instructions.
#include "frame/tick.h"

#include "archive/copy_meter.h"
#include "base/error.h"
#include "frame/app.h"
#include "graphics/anime.h"
#include "graphics/gauge.h"
#include "graphics/palette.h"
#include "graphics/transition.h"
#include "platform/host.h"
#include "script/calls.h"
#include "script/machine.h"
#include "sound/cdda.h"
#include "sound/families.h"
#include "sound/midi.h"
#include "sound/movie.h"
#include "text/message.h"
#include "sound/pcm.h"

namespace frame {
namespace {

struct Tick {
  std::uint32_t clock_target = 0;    // the target of _wait_clock (state 10)
};
Tick s_tick;

// Keys and buttons whose release ends a release wait, tested in this order.
constexpr int kReleaseKeys[] = {0x0D, 0x20, 0x1B, 0x11, 0x60, 1, 2, 4};

bool Reached(std::uint32_t target) {
  return static_cast<std::int32_t>(platform::Active().Millis() - target) >= 0;
}

void ReleaseWaitStep() {
  if (base::ReleaseSeen()) {
    base::StatePop();
    return;
  }
  platform::Host& host = platform::Active();
  for (int key : kReleaseKeys) {
    if (host.KeyState(key) & 0x8000) return;
  }
  base::NoteReleaseSeen();
}

// States 8 and 16: over when the playback has ended; a mouse button skips the wait (the
// playback goes on) and waits for the buttons to be released.
void SkippableMediaWaitStep(bool playing) {
  if (!playing) {
    base::StatePop();
    return;
  }
  if (!ProgramActive()) return;
  platform::Host& host = platform::Active();
  for (int button : {1, 2, 4}) {
    if (host.KeyState(button) & 0x8000) {
      base::StatePop();
      base::ClearReleaseHistory();
      base::StatePush(base::kReleaseWaitTicking);
      return;
    }
  }
}

// State 0: the per-tick work, then a slice. False when the tick must end at once.
bool RunningStep() {
  if (!PreSliceStep()) return false;
  const std::uint32_t deadline = platform::Active().Millis() + kTickMs;
  return script::RunSlice(deadline) != script::Flow::Stop && !base::StopRequested();
}

}  // namespace

bool PreSliceStep() {
  // Timer event countdown (input and events), then sound fades, the gauge, animations and
  // the palette fade, in this order, each owned by its module.
  if (!script::TimerEventStep()) return false;
  sound::FadeStep(ProgramActive());
  sound::FamiliesStep(ProgramActive());
  graphics::GaugeTick();
  graphics::AnimeStep();
  graphics::FadeTick();
  return true;
}

void TimerTick() {
  // The players' end-of-playback notifications arrive between ticks, whatever the state.
  sound::CdPoll();
  sound::MidiPoll();
  sound::MoviePoll();
  for (;;) {
    // The palette's re-application after a resize is done by the palette module.
    graphics::ServeRefresh();
    switch (base::CurrentState()) {
      case base::kRunning:
        if (!RunningStep()) return;
        break;
      case base::kModal:
        return;
      case base::kPatternFill:
      case base::kPatternCopy:
        if (!PreSliceStep()) return;
        graphics::RevealStep();
        break;
      case base::kTimedWait:
        if (!PreSliceStep()) return;
        if (Reached(base::WaitDeadline())) base::StatePop();
        break;
      case base::kMessagePrinting:
        if (!PreSliceStep()) return;
        text::PrintingStateStep();
        break;
      case base::kClickWait:
        text::ClickWaitAutoAdvance();
        if (!PreSliceStep()) return;
        text::ClickWaitBookkeeping();
        break;
      case base::kAnyKeyWait:
      case base::kChoice:
        if (!PreSliceStep()) return;
        break;
      case base::kClockWait:
        if (!PreSliceStep()) return;
        if (Reached(s_tick.clock_target - 1000)) {
          BusyWaitUntil(s_tick.clock_target);
          base::StatePop();
          if (!RunningStep()) return;
        }
        break;
      case base::kCdWait:
        if (!PreSliceStep()) return;
        if (!sound::CdPlaying()) base::StatePop();
        break;
      case base::kMovieWait:
        if (!PreSliceStep()) return;
        if (!sound::MoviePlaying()) base::StatePop();
        break;
      case base::kMediaWait:
        if (!PreSliceStep()) return;
        if (!sound::MediaPlaying()) base::StatePop();
        break;
      case base::kMovieWaitSkippable:
      case base::kMediaWaitSkippable:
        if (!PreSliceStep()) return;
        SkippableMediaWaitStep(base::CurrentState() == base::kMovieWaitSkippable ? sound::MoviePlaying() : sound::MediaPlaying());
        break;
      case base::kFileCopy:
      case base::kArchiveCopy:
        if (!PreSliceStep()) return;
        archive::MeteredCopyTick();
        break;
      case base::kReleaseWait:
        ReleaseWaitStep();
        break;
      case base::kReleaseWaitTicking:
        if (!PreSliceStep()) return;
        ReleaseWaitStep();
        break;
      default:
        break;  // states whose module is not present do nothing
    }
    if (base::CurrentState() != base::kRunning) return;
    if (!script::FastMode() && script::ExtraSlices() <= 0) return;
    if (base::StopRequested()) return;
  }
}


void BusyWaitUntil(std::uint32_t target) {
  platform::Host& host = platform::Active();
  while (!Reached(target)) host.WaitUntil(target);
}

void ResetTick() { s_tick = {}; }

// Clock comparisons are made on the difference, so they hold across the clock's wrap.
namespace cmd {

// _wait milliseconds: 0 does nothing; otherwise the timed wait of state 4.
script::Flow _wait() {
  const std::int32_t ms = script::EvalValue();
  if (ms == 0) return script::Flow::Continue;
  base::SetWaitDeadline(platform::Active().Millis() + static_cast<std::uint32_t>(ms));
  base::StatePush(base::kTimedWait);
  return script::Flow::Yield;
}

// _wait_clock target: far targets wait in state 10 and end with a busy wait of under 1 s.
script::Flow _wait_clock() {
  const std::uint32_t target = static_cast<std::uint32_t>(script::EvalValue());
  if (!Reached(target - 1000)) {
    s_tick.clock_target = target;
    base::StatePush(base::kClockWait);
    return script::Flow::Yield;
  }
  BusyWaitUntil(target);
  return script::Flow::Continue;
}

// _wait_clock_busy target: waits in place until the clock reaches the target.
script::Flow _wait_clock_busy() {
  BusyWaitUntil(static_cast<std::uint32_t>(script::EvalValue()));
  return script::Flow::Continue;
}

}  // namespace cmd

}  // namespace frame
