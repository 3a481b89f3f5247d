/*
 * Keeps two process-wide callbacks in function-local statics; a call that finds its callback empty
 * falls back to a default.
 */
#include "areas/panel_services.h"

#include <QDrag>

namespace areas {

namespace {

// Constructed on first call, so static initialisation order across files cannot matter.
PanelServices::DescSource& desc_source()
{
  static PanelServices::DescSource source;
  return source;
}

PanelServices::DragRunner& drag_runner()
{
  static PanelServices::DragRunner runner;
  return runner;
}

}  // namespace

void PanelServices::Install(DescSource desc)
{
  desc_source() = std::move(desc);
}

void PanelServices::SetDragRunner(DragRunner runner)
{
  drag_runner() = std::move(runner);
}

void PanelServices::Reset()
{
  // Leaves the drag runner installed; an empty SetDragRunner clears that one.
  desc_source() = {};
}

std::string PanelServices::ChannelDesc(const data::ChannelKey& key)
{
  const auto& source = desc_source();
  return source ? source(key) : std::string();
}

Qt::DropAction PanelServices::RunDrag(QDrag& drag)
{
  const auto& runner = drag_runner();
  return runner ? runner(drag) : drag.exec(Qt::MoveAction);
}

}  // namespace areas
