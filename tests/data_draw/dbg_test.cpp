/*
 * Draws one tile from three hand-placed backward samples, then prints the drawer's items and the
 * red pixels as text to read; the body itself asserts nothing. The samples go in before Open, so
 * the loader finds them in the block that starts at 0.
 */
#include "tile_fixture.h"
#include "data_draw/builder_data_texture_drawer.h"
#include <iostream>
namespace data_draw::test {
class Dbg : public TileTest {};
TEST_P(Dbg, Items)
{
  AddSample(2, 500, 50, 50);
  AddSample(2, 700, 30, 80);
  AddSample(2, 900, 30, 80);
  Open();
  const QImage tile = Render();
  for (auto& [k, c] : builder->drawer()->m_ultrasound.channels()) {
    std::cout << k.rail << ":" << k.num << " trend " << c->trend << " items " << c->items.size() << "\n";
    for (auto& i : c->items) std::cout << "  " << i.pos << " " << i.len << " " << i.delay << " " << i.ampl << "\n";
  }
  // Channel 2 is backward, so its amplitude shows as red.
  for (int x : {499, 500, 501, 699, 700, 701, 899, 900})
    std::cout << x << ": " << tile.pixelColor(x, 30).red() << " " << tile.pixelColor(x, 50).red() << " " << tile.pixelColor(x, 29).red() << "\n";
  int count = 0;
  for (int y = 0; y < 200; ++y) for (int x = 0; x < 1000; ++x) if (tile.pixelColor(x, y).red() > 0) { if (count < 20) std::cout << "lit " << x << "," << y << "\n"; ++count; }
  std::cout << "lit count " << count << "\n";
}
INSTANTIATE_TEST_SUITE_P(Gl, Dbg, ::testing::Values(test_support::GlApi::Desktop), test_support::GlApiName);
}
