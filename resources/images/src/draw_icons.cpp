// Draws the program's icons into resources/images. Every icon is a function below that paints on a
// 16 x 16 design grid (one unit is one pixel of the icon at 16 px), so that the icons stay legible
// at the smallest size the program shows them; the PNG files are rendered at four times that grid
// (the window icon larger), crisp at a device-pixel ratio of 2. One flat style for the whole set:
// solid shapes in the palette below, no outlines of their own, no gradients, no text.
//
// To change an icon, change its function and run
//   cmake --build BUILD --target quorvex-draw-icons && BUILD/resources/quorvex-draw-icons
//   resources/images
// from the repository root, then commit the source and the PNG together. A new icon gets a row in
// kIcons and its file a line in resources/images.qrc.
//
//   quorvex-draw-icons OUTPUT_FOLDER   writes every icon
//   quorvex-draw-icons --list          prints the file names, one a line

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The palette.
const QColor kNavy(0x2c, 0x3e, 0x50);
const QColor kSlate(0x34, 0x49, 0x5e);
const QColor kBlue(0x34, 0x98, 0xdb);
const QColor kDarkBlue(0x29, 0x80, 0xb9);
const QColor kSky(0xae, 0xd6, 0xf1);
const QColor kGreen(0x27, 0xae, 0x60);
const QColor kOrange(0xe6, 0x7e, 0x22);
const QColor kRed(0xe7, 0x4c, 0x3c);
const QColor kDarkRed(0xc0, 0x39, 0x2b);
const QColor kYellow(0xf1, 0xc4, 0x0f);
const QColor kGold(0xf3, 0x9c, 0x12);
const QColor kGrey(0x95, 0xa5, 0xa6);
const QColor kLight(0xec, 0xf0, 0xf1);
const QColor kWhite(0xff, 0xff, 0xff);

void fill(QPainter& p, const QPainterPath& path, const QColor& color)
{
  p.fillPath(path, color);
}

void fill_rect(QPainter& p, double x, double y, double w, double h, const QColor& color,
               double radius = 0)
{
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
  fill(p, path, color);
}

void fill_circle(QPainter& p, QPointF centre, double r, const QColor& color)
{
  QPainterPath path;
  path.addEllipse(centre, r, r);
  fill(p, path, color);
}

// A polygon from its corners' coordinates, x and y in turn.
QPolygonF poly(std::initializer_list<double> xy)
{
  QPolygonF polygon;
  for (auto it = xy.begin(); it + 1 < xy.end(); it += 2)
    polygon << QPointF(it[0], it[1]);
  return polygon;
}

void fill_polygon(QPainter& p, const QPolygonF& polygon, const QColor& color)
{
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  fill(p, path, color);
}

QPen pen(const QColor& color, double width)
{
  QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return pen;
}

void line(QPainter& p, QPointF a, QPointF b, const QColor& color, double width)
{
  p.setPen(pen(color, width));
  p.drawLine(a, b);
  p.setPen(Qt::NoPen);
}

// A straight arrow from `from` to `to`: a shaft of `width` and a triangular head at `to`.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& color, double width, double head)
{
  const QPointF d = to - from;
  const double length = std::hypot(d.x(), d.y());
  const QPointF u = d / length;
  const QPointF n(-u.y(), u.x());
  const QPointF base = to - u * head;
  line(p, from, base + u * 0.5, color, width);
  QPolygonF tip;
  tip << to << base + n * head * 0.75 << base - n * head * 0.75;
  fill_polygon(p, tip, color);
}

// A horizontal arrow with heads at both ends.
void double_arrow(QPainter& p, double x0, double x1, double y, const QColor& color, double width,
                  double head)
{
  line(p, QPointF(x0 + head - 0.5, y), QPointF(x1 - head + 0.5, y), color, width);
  fill_polygon(p, poly({x0, y, x0 + head, y - head * 0.8, x0 + head, y + head * 0.8}), color);
  fill_polygon(p, poly({x1, y, x1 - head, y - head * 0.8, x1 - head, y + head * 0.8}), color);
}

// --- the scale-list editor and the band panel ---

void draw_add(QPainter& p)
{
  fill_circle(p, {8, 8}, 7.5, kGreen);
  fill_rect(p, 6.75, 3.5, 2.5, 9, kWhite, 0.4);
  fill_rect(p, 3.5, 6.75, 9, 2.5, kWhite, 0.4);
}

