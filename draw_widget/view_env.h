#pragma once

#include <functional>

#include "quorvex_data_lib/retry_policy.h"

class ScriptManager;

namespace draw_widget {

// The mouse gestures of the data views, each a mask in the encoding of MatchesGesture (gesture.h):
// buttons in bits 0-2, Shift/Control/Alt in bits 25-27. The defaults are those of the user
// settings: move with the left button, no scale gesture, select with Shift and the left button.
struct GestureMasks
{
  int drag = 0x1;
  int scale = 0;
  int select = 0x02000001;
};

// What a data view takes from its surroundings, so that the views can be built and tested
// without the application. An empty member gives the default, so a view with `ViewEnv{}` works:
// the default gestures, no script manager (a selection gets the plain size text) and the primary
// screen's width. The controller fills one for the main view; the lens window hands its own to
// its view. GUI thread only.
struct ViewEnv
{
  // The user's gestures, asked at every mouse event (a settings change applies at once).
  std::function<GestureMasks()> gestures;
  // The script manager, or null when none is available; asked at every selection paint.
  std::function<const ScriptManager*()> scripts;
  // The width in device pixels the scale spans (data_draw::DrawPosition); read when the view
  // builds a position model. Empty: the primary screen's.
  std::function<int()> screen_width;
  // How the view draws again by itself while tiles lack blocks (TileRetry::SetIntervals), from
  // the controller's retry policy; the program's by default.
  quorvex_data_lib::RetryPolicy::TileBackOff retry;

  GestureMasks Gestures() const { return gestures ? gestures() : GestureMasks{}; }
  const ScriptManager* Scripts() const { return scripts ? scripts() : nullptr; }
};

}  // namespace draw_widget
