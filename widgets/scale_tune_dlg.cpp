/*
 * Edits a list of scale presets through rows of widgets that are discarded and rebuilt on every
 * add, remove or move. m_items holds the data, while m_spins and m_keys point to the editors now
 * on screen, index for index with it. Each change keeps one order: read the rows back into the
 * list, alter the list, rebuild the rows.
 */
#include "widgets/scale_tune_dlg.h"

#include <QKeySequenceEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ui_scale_tune_dlg.h"
#include "utils/clear_layout.h"

namespace {

QPushButton* flat_button(QWidget* parent, const char* icon)
{
  auto* button = new QPushButton(parent);
  button->setFlat(true);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  return button;
}

}  // namespace

ScaleTuneDialog::ScaleTuneDialog(QWidget* parent, const std::vector<ScaleWidget::Scale>& scales)
    : QDialog(parent), m_ui(std::make_unique<Ui::ScaleTuneDialog>()), m_items(scales)
{
  // Registers the icon resources explicitly; when they are linked from a static library they are
  // otherwise not registered and the icons stay blank.
  Q_INIT_RESOURCE(images);
  m_ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  connect(m_ui->pb_add, &QPushButton::clicked, this, &ScaleTuneDialog::add_item);
  showScales();
}

ScaleTuneDialog::~ScaleTuneDialog() = default;

void ScaleTuneDialog::accept()
{
  QDialog::accept();
  read_back();
}

void ScaleTuneDialog::read_back()
{
  for (size_t r = 0; r < m_items.size() && r < m_spins.size(); ++r) {
    // The list holds millimetres, the spin box whole metres: 15 is stored as 15000, while a preset
    // of 1500 is shown as 1 and comes back as 1000.
    m_items[r].value = m_spins[r]->value() * 1000;
    m_items[r].key = m_keys[r]->keySequence();
  }
}

void ScaleTuneDialog::showScales()
{
  QGridLayout* grid = m_ui->gridLayout;
  // Deferred deletion: the button whose click started this rebuild is still on the call stack.
  utils::clear_layout(grid);
  // These pointers belong to the discarded rows; left in place, they would shift the pairing of
  // editors and items that read_back relies on.
  m_spins.clear();
  m_keys.clear();

  const int count = int(m_items.size());
  for (int r = 0; r < count; ++r) {
    QPushButton* up = flat_button(this, ":/images/up-40-256.png");
    up->setEnabled(r > 0);
    // The captured row number stays right because every reorder or removal rebuilds all rows with
    // fresh numbers.
    connect(up, &QPushButton::clicked, this, [this, r] { move_item(r, r - 1); });
    QPushButton* down = flat_button(this, ":/images/down-83-256.png");
    down->setEnabled(r < count - 1);
    connect(down, &QPushButton::clicked, this, [this, r] { move_item(r, r + 1); });

    auto* spin = new QSpinBox(this);
    spin->setRange(1, 1000);
    spin->setValue(m_items[r].value / 1000);
    spin->setSuffix(QStringLiteral(" \u043c"));
    auto* key = new QKeySequenceEdit(m_items[r].key, this);

    QPushButton* clear = flat_button(this, ":/images/clear-31-256.png");
    connect(clear, &QPushButton::clicked, key, &QKeySequenceEdit::clear);
    QPushButton* trash = flat_button(this, ":/images/trash-18-256.png");
    connect(trash, &QPushButton::clicked, this, [this, r] { remove_item(r); });

    grid->addWidget(up, r, 0);
    grid->addWidget(down, r, 1);
    grid->addWidget(spin, r, 2);
    grid->addWidget(key, r, 3);
    grid->addWidget(clear, r, 4);
    grid->addWidget(trash, r, 5);
    m_spins.push_back(spin);
    m_keys.push_back(key);
  }
}

void ScaleTuneDialog::add_item()
{
  read_back();
  m_items.push_back(ScaleWidget::Scale{15000, QKeySequence()});
  showScales();
}

void ScaleTuneDialog::remove_item(int row)
{
  read_back();
  if (row >= 0 && row < int(m_items.size()))
    m_items.erase(m_items.begin() + row);
  showScales();
}

void ScaleTuneDialog::move_item(int row, int to)
{
  read_back();
  // A move out of range leaves the list as it is, but the rows are still rebuilt.
  if (row >= 0 && to >= 0 && row < int(m_items.size()) && to < int(m_items.size()))
    std::swap(m_items[row], m_items[to]);
  showScales();
}