void draw_clear(QPainter& p)
{
  line(p, {3.5, 3.5}, {12.5, 12.5}, kOrange, 2.75);
  line(p, {12.5, 3.5}, {3.5, 12.5}, kOrange, 2.75);
}

QPolygonF up_arrow()
{
  return poly({8, 1, 15, 8, 10.75, 8, 10.75, 15, 5.25, 15, 5.25, 8, 1, 8});
}

void draw_up(QPainter& p)
{
  fill_polygon(p, up_arrow(), kGreen);
}

void draw_down(QPainter& p)
{
  QTransform flip(1, 0, 0, -1, 0, 16);
  fill_polygon(p, flip.map(up_arrow()), kGreen);
}

void draw_trash(QPainter& p)
{
  fill_rect(p, 6, 0.75, 4, 2.5, kDarkRed, 0.6);
  fill_rect(p, 1.5, 2.25, 13, 2.25, kDarkRed, 0.6);
  fill_polygon(p, poly({2.75, 5.25, 13.25, 5.25, 12.25, 15.25, 3.75, 15.25}), kDarkRed);
  for (double x : {5.75, 8.0, 10.25})
    line(p, {x, 7.5}, {x, 13}, kWhite, 1.0);
}

void draw_tune(QPainter& p)
{
  const double rows[] = {3.5, 8, 12.5};
  const double knobs[] = {5, 11, 7};
  for (int i = 0; i < 3; ++i) {
    line(p, {1, rows[i]}, {15, rows[i]}, kNavy, 1.5);
    fill_circle(p, {knobs[i], rows[i]}, 2.25, kNavy);
    fill_circle(p, {knobs[i], rows[i]}, 1.4, kBlue);
  }
}

// Drag handle of a band pane: an open hand.
void draw_hand(QPainter& p)
{
  const double tops[] = {3.0, 1.5, 2.0, 3.5};
  for (int i = 0; i < 4; ++i)
    fill_rect(p, 4.5 + i * 2.5, tops[i], 2.1, 9 - tops[i], kSlate, 1.05);
  fill_rect(p, 4.5, 7, 9.6, 8, kSlate, 2.5);
  QPainterPath thumb;
  thumb.moveTo(1.6, 8.2);
  thumb.lineTo(5.5, 12.5);
  p.strokePath(thumb, pen(kSlate, 2.3));
}

// Shift tuning: the shift (a double arrow) over a slider.
void draw_tune_shifts(QPainter& p)
{
  double_arrow(p, 1, 15, 4.5, kOrange, 2, 3.5);
  line(p, {1.5, 12}, {14.5, 12}, kNavy, 1.5);
  fill_circle(p, {8.5, 12}, 2.6, kNavy);
  fill_circle(p, {8.5, 12}, 1.6, kBlue);
}

// Symmetric rails: a padlock.
void draw_lock(QPainter& p)
{
  QPainterPath shackle;
  shackle.moveTo(4.75, 8);
  shackle.lineTo(4.75, 5.25);
  shackle.arcTo(QRectF(4.75, 1.5, 6.5, 7.5), 180, -180);
  shackle.lineTo(11.25, 8);
  p.strokePath(shackle, pen(kNavy, 2));
  fill_rect(p, 2.5, 7, 11, 8.5, kGold, 1.5);
  fill_circle(p, {8, 10.5}, 1.5, kNavy);
  fill_rect(p, 7.35, 10.5, 1.3, 3, kNavy, 0.4);
}

// --- the main window ---

void draw_main(QPainter& p)
{
  fill_rect(p, 0.5, 0.5, 15, 15, kBlue, 3);
  // A rail's cross-section: head, web and foot.
  fill_rect(p, 5, 2.75, 6, 2.5, kWhite, 0.5);
  fill_rect(p, 7, 5, 2, 5, kWhite);
  fill_polygon(p, poly({7, 9.5, 9, 9.5, 12, 10.75, 12, 12, 4, 12, 4, 10.75}), kWhite);
  // Echoes under it.
  for (int i = 0; i < 6; ++i) {
    const double x = 3.2 + i * 1.92;
    const double y = 13.9 - 0.5 * std::sin(i * 1.3);
    fill_circle(p, {x, y}, 0.55, kRed);
  }
}

