// Tiles built into the texture of a tile the full tile cache dropped, or of a tile shown before the
// cache was emptied for another recording, are the tiles built into a fresh texture, byte for
// byte, over the bundled data server's standard recording.
#include "draw_widget/draw_widget_drawer.h"

#include "areas/area_draw.h"
#include "areas/area_loader.h"
#include "areas/calc.h"
#include "data/data.h"
#include "data_draw/data_texture_cache.h"
#include "data_draw/draw_request.h"
#include "data_server/test_server.h"
#include "openGL_primitives/texture.h"
#include "settings/draw_parameters.h"

#include "support/gl_test_context.h"

#include <QImage>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <memory>
#include <vector>

namespace draw_widget {
namespace {

constexpr size_t kCapacity = data_draw::DataTextureCache::kCapacity;

class DrawerTileReuse : public test_support::GlTest
{
protected:
  void SetUp() override
  {
    GlTest::SetUp();
    if (HasFatalFailure())
      return;
    data = std::make_unique<Data>(server.passport("standard.xml"), server.port(), server.host());
    areas::AreaLoader::load(data->scheme(), *data->channels(), calc);
    calc.SetHeight(0, kSize.height());
    calc.GetDraw(params.delays_greater_below != 0, draw);
    request.draw = &draw;
    request.params = &params;
    request.shifts = &shifts;
    request.processing = &processing;
    request.visible = data->channels()->keys();
    request.size = kSize;
  }

  void TearDown() override
  {
    data.reset();
    GlTest::TearDown();
  }

  // Tile `i` of length `mm` from the start of the recording.
  data_draw::DrawRequest Tile(int i, int mm)
  {
    data_draw::DrawRequest tile = request;
    tile.mm_start = data->coords().first + i * mm;
    tile.mm_length = mm;
    return tile;
  }

  QImage Pixels(const openGL_primitives::Texture& texture)
  {
    return test_support::ReadTexture(gl(), texture.texture(), texture.resolution());
  }

  const QSize kSize{300, 240};
  data_server::TestServer server;
  std::unique_ptr<Data> data;
  areas::Calc calc;
  areas::Draw draw;
  DrawParameters params;
  shifts::Values shifts;
  data::ProcessingParam processing{};
  data_draw::DrawRequest request;
};

TEST_P(DrawerTileReuse, ATileBuiltIntoADroppedTilesTextureEqualsOneBuiltFresh)
{
  // Millimetres per tile: 1 mm a pixel, 5 pixels a millimetre, 20 mm a pixel (6 blocks a tile).
  for (const int mm : {300, 60, 6000}) {
    SCOPED_TRACE(mm);
    Drawer reused(gl());
    // Fill the cache, noting the GL texture of the tile that goes first.
    unsigned first_name = 0;
    QImage first;
    for (size_t i = 0; i < kCapacity; ++i) {
      const auto texture = reused.get_texture(*data, Tile(static_cast<int>(i), mm), 0);
      ASSERT_TRUE(texture);
      if (i == 0) {
        first_name = texture->texture();
        first = Pixels(*texture);
      }
    }
    ASSERT_EQ(reused.cache().size(), kCapacity);

    // Each further tile drops the least recent one and is built into its texture.
    Drawer fresh(gl());
    const int further = 3;
    for (int i = 0; i < further; ++i) {
      const auto tile = Tile(static_cast<int>(kCapacity) + i, mm);
      const auto recycled = reused.get_texture(*data, tile, 0);
      const auto built = fresh.get_texture(*data, tile, 0);
      ASSERT_TRUE(recycled);
      ASSERT_TRUE(built);
      if (i == 0) {
        EXPECT_EQ(recycled->texture(), first_name) << "the dropped tile's texture is used again";
        // What it held before differs, so a pixel left over would show.
        EXPECT_NE(Pixels(*built), first);
      }
      EXPECT_NE(recycled->texture(), built->texture());
      EXPECT_EQ(Pixels(*recycled), Pixels(*built)) << "tile " << kCapacity + i;
    }
    EXPECT_EQ(reused.cache().size(), kCapacity);
    EXPECT_EQ(reused.built(), kCapacity + further);
    EXPECT_EQ(ctx().take_errors(), QStringList());
  }
}

TEST_P(DrawerTileReuse, ATileStillHeldIsNotBuiltOver)
{
  Drawer drawer(gl());
  const auto held = drawer.get_texture(*data, Tile(0, 300), 0);
  ASSERT_TRUE(held);
  const QImage before = Pixels(*held);
  for (size_t i = 1; i <= kCapacity; ++i)
    ASSERT_TRUE(drawer.get_texture(*data, Tile(static_cast<int>(i), 300), 0));
  // Tile 0 left the cache for tile 20 but is still held here: it keeps its texture and pixels.
  EXPECT_EQ(drawer.cache().size(), kCapacity);
  EXPECT_EQ(Pixels(*held), before);
  EXPECT_TRUE(gl().glIsTexture(held->texture()));
}

TEST_P(DrawerTileReuse, TheTilesShownLastLendTheirTexturesToTheFirstTilesAfterAClear)
{
  Drawer reused(gl());
  std::vector<unsigned> names;
  for (size_t i = 0; i < kCapacity; ++i) {
    const auto texture = reused.get_texture(*data, Tile(static_cast<int>(i), 300), 0);
    ASSERT_TRUE(texture);
    names.push_back(texture->texture());
    // What a tile built into it leaves alone would show magenta.
    test_support::FillTexture(gl(), texture->texture(), texture->resolution(),
                              texture->format() == openGL_primitives::Texture::Format::rgba,
                              QColor(255, 0, 255));
  }
  // The recording is closed: the most recent tiles are kept (the builder keeps its channel
  // texture beside them), the others deleted.
  reused.ClearCache();
  EXPECT_TRUE(reused.cache().empty());
  const size_t kept = data_draw::BuilderDataTexture::kSpareTextures - 1;
  for (size_t i = 0; i < kCapacity; ++i)
    EXPECT_EQ(gl().glIsTexture(names[i]) == GL_TRUE, i >= kCapacity - kept) << "tile " << i;

  // The first tiles after it (another stretch, as of another recording) are built into them,
  // the most recent first, and equal tiles built into fresh textures; the next gets its own.
  Drawer fresh(gl());
  for (size_t i = 0; i <= kept; ++i) {
    const auto tile = Tile(static_cast<int>(kCapacity + 7 + i), 6000);
    const auto recycled = reused.get_texture(*data, tile, 0);
    const auto built = fresh.get_texture(*data, tile, 0);
    ASSERT_TRUE(recycled);
    ASSERT_TRUE(built);
    if (i < kept)
      EXPECT_EQ(recycled->texture(), names[kCapacity - 1 - i]);
    else
      EXPECT_EQ(std::count(names.end() - static_cast<std::ptrdiff_t>(kept), names.end(),
                           recycled->texture()),
                0);
    EXPECT_EQ(Pixels(*recycled), Pixels(*built)) << "tile " << i;
  }
  EXPECT_EQ(ctx().take_errors(), QStringList());
}

QUORVEX_GL_TEST_SUITE(DrawerTileReuse);

}  // namespace
}  // namespace draw_widget
