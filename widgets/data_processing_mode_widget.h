#pragma once

#include <QWidget>

class QComboBox;

// Chooser of the ultrasound processing mode: "Raster" (1), "Front" (2), "Max" (3), "AbsMax" (4).
// Starts on "Raster"; construction emits nothing. GUI thread only.
class DataProcessingModeWidget : public QWidget
{
  Q_OBJECT

public:
  explicit DataProcessingModeWidget(QWidget* parent = nullptr);

  // Emits modeChanged(mode) once, also when the mode is already shown, and shows its entry.
  // A mode no entry has is replaced by the first entry's mode (1).
  void SetMode(int mode);

signals:
  void modeChanged(int mode);

private slots:
  void onCurrentIndexChanged(int index);

private:
  QComboBox* m_combo;
};