void draw_open(QPainter& p)
{
  // The folder's back with its tab, and the opened front flap.
  QPainterPath back;
  back.moveTo(1, 3.5);
  back.lineTo(5.5, 3.5);
  back.lineTo(7, 5);
  back.lineTo(14, 5);
  back.lineTo(14, 14);
  back.lineTo(1, 14);
  back.closeSubpath();
  fill(p, back, kGold);
  fill_rect(p, 2.5, 2.5, 10, 9, kWhite, 0.5);
  fill_polygon(p, poly({3.5, 7.5, 15.5, 7.5, 13.5, 14, 1, 14}), kYellow);
}

void draw_settings(QPainter& p)
{
  // A gear of eight teeth with a hole.
  QPainterPath gear;
  const int teeth = 8;
  const QPointF c(8, 8);
  for (int i = 0; i < teeth * 4; ++i) {
    const double a = (i - 0.5) * kPi / (teeth * 2);
    const double r = (i % 4 == 0 || i % 4 == 1) ? 7.5 : 5.6;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0)
      gear.moveTo(pt);
    else
      gear.lineTo(pt);
  }
  gear.closeSubpath();
  gear.addEllipse(c, 2.4, 2.4);
  gear.setFillRule(Qt::OddEvenFill);
  fill(p, gear, kSlate);
}

