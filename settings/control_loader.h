#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QObject>
#include <QRadioButton>
#include <QSpinBox>
#include <QValidator>

// How one kind of control shows and saves a field and which signal reports its changes: a kind
// has show(control, value), save(control, field) and signal(). A kind may carry data of its own
// (a radio button's value); the others are empty.
namespace control_kinds {

// A QCheckBox over an int flag: checked when the field is not 0; saves 1 or 0.
struct CheckFlag
{
  static void show(QCheckBox& box, int value) { box.setChecked(value != 0); }
  static void save(const QCheckBox& box, int& field) { field = box.isChecked() ? 1 : 0; }
  static auto signal() { return &QCheckBox::stateChanged; }
};

// A colour button (setColor, color, colorChanged) over a QColor field.
template <class Button>
struct Color
{
  static void show(Button& button, const QColor& value) { button.setColor(value); }
  static void save(const Button& button, QColor& field) { field = button.color(); }
  static auto signal() { return &Button::colorChanged; }
};

// A QLineEdit over a QString field; reports editingFinished.
struct EditText
{
  static void show(QLineEdit& edit, const QString& value) { edit.setText(value); }
  static void save(const QLineEdit& edit, QString& field) { field = edit.text(); }
  static auto signal() { return &QLineEdit::editingFinished; }
};

// A QLineEdit over an int field, in decimal. Text that is no number saves 0, except that an edit
// with a validator keeps the field while the validator does not accept the text (an emptied or
// partial port is no port).
struct EditInt
{
  static void show(QLineEdit& edit, int value) { edit.setText(QString::number(value)); }
  static void save(const QLineEdit& edit, int& field)
  {
    QString text = edit.text();
    if (const QValidator* validator = edit.validator()) {
      int pos = 0;
      if (validator->validate(text, pos) != QValidator::Acceptable)
        return;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    field = ok ? value : 0;
  }
  static auto signal() { return &QLineEdit::editingFinished; }
};

// A control with setValue(value) and value() over a field of the value's type.
template <class Control, class Value>
struct PlainValue
{
  static void show(Control& control, Value value) { control.setValue(value); }
  static void save(const Control& control, Value& field) { field = control.value(); }
};

// A QSpinBox over an int field (clamped to the box's range when shown).
struct Spin : PlainValue<QSpinBox, int>
{
  static auto signal() { return qOverload<int>(&QSpinBox::valueChanged); }
};

// A QDoubleSpinBox over a double field (clamped and rounded to the box's decimals when shown).
struct DoubleSpin : PlainValue<QDoubleSpinBox, double>
{
  static auto signal() { return qOverload<double>(&QDoubleSpinBox::valueChanged); }
};

// A gesture editor (setValue(int), value, valueChanged()) over an int mask.
template <class Gesture>
struct GestureMask : PlainValue<Gesture, int>
{
  static auto signal() { return &Gesture::valueChanged; }
};

// A spin-slider (setValue(int, notify), value, valueChanged(int)) over an int field; showing
// always reports the value.
template <class SpinSlider>
struct SpinSliderValue
{
  static void show(SpinSlider& control, int value) { control.setValue(value, true); }
  static void save(const SpinSlider& control, int& field) { field = control.value(); }
  static auto signal() { return &SpinSlider::valueChanged; }
};

// One QRadioButton of an int field, standing for `value`: shown checked when the field holds
// it (otherwise left as it is); saves the value when checked. Reports user clicks only.
struct RadioValue
{
  int value = 0;
  void show(QRadioButton& button, int field) const
  {
    if (field == value)
      button.setChecked(true);
  }
  void save(const QRadioButton& button, int& field) const
  {
    if (button.isChecked())
      field = value;
  }
  static auto signal() { return &QRadioButton::clicked; }
};

}  // namespace control_kinds

// Binds the controls of a settings form to the fields of a settings record through one static
// table of connectors per form. Each connector knows one (form member, record field) pair and
// can show the field in the control, save the control back into the field, and connect the
// control's change signal to a slot of the window.
//
//   static const ControlLoader<Ui::Form, Record>& loader()
//   {
//     static const ControlLoader<Ui::Form, Record> table = [] {
//       ControlLoader<Ui::Form, Record> t;
//       ControlLoader<Ui::Form, Record>::Builder(t)
//           .add(&Ui::Form::cb_flag, &Record::flag)
//           .add_color(&Ui::Form::clr, &Record::colour);
//       return t;
//     }();
//     return table;
//   }
//
// Form members are pointers to controls (as in generated forms); the form must outlive the
// connections made by connect. The kinds of control_kinds: line edits over text or int, spin boxes,
// double spin boxes, check boxes, radio buttons with their value, colour buttons, spin-sliders and
// gesture editors; others derive from Connector and are appended with
// Builder::add(std::unique_ptr<Connector>). Signal arguments are not passed on: a slot that needs
// the values reads the whole form with save. GUI thread only.
template <class Form, class Record>
class ControlLoader
{
public:
  class Connector
  {
  public:
    virtual ~Connector() = default;
    // Field to control.
    virtual void show(const Record& record, Form& form) const = 0;
    // Control to field.
    virtual void save(const Form& form, Record& record) const = 0;
    // The control's change signal to `slot`, in the context of `receiver`. The signal's
    // arguments are dropped.
    virtual void connect(const Form& form, QObject* receiver,
                         const std::function<void()>& slot) const = 0;
  };

