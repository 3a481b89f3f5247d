#pragma once

#include <functional>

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

// What the data views take from the application shell, behind a narrow seam so that the views
// can be built and tested without the application. The shell installs its sources once at
// start-up; until then (and after Reset) the views use the default gestures and no script
// manager, so a selection gets the plain size text.
// GUI thread only. The sources are called at every mouse event and every selection paint.
class ViewServices
{
public:
  using GestureSource = std::function<GestureMasks()>;
  // Returns the script manager, or null when none is available.
  using ScriptSource = std::function<const ScriptManager*()>;

  static void Install(GestureSource gestures, ScriptSource scripts);
  static void Reset();

  static GestureMasks Gestures();
  static const ScriptManager* Scripts();
};

}  // namespace draw_widget