void draw_exit(QPainter& p)
{
  // An open door frame and the way out of it.
  QPainterPath frame;
  frame.moveTo(9, 5);
  frame.lineTo(9, 1.75);
  frame.lineTo(1.75, 1.75);
  frame.lineTo(1.75, 14.25);
  frame.lineTo(9, 14.25);
  frame.lineTo(9, 11);
  p.strokePath(frame, QPen(kNavy, 1.75, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  arrow(p, {5, 8}, {15.5, 8}, kRed, 2.5, 5);
}

void draw_info(QPainter& p)
{
  fill_circle(p, {8, 8}, 7.5, kBlue);
  fill_circle(p, {8, 4.6}, 1.35, kWhite);
  fill_rect(p, 6.85, 6.9, 2.3, 6, kWhite, 0.4);
}

// A channel's data shifted along the track: two bars over a double arrow.
void draw_shift_bars(QPainter& p, const QColor& upper, double upper_x, const QColor& lower,
                     double lower_x)
{
  fill_rect(p, upper_x, 1.5, 10, 3.5, upper, 0.8);
  fill_rect(p, lower_x, 6.5, 10, 3.5, lower, 0.8);
  double_arrow(p, 1, 15, 13.25, kNavy, 1.75, 3.25);
}

void draw_shifts(QPainter& p)
{
  draw_shift_bars(p, kGrey, 1, kBlue, 5.5);
}

void draw_shifts_alt(QPainter& p)
{
  draw_shift_bars(p, kGrey, 5.5, kOrange, 1);
}

void draw_shifts_group(QPainter& p)
{
  // Both bars move together, held by a bracket.
  line(p, {1.5, 1.5}, {1.5, 10}, kNavy, 1.5);
  line(p, {1.5, 1.5}, {3, 1.5}, kNavy, 1.5);
  line(p, {1.5, 10}, {3, 10}, kNavy, 1.5);
  fill_rect(p, 4.5, 1.5, 10.5, 3.5, kBlue, 0.8);
  fill_rect(p, 4.5, 6.5, 10.5, 3.5, kBlue, 0.8);
  double_arrow(p, 1, 15, 13.25, kNavy, 1.75, 3.25);
}

void draw_zoom_lens(QPainter& p)
{
  line(p, {10.2, 10.2}, {14.5, 14.5}, kNavy, 3);
  fill_circle(p, {6.5, 6.5}, 5.6, kNavy);
  fill_circle(p, {6.5, 6.5}, 4, kSky);
  QPainterPath shine;
  shine.arcMoveTo(QRectF(4, 4, 5, 5), 100);
  shine.arcTo(QRectF(4, 4, 5, 5), 100, 70);
  p.strokePath(shine, pen(kWhite, 1.1));
}

// The inspection wagon running to the right, with what stands at its front end.
void draw_wagon(QPainter& p)
{
  fill_rect(p, 0.5, 2, 13, 9.75, kDarkBlue, 1.2);
  fill_circle(p, {3.75, 13.25}, 1.9, kNavy);
  fill_circle(p, {10.25, 13.25}, 1.9, kNavy);
  fill_polygon(p, poly({13.9, 4, 15.9, 6.9, 13.9, 9.8}), kGreen);
}

void draw_diesel_first(QPainter& p)
{
  draw_wagon(p);
  // The generator: a lightning bolt.
  fill_polygon(p, poly({9.6, 2.6, 4.4, 7.6, 7.4, 7.6, 5.8, 11.2, 11.2, 5.9, 8.1, 5.9, 9.6, 2.6}),
               kYellow);
}

void draw_boiler_first(QPainter& p)
{
  draw_wagon(p);
  // The boiler: a flame.
  QPainterPath flame;
  flame.moveTo(7.4, 2.6);
  flame.cubicTo(11.9, 5.6, 11.6, 10.9, 7.4, 11.1);
  flame.cubicTo(3.4, 10.9, 3.3, 7.1, 5.6, 5.1);
  flame.cubicTo(5.8, 7, 6.6, 7.5, 7.2, 7.6);
  flame.cubicTo(6.6, 5.7, 6.7, 4.2, 7.4, 2.6);
  fill(p, flame, kOrange);
}

// A rail's cross-section centred on x, 6 units wide.
void rail(QPainter& p, double x, const QColor& color)
{
  fill_rect(p, x - 2.25, 2, 4.5, 3, color, 0.8);
  fill_rect(p, x - 0.8, 4.5, 1.6, 6.5, color);
  fill_polygon(p,
               poly({x - 0.8, 10.5, x + 0.8, 10.5, x + 3.5, 12.5, x + 3.5, 14.5, x - 3.5, 14.5,
                     x - 3.5, 12.5}),
               color);
}

void draw_rail_both(QPainter& p)
{
  rail(p, 4, kBlue);
  rail(p, 12, kBlue);
}

void draw_rail_left(QPainter& p)
{
  rail(p, 4, kBlue);
  rail(p, 12, kGrey);
}

void draw_rail_right(QPainter& p)
{
  rail(p, 4, kGrey);
  rail(p, 12, kBlue);
}

// Echo trends: beams of the forward-looking probes in the forward echo colour, of the
// backward-looking ones in the backward colour, over the probe's shoe.
void probe(QPainter& p)
{
  fill_rect(p, 1.5, 13.25, 13, 2.25, kNavy, 0.8);
}

void draw_trend_all(QPainter& p)
{
  probe(p);
  arrow(p, {8, 12}, {14.5, 2}, kRed, 2, 4.5);
  arrow(p, {8, 12}, {1.5, 2}, kBlue, 2, 4.5);
}

void draw_trend_forward(QPainter& p)
{
  probe(p);
  arrow(p, {3, 12}, {14, 1.5}, kRed, 2.25, 5);
}

void draw_trend_backward(QPainter& p)
{
  probe(p);
  arrow(p, {13, 12}, {2, 1.5}, kBlue, 2.25, 5);
}

// The notebook: a yellow pad with its spiral and written lines. It also marks notebook records
// in the data view, over the echo colours: a dark frame keeps it apart from any of them.
void draw_notebook(QPainter& p)
{
  fill_rect(p, 2.75, 0.75, 12.25, 14.5, kNavy, 1.2);
  fill_rect(p, 4, 2, 9.75, 12, kYellow, 0.5);
  for (double y : {3.5, 7.0, 10.5})
    line(p, {1.5, y + 0.5}, {4.75, y + 0.5}, kNavy, 1.3);
  for (double y : {5.5, 8.5, 11.5})
    line(p, {6.25, y}, {11.75, y}, kNavy, 1);
}

void draw_open_video(QPainter& p)
{
  fill_rect(p, 0.75, 3.5, 10.5, 9, kSlate, 1.5);
  fill_polygon(p, poly({10.5, 8, 15.5, 4.25, 15.5, 11.75}), kSlate);
  fill_polygon(p, poly({4.5, 5.5, 8.75, 8, 4.5, 10.5}), kWhite);
}

// --- the shift-tuning dialog ---

QPainterPath eye_outline()
{
  QPainterPath eye;
  eye.moveTo(0.75, 8);
  eye.quadTo(8, -0.5, 15.25, 8);
  eye.quadTo(8, 16.5, 0.75, 8);
  return eye;
}

void draw_eye(QPainter& p, const QColor& outline, const QColor& iris)
{
  p.strokePath(eye_outline(), pen(outline, 1.5));
  fill_circle(p, {8, 8}, 3, iris);
  fill_circle(p, {8, 8}, 1.25, outline);
}

void draw_visibility(QPainter& p)
{
  draw_eye(p, kNavy, kBlue);
}

void draw_invisible(QPainter& p)
{
  draw_eye(p, kGrey, kLight);
  line(p, {2.5, 14}, {13.5, 2}, kRed, 2);
}

QPolygonF left_arrow()
{
  return poly({1, 8, 8, 1, 8, 5.25, 15, 5.25, 15, 10.75, 8, 10.75, 8, 15});
}

void draw_arrow_left(QPainter& p)
{
  fill_polygon(p, left_arrow(), kGreen);
}

void draw_arrow_right(QPainter& p)
{
  fill_polygon(p, QTransform(-1, 0, 0, 1, 16, 0).map(left_arrow()), kGreen);
}

// --- the lens ---

void draw_save(QPainter& p)
{
  // A diskette.
  fill_polygon(p, poly({1, 1, 12.5, 1, 15, 3.5, 15, 15, 1, 15}), kDarkBlue);
  fill_rect(p, 4, 1, 7.5, 5, kLight, 0.3);
  fill_rect(p, 8.75, 1.75, 1.75, 3.5, kNavy);
  fill_rect(p, 3, 8.5, 10, 6.5, kWhite, 0.5);
  line(p, {4.75, 11}, {11.25, 11}, kGrey, 0.9);
  line(p, {4.75, 13}, {11.25, 13}, kGrey, 0.9);
}

struct Icon
{
  const char* file;
  int size;  // pixels of the PNG
  void (*draw)(QPainter&);
};

const Icon kIcons[] = {
    {"main.png", 256, draw_main},
    {"add-56-256.png", 64, draw_add},
    {"clear-31-256.png", 64, draw_clear},
    {"up-40-256.png", 64, draw_up},
    {"down-83-256.png", 64, draw_down},
    {"trash-18-256.png", 64, draw_trash},
    {"tune-256.png", 64, draw_tune},
    {"open.png", 64, draw_open},
    {"settings.png", 64, draw_settings},
    {"exit.png", 64, draw_exit},
    {"info.png", 64, draw_info},
    {"shifts.png", 64, draw_shifts},
    {"shifts_alt.png", 64, draw_shifts_alt},
    {"shifts_group.png", 64, draw_shifts_group},
    {"zoom-lens.png", 64, draw_zoom_lens},
    {"disel_first.png", 64, draw_diesel_first},
    {"kotel_first.png", 64, draw_boiler_first},
    {"tune_shirts.png", 64, draw_tune_shifts},
    {"rail_both.png", 64, draw_rail_both},
    {"rail_left.png", 64, draw_rail_left},
    {"rail_right.png", 64, draw_rail_right},
    {"filter_trend_all.png", 64, draw_trend_all},
    {"filter_trend_forward.png", 64, draw_trend_forward},
    {"filter_trend_backward.png", 64, draw_trend_backward},
    {"notebook.png", 64, draw_notebook},
    {"open_video.png", 64, draw_open_video},
    {"hand-17-256.png", 64, draw_hand},
    {"lock-172-256.png", 64, draw_lock},
    {"save-37-256.png", 64, draw_save},
    {"visibility.png", 64, draw_visibility},
    {"invisible.png", 64, draw_invisible},
    {"arraw1_left.png", 64, draw_arrow_left},
    {"arraw1_Right.png", 64, draw_arrow_right},
};

QImage render(const Icon& icon)
{
  QImage image(icon.size, icon.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.scale(icon.size / 16.0, icon.size / 16.0);
  icon.draw(p);
  p.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER | --list\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "--list") == 0) {
    for (const Icon& icon : kIcons)
      std::printf("%s\n", icon.file);
    return 0;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists()) {
    std::fprintf(stderr, "no folder %s\n", argv[1]);
    return 1;
  }
  for (const Icon& icon : kIcons) {
    const QString path = out.filePath(QString::fromLatin1(icon.file));
    if (!render(icon).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
