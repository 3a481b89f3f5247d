/*
 * Holds two replaceable callbacks in function-local statics, built on first use. Install
 * overwrites both, and the getters call the current one each time, so nothing they return is
 * cached here.
 */
#include "draw_widget/view_services.h"

namespace draw_widget {

namespace {

ViewServices::GestureSource& gesture_source()
{
  static ViewServices::GestureSource source;
  return source;
}

ViewServices::ScriptSource& script_source()
{
  static ViewServices::ScriptSource source;
  return source;
}

}  // namespace

void ViewServices::Install(GestureSource gestures, ScriptSource scripts)
{
  gesture_source() = std::move(gestures);
  script_source() = std::move(scripts);
}

void ViewServices::Reset()
{
  // Empty functions test false in the getters, which restores the defaults.
  Install({}, {});
}

GestureMasks ViewServices::Gestures()
{
  const auto& source = gesture_source();
  return source ? source() : GestureMasks{};
}

const ScriptManager* ViewServices::Scripts()
{
  const auto& source = script_source();
  return source ? source() : nullptr;
}

}  // namespace draw_widget
