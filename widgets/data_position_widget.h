#pragma once

#include <QFrame>
#include <QImage>
#include <QSlider>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "widgets/data_position_img_tooltip.h"

class Data;

// Position slider of the status bar over the open recording's coordinate range (mm). Dragging,
// clicking (left button: the handle jumps under the pointer), keys and wheel move it and emit
// UserMove; Jump follows the data view without emitting. Thin vertical lines mark the notebook
// records (red for included ones). Hovering shows a preview picture of the recording at the
// coordinate under the pointer, taken from the image source.
//
// Pixel mapping: the usable width is the widget width minus 11, starting 5 px from the left
// edge (see coord_at and mark_column). The slider's own value is the coordinate itself while the
// recording's range is no wider than an int spans; a wider range is mapped onto the slider in
// steps of several mm (see Mapping), and coord() and UserMove always speak in mm.
// The recording is not owned; it is handed null (Open(nullptr)) before it is destroyed.
// GUI thread only.
class DataPositionWidget : public QSlider
{
  Q_OBJECT

public:
  // Renders the recording at `size`, centred on `mm` at `scale` (mm across the primary screen);
  // a null image means no preview.
  using ImageSource = std::function<QImage(const QSize& size, int mm, int scale)>;

  static constexpr int kPreviewWidth = 300;
  static constexpr int kPreviewHeight = 200;
  static constexpr int kPreviewScale = 20000;

  // The preview window, a tool-tip window with one picture.
  using ImgTooltip = widgets::DataPositionImgTooltip;

  // Coordinates (mm) to the slider's own int values and back. QSlider and QStyle compute
  // max - min in int, so a range wider than INT_MAX would wrap: such a range is counted in steps
  // of `step` mm from `first` (value 0), at most kMaxSteps of them. A narrower one is used as it
  // is (step 1, value = coordinate).
  struct Mapping
  {
    static constexpr int64_t kMaxSteps = int64_t{1} << 30;

    // By default the slider's own range, whatever it is, read as coordinates.
    int32_t first = INT32_MIN;
    int32_t last = INT32_MAX;
    int64_t step = 1;

    // The mapping for the range [first, last] (an inverted range counts as [first, first]).
    static Mapping For(int32_t first, int32_t last);
    bool identity() const { return step == 1; }
    int value_min() const;
    int value_max() const;
    // The slider value nearest to `coord` (clamped to the range); the last value stands for the
    // end of the range.
    int to_value(int64_t coord) const;
    // The coordinate of a slider value: first + value * step, the last value the range's end.
    int to_coord(int value) const;
  };

  struct Mark
  {
    int32_t coord;
    bool included;
    bool operator==(const Mark& o) const { return coord == o.coord && included == o.included; }
  };

  explicit DataPositionWidget(QWidget* parent = nullptr);
  ~DataPositionWidget() override;

  // Where previews come from; without one (the default) no preview shows. The status bar builds
  // the slider with its parent alone, so the owner of the view the images come from hands the
  // source in here.
  void SetImageSource(ImageSource source) { m_image_source = std::move(source); }

  // Keeps the recording (not owned; null for none). With one: enabled, range from its first
  // coordinate to its last plus one block length, value at the first coordinate; without: disabled,
  // range and value 0. Rebuilds the marks. Asks the server for the range: its failure is thrown
  // before anything changes.
  void Open(Data* data);

  // The coordinate (mm) of the handle.
  int coord() const;
  const Mapping& mapping() const { return m_mapping; }
  const std::vector<Mark>& marks() const { return m_marks; }
  ImgTooltip* preview() const { return m_preview; }

  // The coordinate under local column `x` of a slider `width` pixels wide over [min, max].
  static int coord_at(double x, int width, int min, int max);
  // The column where coordinate `c` is marked on such a slider.
  static int mark_column(int c, int width, int min, int max);

public slots:
  // Rebuilds the marks from the recording's notebook, in record id order, and repaints.
  void UpdateNotebook();
  // Follows the data view's cursor: sets the value without emitting UserMove.
  void Jump(size_t area_num, int mm, int delay);

signals:
  // The value changed by any means but Jump; the coordinate of the new value.
  void UserMove(int mm);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void show_preview(const QMouseEvent* event);
  // The coordinate range the pixel columns stand for.
  int range_first() const;
  int range_last() const;

  Data* m_data = nullptr;
  // Identity over QSlider's range until a recording wider than an int spans is opened.
  Mapping m_mapping;
  std::vector<Mark> m_marks;
  ImgTooltip* m_preview;
  ImageSource m_image_source;
};
