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
// connections made by connect. Connector kinds: line edits over text or int, spin boxes, double
// spin boxes, check boxes, radio buttons with their value, colour buttons, spin-sliders and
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
    // The control's change signal to `slot`, in the context of `receiver`.
    virtual void connect(const Form& form, QObject* receiver,
                         const std::function<void()>& slot) const = 0;
  };

  // A QCheckBox over an int flag: checked when the field is not 0; saves 1 or 0.
  class ConnectorCheckBox : public Connector
  {
  public:
    ConnectorCheckBox(QCheckBox* Form::*control, int Record::*field)
        : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setChecked(record.*m_field != 0);
    }
    void save(const Form& form, Record& record) const override
    {
      record.*m_field = (form.*m_control)->isChecked() ? 1 : 0;
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, &QCheckBox::stateChanged, receiver,
                       [slot](int) { slot(); });
    }

  private:
    QCheckBox* Form::*m_control;
    int Record::*m_field;
  };

  // A colour button (setColor, color, colorChanged) over a QColor field.
  template <class Button>
  class ConnectorColor : public Connector
  {
  public:
    ConnectorColor(Button* Form::*control, QColor Record::*field)
        : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setColor(record.*m_field);
    }
    void save(const Form& form, Record& record) const override
    {
      record.*m_field = (form.*m_control)->color();
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, &Button::colorChanged, receiver,
                       [slot](const QColor&) { slot(); });
    }

  private:
    Button* Form::*m_control;
    QColor Record::*m_field;
  };

  // A QLineEdit over a QString field; reports editingFinished.
  class ConnectorEditStr : public Connector
  {
  public:
    ConnectorEditStr(QLineEdit* Form::*control, QString Record::*field)
        : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setText(record.*m_field);
    }
    void save(const Form& form, Record& record) const override
    {
      record.*m_field = (form.*m_control)->text();
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, &QLineEdit::editingFinished, receiver, slot);
    }

  private:
    QLineEdit* Form::*m_control;
    QString Record::*m_field;
  };

  // A QLineEdit over an int field, in decimal. Text that is no number saves 0, except that an edit
  // with a validator keeps the field while the validator does not accept the text (an emptied or
  // partial port is no port).
  class ConnectorEditInt : public Connector
  {
  public:
    ConnectorEditInt(QLineEdit* Form::*control, int Record::*field)
        : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setText(QString::number(record.*m_field));
    }
    void save(const Form& form, Record& record) const override
    {
      const QLineEdit* edit = form.*m_control;
      QString text = edit->text();
      if (const QValidator* validator = edit->validator()) {
        int pos = 0;
        if (validator->validate(text, pos) != QValidator::Acceptable)
          return;
      }
      bool ok = false;
      const int value = text.toInt(&ok);
      record.*m_field = ok ? value : 0;
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, &QLineEdit::editingFinished, receiver, slot);
    }

  private:
    QLineEdit* Form::*m_control;
    int Record::*m_field;
  };

  // A QSpinBox over an int field (clamped to the box's range when shown).
  class ConnectorSpin : public Connector
  {
  public:
    ConnectorSpin(QSpinBox* Form::*control, int Record::*field) : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setValue(record.*m_field);
    }
    void save(const Form& form, Record& record) const override
    {
      record.*m_field = (form.*m_control)->value();
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, qOverload<int>(&QSpinBox::valueChanged), receiver,
                       [slot](int) { slot(); });
    }

  private:
    QSpinBox* Form::*m_control;
    int Record::*m_field;
  };

  // A QDoubleSpinBox over a double field (clamped and rounded to the box's decimals when shown).
  class ConnectorDoubleSpin : public Connector
  {
  public:
    ConnectorDoubleSpin(QDoubleSpinBox* Form::*control, double Record::*field)
        : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setValue(record.*m_field);
    }
    void save(const Form& form, Record& record) const override
    {
      record.*m_field = (form.*m_control)->value();
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, qOverload<double>(&QDoubleSpinBox::valueChanged), receiver,
                       [slot](double) { slot(); });
    }

  private:
    QDoubleSpinBox* Form::*m_control;
    double Record::*m_field;
  };

  // One QRadioButton of an int field, standing for `value`: shown checked when the field holds
  // it (otherwise left as it is); saves the value when checked. Reports user clicks only.
  class ConnectorRadio : public Connector
  {
  public:
    ConnectorRadio(QRadioButton* Form::*control, int Record::*field, int value)
        : m_control(control), m_field(field), m_value(value)
    {}
    void show(const Record& record, Form& form) const override
    {
      if (record.*m_field == m_value)
        (form.*m_control)->setChecked(true);
    }
    void save(const Form& form, Record& record) const override
    {
      if ((form.*m_control)->isChecked())
        record.*m_field = m_value;
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, &QRadioButton::clicked, receiver, [slot](bool) { slot(); });
    }

  private:
    QRadioButton* Form::*m_control;
    int Record::*m_field;
    int m_value;
  };

  // A spin-slider (setValue(int, notify), value, valueChanged(int)) over an int field; showing
  // always reports the value.
  template <class SpinSlider>
  class ConnectorSpinSliderWidget : public Connector
  {
  public:
    ConnectorSpinSliderWidget(SpinSlider* Form::*control, int Record::*field)
        : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setValue(record.*m_field, true);
    }
    void save(const Form& form, Record& record) const override
    {
      record.*m_field = (form.*m_control)->value();
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, &SpinSlider::valueChanged, receiver,
                       [slot](int) { slot(); });
    }

  private:
    SpinSlider* Form::*m_control;
    int Record::*m_field;
  };

  // A gesture editor (setValue(int), value, valueChanged()) over an int mask.
  template <class Gesture>
  class ConnectorMouseKbTuneWidget : public Connector
  {
  public:
    ConnectorMouseKbTuneWidget(Gesture* Form::*control, int Record::*field)
        : m_control(control), m_field(field)
    {}
    void show(const Record& record, Form& form) const override
    {
      (form.*m_control)->setValue(record.*m_field);
    }
    void save(const Form& form, Record& record) const override
    {
      record.*m_field = (form.*m_control)->value();
    }
    void connect(const Form& form, QObject* receiver,
                 const std::function<void()>& slot) const override
    {
      QObject::connect(form.*m_control, &Gesture::valueChanged, receiver, slot);
    }

  private:
    Gesture* Form::*m_control;
    int Record::*m_field;
  };

  class Builder
  {
  public:
    explicit Builder(ControlLoader& loader) : m_loader(loader) {}
    // A check-box connector for the pair.
    Builder& add(QCheckBox* Form::*control, int Record::*field)
    {
      return add(std::make_unique<ConnectorCheckBox>(control, field));
    }
    Builder& add(QLineEdit* Form::*control, QString Record::*field)
    {
      return add(std::make_unique<ConnectorEditStr>(control, field));
    }
    Builder& add(QLineEdit* Form::*control, int Record::*field)
    {
      return add(std::make_unique<ConnectorEditInt>(control, field));
    }
    Builder& add(QSpinBox* Form::*control, int Record::*field)
    {
      return add(std::make_unique<ConnectorSpin>(control, field));
    }
    Builder& add(QDoubleSpinBox* Form::*control, double Record::*field)
    {
      return add(std::make_unique<ConnectorDoubleSpin>(control, field));
    }
    Builder& add(QRadioButton* Form::*control, int Record::*field, int value)
    {
      return add(std::make_unique<ConnectorRadio>(control, field, value));
    }
    template <class SpinSlider>
    Builder& add_spin_slider(SpinSlider* Form::*control, int Record::*field)
    {
      return add(std::make_unique<ConnectorSpinSliderWidget<SpinSlider>>(control, field));
    }
    template <class Gesture>
    Builder& add_gesture(Gesture* Form::*control, int Record::*field)
    {
      return add(std::make_unique<ConnectorMouseKbTuneWidget<Gesture>>(control, field));
    }
    template <class Button>
    Builder& add_color(Button* Form::*control, QColor Record::*field)
    {
      return add(std::make_unique<ConnectorColor<Button>>(control, field));
    }
    Builder& add(std::unique_ptr<Connector> connector)
    {
      m_loader.m_connectors.push_back(std::move(connector));
      return *this;
    }

  private:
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
