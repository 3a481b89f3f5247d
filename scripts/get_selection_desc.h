#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvex_data_lib/records.h"
#include "scripts/lua_helper.h"

namespace data {
struct Channel;
}

namespace scripts {

// A rectangle of the data view: coordinates in mm, delays in microseconds.
struct SelRect
{
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;

  bool operator==(const SelRect&) const = default;
};

// The description of a selection: its text and, optionally, the bounding rectangle of the
// signals found in it.
struct SelDescResult
{
  std::string text;
  std::optional<SelRect> bound;
};

// One selection-description request over the script "GetSelectionDescription.lua"
// (GetSelectedRectDescription(select_rect, data) -> text [, bound]).
// Use: Load, SetFilter, SetData per channel and block, GetDesc once, destroy.
// An adapter whose script failed to load is empty: it ignores everything and describes nothing.
// GUI thread.
class GetSelDesc
{
public:
  // Tells the text of a failed description to the user; not empty. The script manager's is
  // the one place where a script's failure is told (ScriptManager::GetSelDescScript).
  using TellFailure = std::function<void(const std::string& text)>;

  // Every run of the script may execute at most `instruction_budget` Lua instructions
  // (lua_helper::LuaEngine).
  explicit GetSelDesc(
      TellFailure tell_failure,
      uint64_t instruction_budget = lua_helper::LuaEngine::kDefaultInstructionBudget);
  ~GetSelDesc();
  GetSelDesc(const GetSelDesc&) = delete;
  GetSelDesc& operator=(const GetSelDesc&) = delete;

  // Loads the script with its folder on the module path (scripts::load_script). Empty while
  // loading and on failure; throws the engine's texts (the script manager tells them).
  void Load(const std::filesystem::path& path);
  bool empty() const { return !m_impl; }

  // The rectangle, bounds inclusive: left <= right (mm), bottom <= top (delay).
  void SetFilter(int left, int right, int top, int bottom);
  // Adds the channel's samples that fall in the rectangle set before, after adding the offsets to
  // coordinates and delays (the delay sum kept as a signed 16-bit number). A ground segment adds
  // one sample per millimetre of its part inside the rectangle. The channel is listed even when
  // nothing of it falls inside. May be called once per block for the same channel.
  void SetData(const data::Channel& channel, int coord_offset, int delay_offset,
               const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
               const std::vector<quorvex_data_lib::Ultrasound::Ground>& ground);
  // Runs the script. Empty adapter: "" and no bound. Any failure of the script or of the
  // conversion of its bound: its text to the failure teller and the text "Error", no bound.
  // A first result that is not a string gives "".
  SelDescResult GetDesc() const;

private:
  struct Impl;
  TellFailure m_tell_failure;
  uint64_t m_budget;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace scripts
