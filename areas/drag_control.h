#pragma once

#include <cstddef>
#include <functional>
#include <tuple>

#include <QByteArray>
#include <QDataStream>
#include <QMimeData>
#include <QObject>
#include <QString>

namespace areas {

// The drop handler of one private drag type of the band panel. A payload is the plain sequence
// of its fields written by a QDataStream in its default settings (big-endian), with no header or
// length. Payloads come from any process that offers the type, so they are checked before use: a
// payload of the wrong length or one the stream cannot read is refused and nothing is called.
// GUI thread only; the owner is not owned.
class DragControlCommon
{
public:
  DragControlCommon(QObject* owner_, QString mime_) : owner(owner_), mime(std::move(mime_)) {}
  virtual ~DragControlCommon() = default;
  DragControlCommon(const DragControlCommon&) = delete;
  DragControlCommon& operator=(const DragControlCommon&) = delete;

  // Whether the data offers this type.
  bool offered(const QMimeData* data) const { return data && data->hasFormat(mime); }

  // Decodes this type's payload of the data and hands its fields to the handler. False, calling
  // nothing, when the data does not offer the type or its payload is malformed.
  bool call(const QMimeData* data) const
  {
    if (!offered(data))
      return false;
    const QByteArray payload = data->data(mime);
    if (static_cast<std::size_t>(payload.size()) != payload_size())
      return false;
    QDataStream stream(payload);
    return call_impl(stream);
  }

  QObject* owner;
  QString mime;

protected:
  // Bytes of a well-formed payload.
  virtual std::size_t payload_size() const = 0;
  // Reads the fields from the stream and, when they all read cleanly, calls the handler.
  virtual bool call_impl(QDataStream& stream) const = 0;
};

// The handler of a payload made of the fixed-size fields Args..., in order.
template <typename... Args>
class DragControl : public DragControlCommon
{
public:
  using Callback = std::function<void(Args...)>;

  DragControl(QObject* owner_, QString mime_, Callback callback_)
      : DragControlCommon(owner_, std::move(mime_)), callback(std::move(callback_))
  {}

  // The payload of these fields.
  static QByteArray Encode(Args... args)
  {
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    (stream << ... << args);
    return payload;
  }

  static constexpr std::size_t kPayloadSize = (sizeof(Args) + ...);

  Callback callback;

protected:
  std::size_t payload_size() const override { return kPayloadSize; }

  bool call_impl(QDataStream& stream) const override
  {
    std::tuple<Args...> values;
    std::apply([&stream](auto&... field) { (stream >> ... >> field); }, values);
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !callback)
      return false;
    std::apply(callback, values);
    return true;
  }
};

}  // namespace areas
