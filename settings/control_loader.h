#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QColor>
#include <QObject>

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
// connections made by connect. Further connector kinds (spin-sliders, radio groups) derive from
// Connector and are appended with Builder::add(std::unique_ptr<Connector>). GUI thread only.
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

  class Builder
  {
  public:
    explicit Builder(ControlLoader& loader) : m_loader(loader) {}
    // A check-box connector for the pair.
    Builder& add(QCheckBox* Form::*control, int Record::*field)
    {
      return add(std::make_unique<ConnectorCheckBox>(control, field));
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