  // One (form member, record field) pair handled by a kind of control_kinds.
  template <class Control, class Field, class Kind>
  class ConnectorOfKind : public Connector
  {
  public:
    ConnectorOfKind(Control* Form::*control, Field Record::*field, Kind kind = {})
        : m_control(control), m_field(field), m_kind(kind)
    {}
    void show(const Record& record, Form& form) const override
    {
      m_kind.show(*(form.*m_control), record.*m_field);
    }
    void save(const Form& form, Record& record) const override
    {
      m_kind.save(*(form.*m_control), record.*m_field);
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, Kind::signal(), receiver, slot);
    }

  private:
    Control* Form::*m_control;
    Field Record::*m_field;
    Kind m_kind;
  };

  class Builder
  {
  public:
    explicit Builder(ControlLoader& loader) : m_loader(loader) {}
    Builder& add(QCheckBox* Form::*control, int Record::*field)
    {
      return add_kind<control_kinds::CheckFlag>(control, field);
    }
    Builder& add(QLineEdit* Form::*control, QString Record::*field)
    {
      return add_kind<control_kinds::EditText>(control, field);
    }
    Builder& add(QLineEdit* Form::*control, int Record::*field)
    {
      return add_kind<control_kinds::EditInt>(control, field);
    }
    Builder& add(QSpinBox* Form::*control, int Record::*field)
    {
      return add_kind<control_kinds::Spin>(control, field);
    }
    Builder& add(QDoubleSpinBox* Form::*control, double Record::*field)
    {
      return add_kind<control_kinds::DoubleSpin>(control, field);
    }
    Builder& add(QRadioButton* Form::*control, int Record::*field, int value)
    {
      return add_kind(control, field, control_kinds::RadioValue{value});
    }
    template <class SpinSlider>
    Builder& add_spin_slider(SpinSlider* Form::*control, int Record::*field)
    {
      return add_kind<control_kinds::SpinSliderValue<SpinSlider>>(control, field);
    }
    template <class Gesture>
    Builder& add_gesture(Gesture* Form::*control, int Record::*field)
    {
      return add_kind<control_kinds::GestureMask<Gesture>>(control, field);
    }
    template <class Button>
    Builder& add_color(Button* Form::*control, QColor Record::*field)
    {
      return add_kind<control_kinds::Color<Button>>(control, field);
    }
    Builder& add(std::unique_ptr<Connector> connector)
    {
      m_loader.m_connectors.push_back(std::move(connector));
      return *this;
    }

  private:
    template <class Kind, class Control, class Field>
    Builder& add_kind(Control* Form::*control, Field Record::*field, Kind kind = {})
    {
      return add(std::make_unique<ConnectorOfKind<Control, Field, Kind>>(control, field, kind));
    }

    ControlLoader& m_loader;
  };

  // Every connector's show, in table order.
  void show(const Record& record, Form& form) const
  {
    for (const auto& c : m_connectors)
      c->show(record, form);
  }
  // Every connector's save, in table order.
  void save(const Form& form, Record& record) const
  {
    for (const auto& c : m_connectors)
      c->save(form, record);
  }
  // Every control's change signal to `slot`.
  void connect(const Form& form, QObject* receiver, const std::function<void()>& slot) const
  {
    for (const auto& c : m_connectors)
      c->connect(form, receiver, slot);
  }
  size_t size() const { return m_connectors.size(); }

private:
  std::vector<std::unique_ptr<Connector>> m_connectors;
};
