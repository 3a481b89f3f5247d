/*
 * Checks, on a live GL context, when a texture adopts the GL texture of a spare passed to
 * SetResolution instead of keeping its own. Adoption needs a spare of the same size and format
 * that no one else holds; the call then returns true, the fresh texture carries the spare's name
 * and its own former name is deleted. Otherwise it keeps its name, and the spare is released with
 * the moved pointer.
 */
#include "openGL_primitives/texture.h"

#include "support/gl_test_context.h"

#include <QOpenGLExtraFunctions>

#include <memory>
#include <vector>

namespace openGL_primitives {
namespace {

class TextureSpareTest : public test_support::GlTest
{
protected:
  std::shared_ptr<Texture> Spare(const QSize& size)
  {
    auto texture = std::make_shared<Texture>(gl());
    texture->SetResolution(size, nullptr);
    return texture;
  }

  bool Exists(unsigned name) { return name != 0 && gl().glIsTexture(name) == GL_TRUE; }

  // Rows of one colour, bottom row first as GL takes them.
  static std::vector<unsigned char> Pixels(const QSize& size, unsigned char r)
  {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < size.width() * size.height(); ++i)
      pixels.insert(pixels.end(), {r, 20, 30});
    return pixels;
  }
};

struct LendCase
{
  const char* name;
  QSize spare_size;
  QSize new_size;
  bool spare_held_elsewhere;
  bool taken;
  // Defaulted so that only the format case has to name it.
  Texture::Format new_format = Texture::Format::rgb;  // the spare is RGB
};

TEST_P(TextureSpareTest, ASpareHeldByNobodyElseGoesToATextureOfItsSize)
{
  const LendCase cases[] = {
      {"same size", {6, 4}, {6, 4}, false, true},
      {"other width", {6, 4}, {7, 4}, false, false},
      {"other height", {6, 4}, {6, 5}, false, false},
      {"held elsewhere", {6, 4}, {6, 4}, true, false},
      {"other format", {6, 4}, {6, 4}, false, false, Texture::Format::rgba},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto spare = Spare(c.spare_size);
    const unsigned spare_name = spare->texture();
    // A second owner must be made before the move below; it then shows that a refused spare stays
    // intact.
    std::shared_ptr<Texture> other_holder = c.spare_held_elsewhere ? spare : nullptr;
    Texture fresh(gl(), c.new_format);
    // Read before SetResolution, since adoption replaces the name.
    const unsigned fresh_name = fresh.texture();
    EXPECT_EQ(fresh.SetResolution(c.new_size, nullptr, std::move(spare)), c.taken);
    EXPECT_EQ(fresh.resolution(), c.new_size);
    if (c.taken) {
      EXPECT_EQ(fresh.texture(), spare_name);
      EXPECT_FALSE(Exists(fresh_name)) << "its own texture is deleted";
    } else {
      EXPECT_EQ(fresh.texture(), fresh_name);
      // An untaken spare is released unless someone else holds it.
      EXPECT_EQ(Exists(spare_name), c.spare_held_elsewhere);
    }
    if (other_holder) {
      EXPECT_EQ(other_holder->texture(), spare_name);
      EXPECT_EQ(other_holder->resolution(), c.spare_size);
    }
  }
}

TEST_P(TextureSpareTest, ATakenSpareHoldsTheNewPixelsAndGoesOnlyWhereItIsHanded)
{
  // Five RGB pixels make rows of 15 bytes, not a multiple of GL's default unpack alignment of 4.
  // An upload that assumed 16-byte rows would start the second row one byte late and read 20, 30,
  // 90 there.
  const QSize size(5, 3);
  auto spare = std::make_shared<Texture>(gl());
  // Red is 200 here and 90 in the later upload, so pixels left over from the spare would show in
  // the read-back.
  spare->SetResolution(size, Pixels(size, 200).data());
  const unsigned spare_name = spare->texture();

  auto other_spare = Spare(size);
  const unsigned other_name = other_spare->texture();
  Texture first(gl());
  Texture second(gl());
  const unsigned second_name = second.texture();
  EXPECT_TRUE(first.SetResolution(size, Pixels(size, 90).data(), std::move(spare)));
  second.SetResolution(size, nullptr);
  // A spare of the same size that is not handed over stays whole meanwhile.
  EXPECT_EQ(other_spare->texture(), other_name);
  EXPECT_EQ(other_spare->resolution(), size);
  EXPECT_EQ(first.texture(), spare_name);
  EXPECT_EQ(second.texture(), second_name);
  const QImage image = test_support::ReadTexture(gl(), first.texture(), size);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      EXPECT_EQ(image.pixelColor(x, y), QColor(90, 20, 30)) << x << "," << y;

  // A texture handed no spare keeps its own.
  Texture third(gl());
  const unsigned third_name = third.texture();
  third.SetResolution(size, nullptr);
  EXPECT_EQ(third.texture(), third_name);
}

QUORVEX_GL_TEST_SUITE(TextureSpareTest);

}  // namespace
}  // namespace openGL_primitives
