#pragma once

#include <QColor>

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

// The drawing settings of the data views, group "draw" of the user settings file. A plain value
// record: the views, the band panel and the tile renderers copy it whole. Code that walks every
// field (the settings store, the tile key, the tests) walks kDrawFields below, never a list of
// its own: a field added here goes into that list, and the build stops until it does.
struct DrawParameters
{
  QColor background{0xe1, 0xfa, 0xfa};
  QColor lines{0x40, 0x40, 0x40};
  QColor signal_forward{0xff, 0x00, 0x00};
  QColor signal_backward{0x00, 0x00, 0xff};
  QColor signal_cross{0x00, 0x00, 0x00};
  // Exponent of the ultrasound colour map; the Preferences page keeps it within 0.1..10.
  double color_factor = 1.0;
  QColor color_mm_mean{0x00, 0x00, 0x00};
  QColor color_mm_mean_hot{0xff, 0x00, 0x00};
  QColor color_mm_mean_disp{0x00, 0x00, 0xff};
  QColor color_mm_cscan_0{0x00, 0x00, 0xff};
  QColor color_mm_cscan_1{0x00, 0xff, 0xff};
  QColor color_mm_cscan_2{0xff, 0xff, 0x00};
  QColor color_mm_cscan_3{0xff, 0x00, 0x00};
  QColor color_block_border{0x00, 0x00, 0x00};
  QColor color_texture_border{0xff, 0xff, 0xff};
  int ptsize_min = 1;
  int ptsize_max = 5;
  // Multimagnetic drawing: 0 "Plots", 1 "Mean", 2 "Mean+Disp", 3 "C-Scan"; other values draw as 0.
  int mm_mode = 1;
  int mm_zero = 0;
  int mm_ampl = 4096;
  int mm_disp = 1000;
  int delays_greater_below = 0;
  int show_block_border = 0;
  int show_texture_border = 0;

  bool operator==(const DrawParameters& other) const = default;
};

// One field of DrawParameters: the key it is stored under in group "draw" (the field's own name)
// and the field.
template <class T>
struct DrawField
{
  const char* key;
  T DrawParameters::*member;
};

#define QV_DRAW_FIELD(name)                                                                        \
  DrawField<decltype(DrawParameters::name)>                                                        \
  {                                                                                                \
#name, &DrawParameters::name                                                                   \
  }

// Every field of DrawParameters, in declaration order, which is also the order the tile key
// feeds them in (data_draw::DataTextureHash).
inline constexpr auto kDrawFields = std::make_tuple(
    QV_DRAW_FIELD(background), QV_DRAW_FIELD(lines), QV_DRAW_FIELD(signal_forward),
    QV_DRAW_FIELD(signal_backward), QV_DRAW_FIELD(signal_cross), QV_DRAW_FIELD(color_factor),
    QV_DRAW_FIELD(color_mm_mean), QV_DRAW_FIELD(color_mm_mean_hot),
    QV_DRAW_FIELD(color_mm_mean_disp), QV_DRAW_FIELD(color_mm_cscan_0),
    QV_DRAW_FIELD(color_mm_cscan_1), QV_DRAW_FIELD(color_mm_cscan_2),
    QV_DRAW_FIELD(color_mm_cscan_3), QV_DRAW_FIELD(color_block_border),
    QV_DRAW_FIELD(color_texture_border), QV_DRAW_FIELD(ptsize_min), QV_DRAW_FIELD(ptsize_max),
    QV_DRAW_FIELD(mm_mode), QV_DRAW_FIELD(mm_zero), QV_DRAW_FIELD(mm_ampl), QV_DRAW_FIELD(mm_disp),
    QV_DRAW_FIELD(delays_greater_below), QV_DRAW_FIELD(show_block_border),
    QV_DRAW_FIELD(show_texture_border));

#undef QV_DRAW_FIELD

inline constexpr std::size_t kDrawFieldCount = std::tuple_size_v<decltype(kDrawFields)>;

// Calls f(key, member pointer) for every field of kDrawFields, in its order.
template <class F>
constexpr void for_each_draw_field(F&& f)
{
  std::apply([&f](const auto&... field) { (f(field.key, field.member), ...); }, kDrawFields);
}

namespace draw_fields_check {

// Converts to the type of any field, so that DrawParameters{AnyField{}, ...} compiles with as
// many initialisers as the record has fields, and with no more.
struct AnyField
{
  template <class T>
  operator T() const;
};

template <class T, class... Init>
constexpr std::size_t field_count()
{
  if constexpr (requires { T{Init{}..., AnyField{}}; })
    return field_count<T, Init..., AnyField>();
  else
    return sizeof...(Init);
}

constexpr bool keys_distinct()
{
  std::array<std::string_view, kDrawFieldCount> keys{};
  std::size_t n = 0;
  for_each_draw_field([&](const char* key, auto) { keys[n++] = key; });
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (keys[i] == keys[j])
        return false;
  return true;
}

}  // namespace draw_fields_check

// A field missing from the list would be neither stored nor part of the tile key, and the views
// would draw stale tiles after it changed.
static_assert(draw_fields_check::field_count<DrawParameters>() == kDrawFieldCount,
              "every field of DrawParameters needs its entry in kDrawFields");
static_assert(draw_fields_check::keys_distinct(), "a field of kDrawFields is listed twice");
